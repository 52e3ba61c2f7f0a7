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

// The style rows and map rows, in the order of the enums.
constexpr uint32_t kStyleCommands[kViewStyleCount] = {
    kCommandStyleWireNet, kCommandStyleHiddenLines, kCommandStyleShaded};
constexpr uint32_t kMapCommands[kColourMapCount] = {kCommandMapPerceptual, kCommandMapDiverging,
                                                    kCommandMapConfigured};
const char* const kStyleTexts[kViewStyleCount] = {QT_TRANSLATE_NOOP("ViewOptions", "Wire net"),
                                                  QT_TRANSLATE_NOOP("ViewOptions", "Hidden lines"),
                                                  QT_TRANSLATE_NOOP("ViewOptions", "Shaded")};

// Changes the view, redraws and repaints the chart, stores the choices.
template <typename Change>
void Apply(MainWindow& window, Change change) {
  ChartViewOptions view = CurrentChartView();
  change(&view);
  SetChartView(view);
  window.chartView()->SyncFrameSize();
  RedrawChart();
  window.chartView()->RepaintChart();
  SyncViewActions(window);
  StoreViewOptions();
}

}  // namespace

void LoadViewOptions() {
  std::unique_ptr<QSettings> store = OpenConfigKey();
  ChartViewOptions view;
  view.style.pixelRatio = CurrentChartView().style.pixelRatio;
  ViewStyleFromName(store->value("View/style").toString().toLatin1().constData(),
                    &view.style.style);
  ColourMapFromName(store->value("View/colourMap").toString().toLatin1().constData(),
                    &view.style.colourMap);
  view.style.wireOnTop = store->value("View/wireOnTop", false).toBool();
  view.style.colourBar = store->value("View/colourBar", true).toBool();
  view.axisValues = store->value("View/axisValues", false).toBool();
  view.fitAfterRebuild = store->value("View/fitAutomatically", false).toBool();
  SetChartView(view);
}

void StoreViewOptions() {
  std::unique_ptr<QSettings> store = OpenConfigKey();
  const ChartViewOptions& view = CurrentChartView();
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
  FitChart();
  Apply(w, [](ChartViewOptions*) {});
}

void ToggleFitAutomatically(MainWindow& w) {
  Apply(w, [](ChartViewOptions* v) { v->fitAfterRebuild = !v->fitAfterRebuild; });
  if (CurrentChartView().fitAfterRebuild) FitToWindow(w);
}

void ZoomView(MainWindow& w, double factor) { w.chartView()->Zoom(factor); }

void ResetView(MainWindow& w) {
  viewAngles = kDefaultView;
  Apply(w, [](ChartViewOptions* v) { v->zoom = ViewZoom{}; });
}

void SyncViewActions(MainWindow& w) {
  const ChartViewOptions& view = CurrentChartView();
  auto check = [&w](uint32_t id, bool on) {
    if (QAction* a = w.commandAction(id)) a->setChecked(on);
  };
  for (int i = 0; i < kViewStyleCount; ++i)
    check(kStyleCommands[i], view.style.style == static_cast<ViewStyle>(i));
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
  for (const char* text : kStyleTexts)
    box->addItem(QCoreApplication::translate("ViewOptions", text));
  QObject::connect(box, &QComboBox::activated, &w, [&w](int index) {
    w.RunCommand(kStyleCommands[std::clamp(index, 0, kViewStyleCount - 1)]);
    SyncViewActions(w);  // a refused command (chart busy) puts the box back
  });
  return box;
}

}  // namespace qurve
