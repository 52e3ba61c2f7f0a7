#include "shell/chart_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "output/chart_picture.h"
#include "output/chart_values.h"
#include "runtime/slots.h"
#include "runtime/status.h"
#include "shell/icons.h"
#include "shell/log_font.h"

namespace qurve {

// The drawing surface: the frame at its top left corner, the turning cursor,
// and the mouse.
class ChartCanvas : public QWidget {
 public:
  explicit ChartCanvas(ChartView* view) : QWidget(view), view_(view) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // the frame is all there is to see
    setCursor(ChartCursor());
    setMinimumSize(1, 1);
    // Moves without a button must arrive too: one without the drag's button
    // ends the drag (its release may have gone elsewhere).
    setMouseTracking(true);
    // arrow keys turn the view; Ctrl+C on the chart copies its picture
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  // Copy goes to the chart while it has focus, before the window's Copy
  // command (the editor's) sees the key.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      auto* key = static_cast<QKeyEvent*>(event);
      for (const ChartKey& row : ChartKeys()) {
        if (row.standard != QKeySequence::UnknownKey && key->matches(row.standard)) {
          event->accept();
          return true;
        }
      }
    }
    return QWidget::event(event);
  }
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* event) override { view_->OnCanvasResized(event->size()); }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override {
    view_->DragStep(event->buttons(), event->position().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent*) override { view_->EndDrag(); }
  // One notch of the wheel zooms by an eighth.
  void wheelEvent(QWheelEvent* event) override {
    int notches = event->angleDelta().y() / 120;
    if (notches != 0) view_->Zoom(std::pow(1.125, notches));
    event->accept();
  }
  void keyPressEvent(QKeyEvent* event) override {
    for (const ChartKey& row : ChartKeys()) {
      bool hit = row.standard != QKeySequence::UnknownKey
                     ? event->matches(row.standard)
                     : QKeySequence(QString::fromLatin1(row.keys))[0].key() == event->key();
      if (hit) {
        row.act(view_);
        return;
      }
    }
    QWidget::keyPressEvent(event);
  }

 private:
  ChartView* view_;
};

void ChartCanvas::paintEvent(QPaintEvent*) { view_->PaintCanvas(this); }

void ChartCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) view_->BeginDrag(1, event->position().toPoint());
  if (event->button() == Qt::RightButton) view_->BeginDrag(2, event->position().toPoint());
}

namespace {

// The frame of the current style as a picture; it shares the pixels, no
// copy. The wire net is the 8-bit frame, whose colour table the painter
// sets; the other styles are the 32-bit frame.
QImage FrameImage(const Chart& chart) {
  const FrameBuffer& frame = ChartFrame(chart);
  if (!frame.pixels) return {};
  const Frame32& f32 = ChartFrame32(chart);
  if (CurrentChartView(chart).style.style != ViewStyle::kWireNet && f32.pixels)
    return QImage(reinterpret_cast<const uchar*>(f32.pixels), f32.width, f32.height, f32.width * 4,
                  QImage::Format_RGB32);
  return output::FramePicture(frame, chart.colours);
}

ChartDecorations CurrentDecorations(const Chart& chart) {
  return MakeChartDecorations(chart, CurrentChartView(chart).axisValues);
}

// Arrows turn by 1/64 turn, as a short drag does.
constexpr int32_t kKeyTurnStep = 16;

const ChartKey kChartKeys[] = {
    {QKeySequence::UnknownKey, "Left", [](ChartView* v) { v->Turn(-kKeyTurnStep, 0); }},
    {QKeySequence::UnknownKey, "Right", [](ChartView* v) { v->Turn(kKeyTurnStep, 0); }},
    {QKeySequence::UnknownKey, "Up", [](ChartView* v) { v->Turn(0, -kKeyTurnStep); }},
    {QKeySequence::UnknownKey, "Down", [](ChartView* v) { v->Turn(0, kKeyTurnStep); }},
    {QKeySequence::Copy, nullptr, [](ChartView* v) { CopyChart(v); }},
};

struct ScrollRule {
  int action;  // QAbstractSlider::SliderAction; 0 ends the table
  int32_t (*target)(int32_t position, int32_t thumb);
};

const ScrollRule kScrollTable[] = {
    {QAbstractSlider::SliderSingleStepSub, [](int32_t p, int32_t) { return p - 1; }},
    {QAbstractSlider::SliderSingleStepAdd, [](int32_t p, int32_t) { return p + 1; }},
    {QAbstractSlider::SliderPageStepSub, [](int32_t p, int32_t) { return p - 10; }},
    {QAbstractSlider::SliderPageStepAdd, [](int32_t p, int32_t) { return p + 10; }},
    // Thumb dragged (tracking) or wheel: the picture follows the thumb.
    {QAbstractSlider::SliderMove, [](int32_t, int32_t thumb) { return thumb; }},
    {QAbstractSlider::SliderNoAction, nullptr},
};

}  // namespace

output::PictureLook ViewLook(const ShellState& shell) {
  const ConfigBlock& config = shell.preferences->configBlock;
  output::PictureLook look =
      output::CurrentPictureLook(shell.chart, FontFromLogFont(config.editorFont));
  look.colours = ChartColoursOf(config);
  return look;
}

void CopyChart(ChartView* view) {
  if (!ChartReady(view->shownChart()) || view->EvaluationBusy()) return;
  QImage picture = output::ChartPicture(CurrentChartScene(view->shownChart()),
                                        ViewLook(view->shellState()), view->DeviceSize());
  if (picture.isNull()) return;
  QApplication::clipboard()->setImage(picture.convertToFormat(QImage::Format_RGB32));
  // in the export commands' translation context, as they say where theirs went
  const QString text = QCoreApplication::translate(
                           "ChartExport", "Copied the chart to the clipboard (%1 x %2 pixels)")
                           .arg(picture.width())
                           .arg(picture.height());
  if (auto* main = qobject_cast<QMainWindow*>(view->window())) main->statusBar()->showMessage(text);
}

std::span<const ChartKey> ChartKeys() { return kChartKeys; }

QString ChartKeyText(const ChartKey& key) {
  if (key.standard == QKeySequence::UnknownKey) return QString::fromLatin1(key.keys);
  const QList<QKeySequence> bindings = QKeySequence::keyBindings(key.standard);
  return bindings.isEmpty() ? QString() : bindings.first().toString(QKeySequence::PortableText);
}

void ApplyPreferences(const Preferences& preferences, Chart* chart) {
  chart->friendly = FriendlySyntax(preferences.configBlock);
  chart->colours = ChartColoursOf(preferences.configBlock);
}

bool ScrollTarget(int action, int32_t position, int32_t thumb, int32_t* target) {
  for (const ScrollRule* rule = kScrollTable; rule->action != 0; ++rule) {
    if (rule->action == action) {
      *target = rule->target(position, thumb);
      return true;
    }
  }
  return false;
}

ChartView::ChartView(ShellState* shell, QAction* animateAction, QWidget* parent)
    : QFrame(parent), shell_(shell), animateAction_(animateAction) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  canvas_ = new ChartCanvas(this);
  timeBar_ = new QScrollBar(Qt::Horizontal, this);
  timeBar_->setFocusPolicy(Qt::NoFocus);
  timeBar_->setSingleStep(1);
  timeBar_->setPageStep(10);
  timeBar_->setRange(0, 0);
  timeBar_->hide();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
  layout->setSpacing(0);
  layout->addWidget(canvas_, 1);
  layout->addWidget(timeBar_);
  connect(timeBar_, &QScrollBar::actionTriggered, this, &ChartView::OnScrollAction);
  connect(&timer_, &QTimer::timeout, this, &ChartView::AnimationTick);
}

QWidget* ChartView::canvas() const { return canvas_; }

// The 8-bit frame in the configured colours as 32-bit pixels, made here in
// one pass: painting the 8-bit picture would have Qt convert it on its
// worker threads at every paint.
static QImage ColouredFrame(const QImage& indexed, const ChartColours& colours) {
  QImage out(indexed.size(), QImage::Format_RGB32);
  if (out.isNull()) return out;
  for (int y = 0; y < indexed.height(); ++y)
    ExpandIndices(indexed.constScanLine(y), size_t(indexed.width()), colours,
                  reinterpret_cast<uint32_t*>(out.scanLine(y)));
  return out;
}

// While an evaluation runs the worker draws into the frame, so the canvas
// shows the copy taken when it began. The palette is read at every paint, so
// a colour change shows without a redraw of the scene.
// The frame is made at device pixels, so a screen of two device pixels per
// pixel shows it sharp; the values over it are painted at the same scale.
void ChartView::PaintCanvas(QWidget* canvas) {
  QPainter painter(canvas);
  bool busy = EvaluationBusy();
  QImage image = busy ? busyFrame_ : FrameImage(shell_->chart);
  const ChartColours colours = ChartColoursOf(shell_->preferences->configBlock);
  QColor background = QColor::fromRgb(colours.background);
  if (image.isNull()) {
    painter.fillRect(canvas->rect(), background);
    return;
  }
  if (!busy && ChartDrawFailed(shell_->chart)) {
    // Another style in its place would be a wrong picture: the chart says
    // why there is none.
    painter.fillRect(canvas->rect(), background);
    painter.setPen(QColor::fromRgb(colours.grid));
    painter.drawText(canvas->rect(), Qt::AlignCenter | Qt::TextWordWrap,
                     tr("Not enough memory to draw the chart in this style"));
    return;
  }
  if (image.format() == QImage::Format_Indexed8) image = ColouredFrame(image, colours);
  double ratio = canvas->devicePixelRatioF();
  image.setDevicePixelRatio(ratio);
  painter.drawImage(0, 0, image);
  QRect covered(QPoint(0, 0), image.deviceIndependentSize().toSize());
  if (!covered.contains(canvas->rect())) {
    QRegion rest = QRegion(canvas->rect()).subtracted(covered);
    for (const QRect& r : rest) painter.fillRect(r, background);
  }
  ChartDecorations decorations = busy ? busyDecorations_ : CurrentDecorations(shell_->chart);
  if (decorations.lines.empty() && decorations.labels.empty()) return;
  painter.scale(1 / ratio, 1 / ratio);
  PaintChartDecorations(
      &painter, decorations, FontFromLogFont(shell_->preferences->configBlock.editorFont),
      QColor::fromRgb(colours.grid), ratio, QSize(ChartClientWidth(shell_->chart), image.height()));
}

QSize ChartView::DeviceSize() const {
  double ratio = canvas_->devicePixelRatioF();
  return QSize(static_cast<int>(std::lround(canvas_->width() * ratio)),
               static_cast<int>(std::lround(canvas_->height() * ratio)));
}

void ChartView::Zoom(double factor) {
  if (EvaluationBusy()) return;
  ChartViewOptions view = CurrentChartView(shell_->chart);
  view.zoom = ZoomAboutCentre(view.zoom, factor);
  SetChartView(&shell_->chart, view);
  RedrawChart(&shell_->chart);
  RepaintChart();
}

void ChartView::Turn(int32_t alphaStep, int32_t betaStep) {
  if (EvaluationBusy()) return;
  shell_->chart.view.alpha += alphaStep;
  shell_->chart.view.beta += betaStep;
  RedrawChart(&shell_->chart);
  RepaintChart();
}

void ChartView::AddChartOnlyAction(QAction* action) {
  chartOnlyActions_.push_back(action);
  action->setEnabled(isVisible());
}

void ChartView::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  for (QAction* a : chartOnlyActions_) a->setEnabled(true);
}

void ChartView::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  for (QAction* a : chartOnlyActions_) a->setEnabled(false);
}

int ChartView::Evaluate(const std::function<int()>& work) {
  if (EvaluationBusy()) return kEvaluationCancelled;
  BeginBackgroundEvaluation();
  int status = RunEvaluation(&shell_->evaluation, window(), work);
  EndBackgroundEvaluation();
  return status;
}

void ChartView::BeginBackgroundEvaluation() {
  busyFrame_ = FrameImage(shell_->chart).copy();
  busyDecorations_ = CurrentDecorations(shell_->chart);
  ApplyPreferences(*shell_->preferences, &shell_->chart);
}

void ChartView::EndBackgroundEvaluation() {
  busyFrame_ = QImage();
  busyDecorations_ = {};
  if (resizePending_) {
    resizePending_ = false;
    OnCanvasResized(canvas_->size());
  }
  // A close asked for meanwhile happens now that the chart is free again.
  if (shell_->closeAfterEvaluation) {
    QMetaObject::invokeMethod(window(), &QWidget::close, Qt::QueuedConnection);
  }
}

int ChartView::Reevaluate() {
  int status = Evaluate([this] { return ReevaluateChart(&shell_->chart); });
  RepaintChart();
  return status;
}

void ChartView::RepaintChart() { canvas_->repaint(); }

void ChartView::SetTimeStep(int32_t step) {
  state_.timeUpdateBusy = true;
  {
    QSignalBlocker quiet(timeBar_);
    timeBar_->setValue(step);
  }
  // An evaluation error is not reported; a cancelled one ends the animation,
  // which would otherwise start the same long evaluation again.
  int status = Evaluate([this, step] { return SetTimeStepCore(&shell_->chart, step); });
  if (status == kEvaluationCancelled) StopAnimation();
  RepaintChart();
  state_.timeUpdateBusy = false;
  emit timeChanged();
}

void ChartView::ResetTimeRange() {
  int32_t tmax = std::max(shell_->chart.working().tmax, 0);
  {
    QSignalBlocker quiet(timeBar_);
    timeBar_->setRange(0, tmax);
    timeBar_->setValue(0);
  }
  timeBar_->setVisible(tmax > 0);  // no time length, no bar
  state_.timeStep = 0;
  shell_->chart.arena.variables.t = FromLongDouble(0.0L);
  emit timeChanged();
}

void ChartView::OnScrollAction(int action) {
  int32_t position = timeBar_->value();  // the action has not moved the value yet
  if (EvaluationBusy()) {
    timeBar_->setSliderPosition(position);
    return;
  }
  int32_t target = 0;
  if (!ScrollTarget(action, position, timeBar_->sliderPosition(), &target)) {
    timeBar_->setSliderPosition(position);  // not a time change: stay
    return;
  }
  target = std::clamp(target, 0, std::max(shell_->chart.working().tmax, 0));
  state_.timeStep = target;
  timeBar_->setSliderPosition(target);
  SetTimeStep(target);
}

void ChartView::BeginDrag(uint8_t mode, QPoint position) {
  state_.dragMode = mode;
  state_.lastX = position.x();
  state_.lastY = position.y();
}

// Moving right by n pixels adds n (right button) or 2n (left button) to
// alpha; moving down adds to beta. The view is redrawn, not re-evaluated.
void ChartView::DragStep(Qt::MouseButtons buttons, QPoint position) {
  if (state_.dragMode == 0 || EvaluationBusy()) return;
  Qt::MouseButton held = state_.dragMode == 1 ? Qt::LeftButton : Qt::RightButton;
  if (!(buttons & held)) {
    EndDrag();
    return;
  }
  int32_t dx = state_.lastX - position.x();
  int32_t dy = state_.lastY - position.y();
  state_.lastX = position.x();
  state_.lastY = position.y();
  if (state_.dragMode == 1) {
    dx *= 2;
    dy *= 2;
  }
  shell_->chart.view.alpha -= dx;
  shell_->chart.view.beta -= dy;
  RedrawChart(&shell_->chart);
  RepaintChart();
}

void ChartView::EndDrag() { state_.dragMode = 0; }

void ChartView::OnCanvasResized(QSize size) {
  if (size.width() <= 0 || size.height() <= 0) return;
  if (EvaluationBusy()) {
    resizePending_ = true;
    return;
  }
  SyncFrameSize();
  if (shell_->formulaPageShown) return;
  // a fitted view follows the chart's new shape
  if (CurrentChartView(shell_->chart).fitAfterRebuild) FitChart(&shell_->chart);
  RedrawChart(&shell_->chart);
}

void ChartView::SyncFrameSize() {
  if (EvaluationBusy()) return;
  ChartViewOptions view = CurrentChartView(shell_->chart);
  if (view.style.pixelRatio != canvas_->devicePixelRatioF()) {
    view.style.pixelRatio = canvas_->devicePixelRatioF();
    SetChartView(&shell_->chart, view);
  }
  const FrameBuffer& frame = ChartFrame(shell_->chart);
  QSize size = DeviceSize();
  if (frame.pixels && frame.width == RoundedFrameWidth(size.width()) &&
      frame.height == size.height())
    return;
  if (size.width() > 0 && size.height() > 0)
    ResizeChartFrame(&shell_->chart, size.width(), size.height());
}

void ChartView::StopAnimation() {
  if (state_.animating) {
    state_.animating = false;
    timer_.stop();
  }
  QSignalBlocker quiet(animateAction_);
  animateAction_->setChecked(false);
}

// The button has already toggled itself. The period is taken now; a speed
// changed later applies at the next start.
void ChartView::Animate() {
  if (!animateAction_->isChecked()) {
    StopAnimation();
    return;
  }
  state_.animating = true;
  timer_.start(AnimationPeriod(shell_->preferences->animationSettings));
}

// Turns the view by the animation speeds and advances the time step,
// wrapping after tmax. Paused while the main window is inactive (a dialog or
// message box is up). After a failed rebuild there is no chart to step
// until the next good one, so the tick does nothing at all; nor while an
// evaluation runs, whose drawing reads the angles.
void ChartView::AnimationTick() {
  if (EvaluationBusy() || shell_->windowInactive || !ChartReady(shell_->chart)) return;
  const AnimationSettings& speeds = shell_->preferences->animationSettings;
  shell_->chart.view.alpha += speeds.alphaSpeed;
  shell_->chart.view.beta += speeds.betaSpeed;
  uint32_t next = static_cast<uint32_t>(state_.timeStep) + 1;
  if (next > static_cast<uint32_t>(shell_->chart.working().tmax)) next = 0;
  state_.timeStep = static_cast<int32_t>(next);
  if (!state_.timeUpdateBusy) SetTimeStep(state_.timeStep);
}

}  // namespace qurve
