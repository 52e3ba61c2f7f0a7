// The chart beside the formula, measured as a user meets it: the real main
// window (offscreen), the chart 800 x 600 in the shaded style, and edits made
// through the editor's document as typing makes them. For each formula: the
// time from an edit to the chart redrawn for it (median and 95th percentile
// over many edits); then, while a formula that takes about 2 s evaluates,
// the longest the GUI thread goes without handling a 1 ms timer.
//
//   qurve_live_bench [edits per formula]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "runtime/status.h"
#include "shell/chart_view.h"
#include "shell/command_ids.h"
#include "shell/formula_editor.h"
#include "shell/live_evaluation.h"
#include "shell/main_window.h"
#include "shell/services.h"
#include "shell/side_by_side.h"

namespace {

using qurve::LiveResult;

struct Sample {
  const char* name;
  QString text;
  QString from, to;  // an edit changes one into the other and back
};

QString ExampleText(const char* file) {
  QFile f(QStringLiteral(QURVE_EXAMPLES "/") + QLatin1String(file));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// Waits for the live evaluation's next end; false after 60 s.
bool WaitForChart(qurve::LiveEvaluation* live, LiveResult* result) {
  QEventLoop loop;
  bool done = false;
  auto c = QObject::connect(live, &qurve::LiveEvaluation::finished, [&](const LiveResult& r) {
    *result = r;
    done = true;
    loop.quit();
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  if (!done) loop.exec();
  QObject::disconnect(c);
  return done;
}

// Replaces the first `from` after the setup by `to`, as typing over a
// selection does.
void EditText(qurve::FormulaEditor* editor, const QString& from, const QString& to) {
  const QString text = editor->toPlainText();
  const int at = static_cast<int>(text.lastIndexOf(from));
  QTextCursor cursor(editor->document());
  cursor.setPosition(at);
  cursor.setPosition(at + static_cast<int>(from.size()), QTextCursor::KeepAnchor);
  cursor.insertText(to);
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

void MeasureEdits(qurve::MainWindow* window, const Sample& sample, int edits) {
  qurve::FormulaEditor* editor = window->editor();
  qurve::LiveEvaluation* live = window->sideBySide()->live();
  LiveResult result;
  editor->setPlainText(sample.text);
  if (!WaitForChart(live, &result) || result.rebuild.error != qurve::kOk) {
    std::printf("%-8s the formula did not draw (status %d)\n", sample.name, result.rebuild.error);
    return;
  }
  std::vector<double> ms;
  bool there = true;
  for (int i = 0; i < edits; ++i) {
    QElapsedTimer clock;
    clock.start();
    EditText(editor, there ? sample.from : sample.to, there ? sample.to : sample.from);
    there = !there;
    if (!WaitForChart(live, &result) || result.rebuild.error != qurve::kOk) {
      std::printf("%-8s edit %d did not draw\n", sample.name, i);
      return;
    }
    ms.push_back(clock.nsecsElapsed() / 1e6);
  }
  const qurve::Chart& chart = window->shellState()->chart;
  std::printf(
      "%-8s %3d x %-3d  edit -> redrawn chart: median %6.2f ms, 95th %6.2f ms, max %6.2f ms"
      " (%d edits)\n",
      sample.name, chart.working().pgran, chart.working().qgran, Percentile(ms, 0.5),
      Percentile(ms, 0.95), Percentile(ms, 1.0), edits);
}

// The loop count that makes the program run about `target` ms over the
// default grid.
QString SlowFormula(qurve::MainWindow* window, double target, double* took) {
  auto text = [](long n) {
    return QStringLiteral("main; for (i = 0; s = 0, i < %1, i += 1) s += p * i; z = s / %1;")
        .arg(n);
  };
  qurve::LiveEvaluation* live = window->sideBySide()->live();
  LiveResult result;
  long n = 1000;
  for (int round = 0; round < 4; ++round) {
    window->editor()->setPlainText(text(n));
    if (!WaitForChart(live, &result)) break;
    *took = static_cast<double>(result.milliseconds);
    if (*took > target * 0.8) break;
    n = static_cast<long>(n * target / std::max(*took, 1.0));
  }
  return text(n);
}

// The edit's own work (the text set, checked, the evaluation started, and
// the first pass of the event loop after it, which paints the edit) is
// reported apart; then the longest the GUI thread goes without handling a
// 1 ms timer while the formula evaluates, up to the chart shown.
void MeasureStall(qurve::MainWindow* window) {
  double took = 0;
  const QString slow = SlowFormula(window, 2400, &took);
  qurve::LiveEvaluation* live = window->sideBySide()->live();
  LiveResult result;
  window->editor()->setPlainText(QStringLiteral("z = 0;"));
  WaitForChart(live, &result);
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  clock.start();
  window->editor()->setPlainText(slow);
  QCoreApplication::processEvents();
  const qint64 edit = clock.nsecsElapsed();
  last = edit;
  tick.start();
  WaitForChart(live, &result);
  QCoreApplication::processEvents();
  tick.stop();
  std::printf(
      "slow formula, evaluated in %lld ms: the edit and its first event pass %.2f ms; then the"
      " GUI thread's longest stall %.2f ms\n",
      static_cast<long long>(result.milliseconds), edit / 1e6, longest / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int edits = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
  QTemporaryDir home;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());

  qurve::Preferences preferences;
  qurve::ShellServices services;
  qurve::MainWindow window(&preferences, &services);
  window.show();
  window.sideBySide()->SetActive(true);
  window.RunCommand(qurve::kCommandStyleShaded);
  window.chartView()->canvas()->setFixedSize(800, 600);
  window.resize(1700, 800);
  QCoreApplication::processEvents();
  const QSize size = window.chartView()->DeviceSize();
  std::printf("chart %d x %d, shaded, %d threads\n", size.width(), size.height(),
              qurve::ProcessorCount());

  const QString grid = QStringLiteral("pgran = 200; qgran = 200;\n");
  const Sample samples[] = {
      {"sine", grid + "z = sin(sqrt(p * p + q * q)) * 2;", "* 2;", "* 3;"},
      {"torus",
       "pmin = 0; pmax = 6.25; qmin = 0; qmax = 6.25; " + grid +
           "main; r = 3 + cos(q); x = r * cos(p); y = r * sin(p); z = sin(q);",
       "3 + cos", "4 + cos"},
      {"waves", grid + ExampleText("waves.fun"), "2 * sin", "3 * sin"},
  };
  for (const Sample& sample : samples) MeasureEdits(&window, sample, edits);
  MeasureStall(&window);
  return 0;
}
