// The chart out of the window: Copy Chart, Export Picture and Export
// Animation from the main window, with the file questions answered.
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "evaluation/pipeline.h"
#include "gui_test.h"
#include "output/chart_picture.h"
#include "output/chart_values.h"
#include "runtime/status.h"
#include "shell/animation_dialog.h"
#include "shell/chart_export.h"
#include "shell/commands.h"
#include "shell/model_export.h"
#include "tests/support/video_decoder.h"

namespace qurve::test {

class ExportTest : public WindowSuite {
  Q_OBJECT
 private:
  std::unique_ptr<QTemporaryDir> dir;
  ExportDialogs saved;
  std::deque<PictureChoice> choices;       // answers of the picture dialog; cancelled once empty
  std::deque<AnimationChoice> animations;  // answers of the animation dialog

  QString Path(const char* name) const { return dir->filePath(QString::fromLatin1(name)); }
  // An animation of the time steps at the default frame rate.
  AnimationChoice Animation(const char* name, output::PictureFormat format, QSize size) const {
    AnimationChoice c;
    c.path = Path(name);
    c.format = format;
    c.size = size;
    return c;
  }
  QString StatusMessage() const { return window->statusBar()->currentMessage(); }
  // What the status bar says after a file was saved: its name and size.
  QString SavedMessage(const char* name) const {
    return QStringLiteral("Saved %1 (%2)")
        .arg(Path(name), QLocale().formattedDataSize(QFileInfo(Path(name)).size(), 1,
                                                     QLocale::DataSizeSIFormat));
  }

 private slots:
  void init() {
    OpenWindow();
    dir = std::make_unique<QTemporaryDir>();
    saved = services.exportDialogs;
    auto answer = [this](QWidget*, QSize, PictureChoice* choice) {
      if (choices.empty()) return false;
      *choice = choices.front();
      choices.pop_front();
      return true;
    };
    auto answerAnimation = [this](QWidget*, const AnimationOffer&, AnimationChoice* choice) {
      if (animations.empty()) return false;
      *choice = animations.front();
      animations.pop_front();
      return true;
    };
    services.exportDialogs = {answer, answerAnimation, nullptr, nullptr};
  }
  void cleanup() {
    services.exportDialogs = saved;
    choices.clear();
    animations.clear();
    dir.reset();
    CloseWindow();
  }

  // In every style, with the axis values and the fit, Ctrl+C on the chart
  // and a PNG exported at the offered size are the picture the view shows.
  void copiesAndExportsShowTheChartAsTheViewDoes() {
    SelectChartWith("z = sin(p) * q / 4;");
    QWidget* canvas = window->chartView()->canvas();
    QVERIFY(window->RunCommand(kCommandAxisValues));
    QVERIFY(window->RunCommand(kCommandFitToWindow));
    QSize offered;
    services.exportDialogs.choosePicture = [&](QWidget*, QSize size, PictureChoice* choice) {
      offered = size;
      *choice = {Path("chart.png"), output::PictureFormat::kPng, size};
      return true;
    };
    for (int command : {kCommandStyleWireNet, kCommandStyleHiddenLines, kCommandStyleShaded}) {
      QVERIFY(window->RunCommand(command));
      QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
      QApplication::clipboard()->clear();
      canvas->setFocus();
      QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
      QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
      QCOMPARE(copied.size(), canvas->size());
      QVERIFY2(copied == shown, qPrintable(QString::number(command)));
      QCOMPARE(StatusMessage(), QStringLiteral("Copied the chart to the clipboard (%1 x %2 pixels)")
                                    .arg(copied.width())
                                    .arg(copied.height()));
      QVERIFY(window->RunCommand(kCommandExportPicture));
      QCOMPARE(offered, canvas->size());
      QVERIFY(QImage(Path("chart.png")).convertToFormat(QImage::Format_RGB32) == shown);
      QCOMPARE(StatusMessage(), SavedMessage("chart.png"));
    }
    QVERIFY(dialogs->messages.empty());
  }

  // Print offers the colours for paper first: a white page with lines dark
  // enough to print, not the screen's background; the screen's colours stay
  // on offer and a choice holds for the next print.
  void printsForPaperUnlessTheScreensColoursAreChosen() {
    SelectChartWith("z = sin(p) * q / 4;");
    QVERIFY(window->RunCommand(kCommandStyleWireNet));
    // Without the values' text, whose smoothed edges are light by nature.
    if (window->commandAction(kCommandAxisValues)->isChecked())
      QVERIFY(window->RunCommand(kCommandAxisValues));
    std::vector<bool> offered;
    bool choose = false;
    services.exportDialogs.choosePrint = [&](QWidget*, QPrinter* printer, bool* forPaper) {
      offered.push_back(*forPaper);
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(Path("print.pdf"));
      *forPaper = choose;
      return true;
    };
    QVERIFY(window->RunCommand(kCommandPrint));
    QVERIFY(window->RunCommand(kCommandPrint));
    QCOMPARE(offered, (std::vector<bool>{true, false}));
    QFile pdf(Path("print.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    QCOMPARE(StatusMessage(), QString("Printed the chart to %1").arg(Path("print.pdf")));

    const QRgb screen = ChartColoursOf(configBlock).background;
    for (bool forPaper : {true, false}) {
      QImage page(window->chartView()->DeviceSize(), QImage::Format_RGB32);
      page.fill(Qt::gray);
      QPainter painter(&page);
      PaintPrintedChart(&painter, window->context(), forPaper);
      painter.end();
      QHash<QRgb, int> colours;
      for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) ++colours[page.pixel(x, y) | 0xFF000000u];
      }
      QRgb background = forPaper ? 0xFFFFFFFFu : screen;
      QCOMPARE(page.pixel(0, 0) | 0xFF000000u, background);
      QVERIFY(colours.value(background) > page.width() * page.height() / 2);
      QCOMPARE(colours.contains(screen | 0xFF000000u), !forPaper);
      // The lines are there, and on paper dark: no light grey or yellow.
      QVERIFY(colours.size() > 1);
      if (!forPaper) continue;
      for (auto it = colours.begin(); it != colours.end(); ++it) {
        if (it.key() == background) continue;
        QVERIFY2(qGray(it.key()) < 160, qPrintable(QString::number(it.key(), 16)));
      }
    }
    QVERIFY(dialogs->messages.empty());
  }

  void exportsPictureAndAnimation() {
    SelectChartWith("tmax = 4; z = sin(p - t);");
    choices = {{Path("chart.png"), output::PictureFormat::kPng, QSize(321, 123)},
               {Path("chart.svg"), output::PictureFormat::kSvg, QSize(200, 100)}};
    animations = {Animation("wave.gif", output::PictureFormat::kGif, QSize(90, 60))};
    QVERIFY(window->RunCommand(kCommandExportPicture));
    QCOMPARE(StatusMessage(), SavedMessage("chart.png"));
    QVERIFY(window->RunCommand(kCommandExportPicture));
    QCOMPARE(StatusMessage(), SavedMessage("chart.svg"));
    QVERIFY(window->RunCommand(kCommandExportAnimation));
    QCOMPARE(StatusMessage(), SavedMessage("wave.gif"));
    QVERIFY(dialogs->messages.empty());
    QCOMPARE(QImage(Path("chart.png")).size(), QSize(321, 123));
    QVERIFY(QFile(Path("chart.svg")).size() > 0);
    QImageReader gif(Path("wave.gif"));
    QCOMPARE(gif.imageCount(), 5);
    QCOMPARE(gif.size(), QSize(90, 60));
  }

  // A pipe that no program reads from is refused with a message, at once,
  // for a picture and for an animation: the window never waits for a reader.
  void exportToAPipeWithoutReaderIsAnError() {
    SelectChartWith("tmax = 2; z = sin(p - t);");
    QVERIFY(::mkfifo(qPrintable(Path("pipe.png")), 0600) == 0);
    QVERIFY(::mkfifo(qPrintable(Path("pipe.gif")), 0600) == 0);
    choices = {{Path("pipe.png"), output::PictureFormat::kPng, QSize(60, 40)}};
    animations = {Animation("pipe.gif", output::PictureFormat::kGif, QSize(60, 40))};
    QVERIFY(window->RunCommand(kCommandExportPicture));
    QVERIFY(window->RunCommand(kCommandExportAnimation));
    QCOMPARE(dialogs->messages.size(), size_t(2));
    for (const auto& m : dialogs->messages)
      QVERIFY2(m.text.contains("pipe that no program reads from"), qPrintable(m.text));
    struct stat info {};
    QVERIFY(::stat(qPrintable(Path("pipe.png")), &info) == 0 && S_ISFIFO(info.st_mode));
  }

  // Values anchored at the picture's edges are drawn inside it, a few
  // pixels from the edge; of two that would overlap only the first shows.
  void valuesStayInsideThePicture() {
    ChartDecorations d;
    d.labels.push_back({0, 60, TextAnchor::kRight, "-10"});   // off the left, bottom
    d.labels.push_back({120, 0, TextAnchor::kLeft, "12.5"});  // off the right, top
    d.labels.push_back({2, 58, TextAnchor::kCentre, "-5"});   // onto the first
    const QSize size(120, 60);
    auto paint = [&](const ChartDecorations& values) {
      QImage image(size, QImage::Format_RGB32);
      image.fill(Qt::black);
      QPainter painter(&image);
      PaintChartDecorations(&painter, values, QFont("DejaVu Sans", 9), Qt::white, 1.0, size);
      return image;
    };
    QImage image = paint(d);
    auto inked = [&](int x0, int y0, int x1, int y1) {
      int n = 0;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += qGray(image.pixel(x, y)) > 60;
      return n;
    };
    QCOMPARE(inked(0, 0, size.width() - 1, 1), 0);
    QCOMPARE(inked(0, size.height() - 2, size.width() - 1, size.height() - 1), 0);
    QCOMPARE(inked(0, 0, 1, size.height() - 1), 0);
    QCOMPARE(inked(size.width() - 2, 0, size.width() - 1, size.height() - 1), 0);
    QVERIFY(inked(0, 30, 40, 59) > 0);   // "-10" bottom left
    QVERIFY(inked(80, 0, 119, 29) > 0);  // "12.5" top right
    d.labels.pop_back();
    QCOMPARE(image, paint(d));
  }

  // An error at some t stops the export with the error and its t; nothing
  // is written and the chart is at its own step again.
  void animationErrorNamesItsTimeAndWritesNothing() {
    SelectChartWith("tmax = 6; z = sqrt(2.5 - t);");
    animations = {Animation("wave.gif", output::PictureFormat::kGif, QSize(90, 60))};
    QVERIFY(window->RunCommand(kCommandExportAnimation));
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->messages[0].caption, QString("Execution error"));
    QVERIFY2(dialogs->messages[0].text.endsWith("(at t = 3)"),
             qPrintable(dialogs->messages[0].text));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(window->chartView()->state().timeStep, 0);
    QCOMPARE(EvaluateTimeStep(&shownChart(), 0), int(kOk));
  }

  // Videos from the window: the format, size, frame rate and frames asked
  // for, decoded again; a turntable turns at the time step shown; the status
  // bar names each file and its size.
  void exportsVideosAndTurntables() {
    SelectChartWith("tmax = 4; z = sin(p - t);");
    AnimationChoice mp4 = Animation("wave.mp4", output::PictureFormat::kMp4, QSize(91, 61));
    mp4.fps = 10;
    AnimationChoice turn = Animation("turn.webm", output::PictureFormat::kWebm, QSize(80, 60));
    turn.turnFrames = 6;
    turn.stepTime = false;
    animations = {mp4, turn};
    QVERIFY(window->RunCommand(kCommandExportAnimation));
    QCOMPARE(StatusMessage(), SavedMessage("wave.mp4"));
    QVERIFY(window->RunCommand(kCommandExportAnimation));
    QCOMPARE(StatusMessage(), SavedMessage("turn.webm"));
    QVERIFY(dialogs->messages.empty());
    struct Expected {
      const char* file;
      QSize size;
      int fps;
      size_t frames;
    };
    for (const Expected& e : {Expected{"wave.mp4", QSize(92, 62), 10, 5},  // even sides for H.264
                              Expected{"turn.webm", QSize(80, 60), 25, 6}}) {
      test_support::DecodedVideo video = test_support::DecodeVideo(Path(e.file).toStdString());
      QVERIFY2(video.error.empty(), video.error.c_str());
      QCOMPARE(video.size, e.size);
      QCOMPARE(video.fpsNumerator, e.fps);
      QCOMPARE(video.frames.size(), e.frames);
    }
    QCOMPARE(window->chartView()->state().timeStep, 0);
  }

  // Without time steps an animation over time is refused with a message
  // (no one-picture file); a turn still animates the chart.
  void withoutTimeOnlyATurnAnimates() {
    SelectChartWith("z = sin(p) * q / 4;");
    AnimationChoice turn = Animation("turn.gif", output::PictureFormat::kGif, QSize(60, 40));
    turn.turnFrames = 8;
    turn.stepTime = false;
    animations = {Animation("time.mp4", output::PictureFormat::kMp4, QSize(60, 40)), turn};
    QVERIFY(window->RunCommand(kCommandExportAnimation));
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QVERIFY2(dialogs->messages[0].text.contains("no time steps (tmax = 0)"),
             qPrintable(dialogs->messages[0].text));
    QVERIFY(!QFile::exists(Path("time.mp4")));
    QVERIFY(window->RunCommand(kCommandExportAnimation));
    QCOMPARE(QImageReader(Path("turn.gif")).imageCount(), 8);
  }

  // Cancel in the progress dialog: no file, and an older one of the same
  // name stays byte for byte.
  void cancelledExportLeavesTheOldFile() {
    SelectChartWith("tmax = 400; pgran = 120; qgran = 120; z = sin(p - t / 10) * q / 4;");
    {
      QFile old(Path("wave.mp4"));
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("an older video");
    }
    animations = {Animation("wave.mp4", output::PictureFormat::kMp4, QSize(320, 240))};
    QTimer cancel;
    int progressSeen = 0;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
      if (auto* progress = window->findChild<QProgressDialog*>()) {
        if (progress->value() >= 3 && ++progressSeen) progress->cancel();
      }
    });
    cancel.start(5);
    QVERIFY(window->RunCommand(kCommandExportAnimation));
    cancel.stop();
    QVERIFY(progressSeen > 0);
    QVERIFY(dialogs->messages.empty());
    QFile old(Path("wave.mp4"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("an older video"));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"wave.mp4"});
    QCOMPARE(StatusMessage(), QString("Export cancelled: no file was written"));
  }

  // The real dialog: a chart without time steps is offered only the turn,
  // with the reason; the summary counts the frames and seconds.
  void dialogOffersATurnWithoutTime() {
    struct Case {
      int32_t tmax;
      int motion;
      QString summary;
    };
    for (const Case& c : {Case{0, 1, "100 frames, 4.00 s"}, Case{40, 0, "41 frames, 1.64 s"}}) {
      QString seen;
      bool timeOffered = true;
      QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        QList<QComboBox*> boxes = dialog->findChildren<QComboBox*>();
        QCOMPARE(boxes.size(), 2);
        QComboBox* motion = boxes[1];
        QCOMPARE(motion->currentIndex(), c.motion);
        auto* model = qobject_cast<QStandardItemModel*>(motion->model());
        timeOffered = model->item(0)->isEnabled();
        for (QLabel* label : dialog->findChildren<QLabel*>())
          if (label->text().contains("frames,")) seen = label->text();
        dialog->close();
      });
      AnimationChoice choice;
      QVERIFY(!AskAnimation(window.get(), {QSize(200, 100), c.tmax}, &choice));
      QCOMPARE(timeOffered, c.tmax > 0);
      QCOMPARE(seen, c.summary);
    }
    AnimationChoice odd;
    odd.format = output::PictureFormat::kMp4;
    odd.size = QSize(201, 100);
    odd.fps = 30;
    odd.turnFrames = 90;
    QCOMPARE(AnimationSummary(odd, 0),
             QString("90 frames, 3.00 s; H.264 needs even sides: the video is 202 x 100"));
  }

  // Export Model writes the surface the chart shows, as a solid when asked,
  // and says in the status bar what it wrote; a surface that makes no solid
  // gets the reason and no file.
  void exportsModelsAndRefusesWhatMakesNoSolid() {
    SelectChartWith("pgran = 5; qgran = 4; z = p * q / 10;");
    std::deque<ModelChoice> models = {{Path("chart.ply"), {output::ModelFormat::kPly, {}}},
                                      {Path("solid.stl"), {output::ModelFormat::kStl, {80, 2}}},
                                      {Path("points.csv"), {output::ModelFormat::kCsv, {}}}};
    services.exportDialogs.chooseModel = [&](QWidget*, ModelChoice* choice) {
      if (models.empty()) return false;
      *choice = models.front();
      models.pop_front();
      return true;
    };
    QVERIFY(window->RunCommand(kCommandExportModel));
    QVERIFY(StatusMessage().startsWith(QStringLiteral("Saved %1 (").arg(Path("chart.ply"))));
    QVERIFY2(StatusMessage().endsWith(QStringLiteral(", 20 vertices, 24 triangles)")),
             qPrintable(StatusMessage()));
    QVERIFY(window->RunCommand(kCommandExportModel));
    // walls along the 14 border edges and a base under the 24 triangles
    QVERIFY2(StatusMessage().endsWith(QStringLiteral(", 40 vertices, 76 triangles)")),
             qPrintable(StatusMessage()));
    QVERIFY(window->RunCommand(kCommandExportModel));
    QVERIFY2(StatusMessage().endsWith(QStringLiteral(", 20 points)")), qPrintable(StatusMessage()));
    QVERIFY(QFileInfo(Path("chart.ply")).size() > 0 &&
            QFileInfo(Path("solid.stl")).size() == 84 + 76 * 50);
    QVERIFY(dialogs->messages.empty());

    // a Klein bottle's tube crosses itself
    window->pages()->setCurrentIndex(kFormulaPage);
    SelectChartWith(
        "pmin = 0; pmax = 6.2832; qmin = 0; qmax = 6.2832; pgran = 40; qgran = 20;\n"
        "main\nh = 3 + cos(p / 2) * sin(q) - sin(p / 2) * sin(2 * q);\n"
        "x = 2 * h * cos(p); y = 2 * h * sin(p);\n"
        "z = 2 * (sin(p / 2) * sin(q) + cos(p / 2) * sin(2 * q));");
    models = {{Path("klein.stl"), {output::ModelFormat::kStl, {0, 0.1}}}};
    QVERIFY(window->RunCommand(kCommandExportModel));
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QVERIFY2(dialogs->messages[0].text.startsWith("Cannot export the model:\n"),
             qPrintable(dialogs->messages[0].text));
    QVERIFY(dialogs->messages[0].text.contains("runs into itself"));
    QVERIFY(!QFileInfo::exists(Path("klein.stl")));
  }
};

QURVE_GUI_SUITE(ExportTest);

}  // namespace qurve::test

#include "export_test.moc"
