/*
 * Carries the chart's view choices between the View menu, the style box, the chart and the
 * settings store. Each View command goes through Apply, which edits a copy of the current view
 * options, sets it on the chart, redraws and repaints, brings the checked actions and the style
 * box into line, writes every option under "View/..." and looks at how much of the surface falls
 * outside the chart. LoadViewOptions reads the same keys that StoreViewOptions writes.
 * NoteSurfaceOutside and SyncViewActions can also be called on their own, for example after a live
 * drawing.
 */
#include "shell/view_options.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMainWindow>
#include <QSettings>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

#include "config/store/config_store.h"
#include "evaluation/pipeline.h"
#include "shell/chart_view.h"
#include "shell/command_context.h"
#include "shell/command_ids.h"
#include "shell/dialogs.h"
#include "shell/services.h"

namespace qurve {

namespace {

// The status notes keep the main window's translation context.
QString Tr(const char* text) { return QCoreApplication::translate("qurve::MainWindow", text); }

// The map rows, in the order of the enum.
constexpr uint32_t kMapCommands[kColourMapCount] = {kCommandMapPerceptual, kCommandMapDiverging,
                                                    kCommandMapConfigured};

// The style commands follow each other in the order of the styles' table.
static_assert(kCommandStyleHiddenLines == kCommandStyleWireNet + 1 &&
              kCommandStyleShaded == kCommandStyleWireNet + 2 && kViewStyleCount == 3);
// The style's enum value is added to the first style command; the static_assert above keeps the
// three commands consecutive, so value 2 lands on kCommandStyleShaded.
uint32_t StyleCommand(ViewStyle style) {
  return kCommandStyleWireNet + static_cast<uint32_t>(style);
}

// Changes the view, redraws and repaints the chart, stores the choices.
template <typename Change>
void Apply(const CommandContext& context, Change change) {
  Chart* chart = &context.shell->chart;
  // The change works on a copy, which SetChartView then puts in place; the frame size is synced
  // before the redraw, and the options are stored only after the chart shows them.
  ChartViewOptions view = CurrentChartView(*chart);
  change(&view);
  SetChartView(chart, view);
  context.chartView->SyncFrameSize();
  RedrawChart(chart);
  context.chartView->RepaintChart();
  SyncViewActions(context);
  StoreViewOptions(*chart);
  NoteSurfaceOutside(context);
}

}  // namespace

// The pixel ratio is not among the stored keys, so it is carried over from the chart's current
// view.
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
  ProportionsFromName(store->value("View/proportions").toString().toLatin1().constData(),
                      &view.proportions.kind);
  bool number = false;
  // A box height is applied only when the stored value converts to a number; a missing or
  // non-numeric value keeps the default, and a numeric one is clamped to the allowed range.
  const double height = store->value("View/boxHeight").toDouble(&number);
  if (number) view.proportions.boxHeight = ClampBoxHeight(height);
  SetChartView(chart, view);
  // This choice lives on the chart, not in the view options, so it is set after SetChartView.
  chart->leaveOutUndefined = store->value("View/leaveOutUndefined", false).toBool();
}

// Every option is written on each call, not only the one that changed; the zoom is not stored.
void StoreViewOptions(const Chart& chart) {
  std::unique_ptr<QSettings> store = OpenConfigKey();
  const ChartViewOptions& view = CurrentChartView(chart);
  store->setValue("View/style", QString::fromLatin1(ViewStyleName(view.style.style)));
  store->setValue("View/colourMap", QString::fromLatin1(ColourMapName(view.style.colourMap)));
  store->setValue("View/wireOnTop", view.style.wireOnTop);
  store->setValue("View/colourBar", view.style.colourBar);
  store->setValue("View/axisValues", view.axisValues);
  store->setValue("View/fitAutomatically", view.fitAfterRebuild);
  store->setValue("View/proportions", QString::fromLatin1(ProportionsName(view.proportions.kind)));
  store->setValue("View/boxHeight", view.proportions.boxHeight);
  store->setValue("View/leaveOutUndefined", chart.leaveOutUndefined);
}

void SetViewStyle(const CommandContext& c, ViewStyle style) {
  Apply(c, [style](ChartViewOptions* v) { v->style.style = style; });
}

void SetColourMap(const CommandContext& c, ColourMap map) {
  Apply(c, [map](ChartViewOptions* v) { v->style.colourMap = map; });
}

void ToggleWireOnTop(const CommandContext& c) {
  Apply(c, [](ChartViewOptions* v) { v->style.wireOnTop = !v->style.wireOnTop; });
}

void ToggleColourBar(const CommandContext& c) {
  Apply(c, [](ChartViewOptions* v) { v->style.colourBar = !v->style.colourBar; });
}

void ToggleAxisValues(const CommandContext& c) {
  Apply(c, [](ChartViewOptions* v) { v->axisValues = !v->axisValues; });
}

void SetProportions(const CommandContext& c, Proportions proportions) {
  Apply(c, [proportions](ChartViewOptions* v) {
    // Switching to another kind of proportions discards the zoom; choosing the kind already in use
    // keeps it.
    if (v->proportions.kind != proportions) v->zoom = ViewZoom{};
    v->proportions.kind = proportions;
  });
  if (CurrentChartView(c.shell->chart).fitAfterRebuild) FitToWindow(c);
}

void AskBoxHeight(const CommandContext& c) {
  const ViewProportions& now = CurrentChartView(c.shell->chart).proportions;
  int percent = 0;
  // The dialog works in whole percent: a box height of 0.5 is offered as 50, and an answer of 75
  // is stored as 0.75. Cancelling leaves the view unchanged.
  if (!AskInteger(c.services->dialogs, c.window, QObject::tr("Box Height"),
                  QObject::tr("Height of the box in percent of its width (%1 - %2):")
                      .arg(std::lround(kMinBoxHeight * 100))
                      .arg(std::lround(kMaxBoxHeight * 100)),
                  static_cast<int>(std::lround(now.boxHeight * 100)),
                  static_cast<int>(std::lround(kMinBoxHeight * 100)),
                  static_cast<int>(std::lround(kMaxBoxHeight * 100)), &percent))
    return;
  Apply(c, [percent](ChartViewOptions* v) {
    v->proportions.boxHeight = ClampBoxHeight(percent / 100.0);
  });
  const ChartViewOptions& view = CurrentChartView(c.shell->chart);
  // A refit is needed only when fitting is automatic and the box proportions, which use this
  // height, are the ones shown.
  if (view.fitAfterRebuild && view.proportions.kind == Proportions::kBox) FitToWindow(c);
}

void FitToWindow(const CommandContext& c) {
  // The frame size is synced before fitting, so the fit uses the window's current size; Apply with
  // an empty change then redraws, stores the result and updates the actions.
  c.chartView->SyncFrameSize();
  FitChart(&c.shell->chart);
  Apply(c, [](ChartViewOptions*) {});
}

void ToggleFitAutomatically(const CommandContext& c) {
  Apply(c, [](ChartViewOptions* v) { v->fitAfterRebuild = !v->fitAfterRebuild; });
  // Turning automatic fitting on fits at once; turning it off leaves the view as it is.
  if (CurrentChartView(c.shell->chart).fitAfterRebuild) FitToWindow(c);
}

// Goes straight to the chart view, not through Apply, so nothing is stored here.
void ZoomView(const CommandContext& c, double factor) { c.chartView->Zoom(factor); }

void ResetView(const CommandContext& c) {
  // The view angles return to their defaults here, and Apply resets the zoom, redraws and stores
  // the options.
  c.shell->chart.view = kDefaultView;
  Apply(c, [](ChartViewOptions* v) { v->zoom = ViewZoom{}; });
}

// The specified picture itself leaves the near corner of the base grid out
// of the chart: 2 % of a flat surface's points at the first angles in 800 x
// 600, 7 % in the first window's chart beside the colour bar. Points outside
// up to that are its usual look, not a surprise.
constexpr uint32_t kOutsideShare = 8;  // noted above 1 point in 8

void NoteSurfaceOutside(const CommandContext& context) {
  const Chart& chart = context.shell->chart;
  // Each message names the keys currently assigned to the commands' actions.
  auto key = [&context](uint32_t id) { return CommandAction(context, id)->shortcut().toString(); };
  // a part behind the eye comes into no zoom: only the box shows it
  const QString outside =
      Tr("Part of the surface is outside the chart: %1 fits it, %2 shows it in a box")
          .arg(key(kCommandFitToWindow), key(kCommandProportionsBox));
  const QString behind = Tr("Part of the surface is behind the eye: %1 shows all of it in a box")
                             .arg(key(kCommandProportionsBox));
  SurfaceCoverage seen;
  // Coverage is measured only in true proportions.
  if (CurrentChartView(chart).proportions.kind == Proportions::kTrue) seen = ChartCoverage(chart);
  QStatusBar* bar = context.window->statusBar();
  // Being behind the eye takes precedence. Otherwise integer division sets the threshold: with 800
  // defined points, 101 outside shows the note and 100 does not.
  if (seen.behind > 0) {
    bar->showMessage(behind);
  } else if (seen.outside > seen.defined / kOutsideShare) {
    bar->showMessage(outside);
  } else if (bar->currentMessage() == outside || bar->currentMessage() == behind) {
    bar->clearMessage();
  }
}

void SyncViewActions(const CommandContext& c) {
  const ChartViewOptions& view = CurrentChartView(c.shell->chart);
  auto check = [&c](uint32_t id, bool on) {
    // Commands without an action are skipped.
    if (QAction* a = CommandAction(c, id)) a->setChecked(on);
  };
  for (const ViewStyleRow& row : kViewStyleRows)
    check(StyleCommand(row.style), view.style.style == row.style);
  for (int i = 0; i < kColourMapCount; ++i)
    check(kMapCommands[i], view.style.colourMap == static_cast<ColourMap>(i));
  check(kCommandWireOnTop, view.style.wireOnTop);
  check(kCommandColourBar, view.style.colourBar);
  check(kCommandAxisValues, view.axisValues);
  check(kCommandLeaveOutUndefined, c.shell->chart.leaveOutUndefined);
  check(kCommandFitAutomatically, view.fitAfterRebuild);
  check(kCommandProportionsTrue, view.proportions.kind == Proportions::kTrue);
  check(kCommandProportionsBox, view.proportions.kind == Proportions::kBox);
  if (auto* box = c.window->findChild<QComboBox*>(QStringLiteral("styleBox"))) {
    QSignalBlocker quiet(box);
    // Signals are blocked so that setting the index does not run the style command again; the
    // index is taken as the enum value, so the box's rows must follow the enum's order.
    box->setCurrentIndex(static_cast<int>(view.style.style));
  }
}

QComboBox* CreateStyleBox(const CommandContext& c, QWidget* parent,
                          std::function<void(uint32_t command)> run) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QStringLiteral("styleBox"));
  box->setToolTip(QObject::tr("View style"));
  // Without focus, choosing from the box leaves the keyboard with the editor or the chart.
  box->setFocusPolicy(Qt::NoFocus);
  // the menu's texts without their mnemonics
  for (const ViewStyleRow& row : kViewStyleRows)
    box->addItem(QCoreApplication::translate("Command", row.text).remove(QLatin1Char('&')));
  // activated is emitted only for a user's choice, not for setCurrentIndex. The context is
  // captured by reference, so it must outlive the box.
  QObject::connect(box, &QComboBox::activated, box, [&c, run](int index) {
    // The index is clamped to the styles' range before it is turned into a command.
    run(StyleCommand(static_cast<ViewStyle>(std::clamp(index, 0, kViewStyleCount - 1))));
    SyncViewActions(c);  // a refused command (chart busy) puts the box back
  });
  return box;
}

}  // namespace qurve
