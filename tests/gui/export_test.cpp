// The chart out of the window: Copy Chart, Export Picture and Export
// Animation from the main window, with the file questions answered.
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "evaluation/pipeline.h"
#include "gui_test.h"
#include "output/chart_picture.h"
#include "output/chart_values.h"
#include "runtime/status.h"
#include "shell/chart_export.h"

namespace qurve::test {

class ExportTest : public WindowSuite {
  Q_OBJECT
 private:
  std::unique_ptr<QTemporaryDir> dir;
  ExportDialogs saved;
  std::deque<PictureChoice> choices;  // answers of the export dialogs; cancelled once empty

  QString Path(const char* name) const { return dir->filePath(QString::fromLatin1(name)); }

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
    services.exportDialogs = {answer, answer};
  }
  void cleanup() {
    services.exportDialogs = saved;
    choices.clear();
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
      QVERIFY(window->RunCommand(kCommandExportPicture));
      QCOMPARE(offered, canvas->size());
      QVERIFY(QImage(Path("chart.png")).convertToFormat(QImage::Format_RGB32) == shown);
    }
    QVERIFY(dialogs->messages.empty());
  }

  void exportsPictureAndAnimation() {
    SelectChartWith("tmax = 4; z = sin(p - t);");
    choices = {{Path("chart.png"), output::PictureFormat::kPng, QSize(321, 123)},
               {Path("chart.svg"), output::PictureFormat::kSvg, QSize(200, 100)},
               {Path("wave.gif"), output::PictureFormat::kGif, QSize(90, 60)}};
    QVERIFY(window->RunCommand(kCommandExportPicture));
    QVERIFY(window->RunCommand(kCommandExportPicture));
    QVERIFY(window->RunCommand(kCommandExportAnimation));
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
    choices = {{Path("pipe.png"), output::PictureFormat::kPng, QSize(60, 40)},
               {Path("pipe.gif"), output::PictureFormat::kGif, QSize(60, 40)}};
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
    choices = {{Path("wave.gif"), output::PictureFormat::kGif, QSize(90, 60)}};
    QVERIFY(window->RunCommand(kCommandExportAnimation));
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->messages[0].caption, QString("Execution error"));
    QVERIFY2(dialogs->messages[0].text.endsWith("(at t = 3)"),
             qPrintable(dialogs->messages[0].text));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(window->chartView()->state().timeStep, 0);
    QCOMPARE(EvaluateTimeStep(&shownChart(), 0), int(kOk));
  }
};

QURVE_GUI_SUITE(ExportTest);

}  // namespace qurve::test

#include "export_test.moc"
