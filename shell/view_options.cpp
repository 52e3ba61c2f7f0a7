#include "shell/view_options.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QSettings>
#include <QToolBar>
#include <algorithm>

#include "config/store/config_store.h"
#include "evaluation/pipeline.h"
#include "shell/main_window.h"

namespace qurve {

namespace {

// The map rows, in the order of the enum.
constexpr uint32_t kMapCommands[kColourMapCount] = {kCommandMapPerceptual, kCommandMapDiverging,
                                                    kCommandMapConfigured};

// The style commands follow each other in the order of the styles' table.
static_assert(kCommandStyleHiddenLines == kCommandStyleWireNet + 1 &&
              kCommandStyleShaded == kCommandStyleWireNet + 2 && kViewStyleCount == 3);
uint32_t StyleCommand(ViewStyle style) {
  return kCommandStyleWireNet + static_cast<uint32_t>(style);
}

// Changes the view, redraws and repaints the chart, stores the choices.
template <typename Change>
void Apply(MainWindow& window, Change change) {
  Chart* chart = &window.shellState()->chart;
  ChartViewOptions view = CurrentChartView(*chart);
  change(&view);
  SetChartView(chart, view);
  window.chartView()->SyncFrameSize();
  RedrawChart(chart);
  window.chartView()->RepaintChart();
  SyncViewActions(window);
  StoreViewOptions(*chart);
}

}  // namespace

void LoadViewOptions(Chart* chart) {
  std::unique_ptr<QSettings> store = OpenConfigKey();
  ChartViewOptions view;
  view.style.pixelRatio = CurrentChartView(*chart).style.pixelRatio;
  ViewStyleFromName(store->value("View/style").toString().toLatin1().constData(),
                    &view.style.style);
  ColourMapFromName(store->value("View/colourMap").toString().toLatin1().constData(),
                    &view.style.colourMap);
  view.style.wireOnTop = store->value("View/wireOnTop", false).toBool();
  view.style.colourBar = store->value("View/colourBar", true).toBool();
  view.axisValues = store->value("View/axisValues", false).toBool();
  view.fitAfterRebuild = store->value("View/fitAutomatically", false).toBool();
  SetChartView(chart, view);
}

void StoreViewOptions(const Chart& chart) {
  std::unique_ptr<QSettings> store = OpenConfigKey();
  const ChartViewOptions& view = CurrentChartView(chart);
  store->setValue("View/style", QString::fromLatin1(ViewStyleName(view.style.style)));
  store->setValue("View/colourMap", QString::fromLatin1(ColourMapName(view.style.colourMap)));
  store->setValue("View/wireOnTop", view.style.wireOnTop);
  store->setValue("View/colourBar", view.style.colourBar);
  store->setValue("View/axisValues", view.axisValues);
  store->setValue("View/fitAutomatically", view.fitAfterRebuild);
}

void SetViewStyle(MainWindow& w, ViewStyle style) {
  Apply(w, [style](ChartViewOptions* v) { v->style.style = style; });
}

void SetColourMap(MainWindow& w, ColourMap map) {
  Apply(w, [map](ChartViewOptions* v) { v->style.colourMap = map; });
}

void ToggleWireOnTop(MainWindow& w) {
  Apply(w, [](ChartViewOptions* v) { v->style.wireOnTop = !v->style.wireOnTop; });
}

void ToggleColourBar(MainWindow& w) {
  Apply(w, [](ChartViewOptions* v) { v->style.colourBar = !v->style.colourBar; });
}

void ToggleAxisValues(MainWindow& w) {
  Apply(w, [](ChartViewOptions* v) { v->axisValues = !v->axisValues; });
}

void FitToWindow(MainWindow& w) {
  w.chartView()->SyncFrameSize();
  FitChart(&w.shellState()->chart);
  Apply(w, [](ChartViewOptions*) {});
}

void ToggleFitAutomatically(MainWindow& w) {
  Apply(w, [](ChartViewOptions* v) { v->fitAfterRebuild = !v->fitAfterRebuild; });
  if (CurrentChartView(w.shellState()->chart).fitAfterRebuild) FitToWindow(w);
}

void ZoomView(MainWindow& w, double factor) { w.chartView()->Zoom(factor); }

void ResetView(MainWindow& w) {
  w.shellState()->chart.view = kDefaultView;
  Apply(w, [](ChartViewOptions* v) { v->zoom = ViewZoom{}; });
}

void SyncViewActions(MainWindow& w) {
  const ChartViewOptions& view = CurrentChartView(w.shellState()->chart);
  auto check = [&w](uint32_t id, bool on) {
    if (QAction* a = w.commandAction(id)) a->setChecked(on);
  };
  for (const ViewStyleRow& row : kViewStyleRows)
    check(StyleCommand(row.style), view.style.style == row.style);
  for (int i = 0; i < kColourMapCount; ++i)
    check(kMapCommands[i], view.style.colourMap == static_cast<ColourMap>(i));
  check(kCommandWireOnTop, view.style.wireOnTop);
  check(kCommandColourBar, view.style.colourBar);
  check(kCommandAxisValues, view.axisValues);
  check(kCommandFitAutomatically, view.fitAfterRebuild);
  if (auto* box = w.findChild<QComboBox*>(QStringLiteral("styleBox"))) {
    QSignalBlocker quiet(box);
    box->setCurrentIndex(static_cast<int>(view.style.style));
  }
}

QComboBox* CreateStyleBox(MainWindow& w) {
  auto* box = new QComboBox(w.toolbar());
  box->setObjectName(QStringLiteral("styleBox"));
  box->setToolTip(QObject::tr("View style"));
  box->setFocusPolicy(Qt::NoFocus);
  // the menu's texts without their mnemonics
  for (const ViewStyleRow& row : kViewStyleRows)
    box->addItem(QCoreApplication::translate("Command", row.text).remove(QLatin1Char('&')));
  QObject::connect(box, &QComboBox::activated, &w, [&w](int index) {
    w.RunCommand(StyleCommand(static_cast<ViewStyle>(std::clamp(index, 0, kViewStyleCount - 1))));
    SyncViewActions(w);  // a refused command (chart busy) puts the box back
  });
  return box;
}

}  // namespace qurve
