#include "shell/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolBar>
#include <QVBoxLayout>

#include "compiler/errors.h"
#include "config/settings.h"
#include "shell/dialogs.h"
#include "shell/help_window.h"
#include "shell/icons.h"
#include "shell/log_font.h"
#include "shell/properties.h"
#include "shell/window_placement.h"

namespace qurve {

namespace {

using CommandHandler = void (MainWindow::*)();

const MessageEntry<CommandHandler> CommandTable[] = {
    {kCommandNew, &MainWindow::NewFormula},
    {kCommandLoad, &MainWindow::LoadCommand},
    {kCommandSave, &MainWindow::SaveCommand},
    {kCommandAnimate, &MainWindow::AnimateCommand},
    {kCommandBridge, &MainWindow::BridgeCommand},
    {kCommandSine3D, &MainWindow::Sine3DCommand},
    {kCommandArcusTangent, &MainWindow::ArcusTangentCommand},
    {kCommandProperties, &MainWindow::PropertiesCommand},
    {kCommandHelp, &MainWindow::HelpCommand},
    {0, nullptr},
};

struct CommandShortcut {
  uint32_t command;
  QKeySequence::StandardKey key;
};

const CommandShortcut kShortcuts[] = {
    {kCommandNew, QKeySequence::New},
    {kCommandLoad, QKeySequence::Open},
    {kCommandSave, QKeySequence::Save},
    {kCommandHelp, QKeySequence::HelpContents},
};

const QString kProductName = QStringLiteral("Surface Plot");
constexpr int kPageInset = 5;        // between the window's edge and the page control
constexpr int kMinimumSize = 300;    // smallest width and height of the window
const QSize kDefaultSize(760, 600);  // when the window manager picks the size

// The available areas of the screens, the primary first.
QList<QRect> ScreenAreas() {
  QList<QRect> areas;
  if (QScreen* primary = QGuiApplication::primaryScreen())
    areas.append(primary->availableGeometry());
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen != QGuiApplication::primaryScreen()) areas.append(screen->availableGeometry());
  }
  return areas;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowIcon(ProgramIcon());
  setMinimumSize(kMinimumSize, kMinimumSize);
  CreateActions();
  CreateToolBar();
  CreatePages();
  LoadDefaultSettings();
  chartView_->ResetTimeRange();
  SetTitle(false);
  PlaceWindow();
}

MainWindow::~MainWindow() { chartView_->animationTimer()->stop(); }

void MainWindow::CreateActions() {
  for (uint32_t id = kFirstCommand; id <= kLastCommand; ++id) {
    auto* action = new QAction(QString::fromLatin1(CommandTooltip(id)), this);
    action->setToolTip(action->text());
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    actions_[id - kFirstCommand] = action;
  }
  for (const CommandShortcut& shortcut : kShortcuts) {
    commandAction(shortcut.command)->setShortcut(shortcut.key);
  }
}

void MainWindow::CreateToolBar() {
  toolbar_ = addToolBar(QStringLiteral("Commands"));
  toolbar_->setObjectName(QStringLiteral("toolbar"));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
  toolbar_->setIconSize(QSize(16, 16));
  for (const ToolbarButton& button : kToolbarButtons) {
    if (button.style == ButtonStyle::kSeparator) {
      toolbar_->addSeparator();
      continue;
    }
    QAction* action = commandAction(button.command);
    action->setIcon(ToolbarImage(button.image));
    action->setCheckable(button.style == ButtonStyle::kCheck);
    action->setEnabled(button.enabled);
    toolbar_->addAction(action);
  }
}

void MainWindow::CreatePages() {
  editor_ = new QPlainTextEdit;
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ApplyEditorFont();
  chartView_ = new ChartView(&shell_, commandAction(kCommandAnimate));
  pages_ = new QTabWidget;
  pages_->addTab(chartView_, QStringLiteral("Chart"));
  pages_->addTab(editor_, QStringLiteral("Formula"));
  pages_->setCurrentIndex(kFormulaPage);
  connect(pages_, &QTabWidget::currentChanged, this, &MainWindow::OnPageChanged);
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(kPageInset, kPageInset, kPageInset, kPageInset);
  layout->addWidget(pages_);
  setCentralWidget(central);
  editor_->setFocus();
}

void MainWindow::ApplyEditorFont() { editor_->setFont(FontFromLogFont(configBlock.editorFont)); }

// windowRect holds the restored (normal) geometry; a field kUseDefault leaves
// position or size to the window manager. A rectangle stored on a screen that
// is gone, or larger than the screen, is brought back onto one.
void MainWindow::PlaceWindow() {
  WindowPlacement place =
      PlaceWindowRect(configBlock.windowRect, ScreenAreas(), kDefaultSize, kMinimumSize);
  resize(place.size);
  if (place.positioned) setGeometry(QRect(place.position, place.size));
}

void MainWindow::StoreWindowRect() {
  QRect g = normalGeometry();
  if (!g.isValid()) g = geometry();
  configBlock.windowRect = {g.x(), g.y(), g.width(), g.height()};
}

QAction* MainWindow::commandAction(uint32_t command) const {
  if (command < kFirstCommand || command > kLastCommand) return nullptr;
  return actions_[command - kFirstCommand];
}

FormulaDocument MainWindow::document() {
  return {this, editor_, &files_, [this](bool withFile) { SetTitle(withFile); }};
}

// No command runs while an evaluation owns the chart.
bool MainWindow::RunCommand(uint32_t command) {
  if (shell_.evaluation.busy) return false;
  return DispatchByTable(CommandTable, command, this);
}

void MainWindow::ShowPage(bool formula) {
  shell_.formulaPageShown = formula;
  if (!formula) chartView_->StopAnimation();
  {
    QSignalBlocker quiet(pages_);
    pages_->setCurrentIndex(formula ? kFormulaPage : kChartPage);
  }
  commandAction(kCommandAnimate)->setEnabled(!formula);
  if (formula) {
    editor_->viewport()->update();
  } else {
    chartView_->canvas()->update();
  }
}

void MainWindow::SetTitle(bool withFile) {
  setWindowTitle(withFile ? kProductName + QStringLiteral(" - ") + files_.fileTitle : kProductName);
}

// Selecting the Chart tab is the compile command: the chart is rebuilt from
// the formula, and the time range starts again at 0 whatever the outcome.
// Selecting the tab already shown changes nothing and does not get here.
void MainWindow::OnPageChanged(int index) {
  if (shell_.evaluation.busy) return;  // the running evaluation decides the page
  shell_.formulaPageShown = index != kChartPage;
  if (index != kChartPage) {
    ShowPage(true);
    return;
  }
  RebuildFromEditor();
  chartView_->ResetTimeRange();
}

// The rebuild runs on the evaluation runner: a formula that loops for ever
// can be cancelled, which is reported as an execution error.
void MainWindow::RebuildFromEditor() {
  chartView_->SyncFrameSize();
  std::string text = CompilerText(EditorText(editor_), files_.encoding);
  RebuildResult result{kOk, 0};
  chartView_->Evaluate([&result, &text] {
    result = RebuildChart(text);
    return result.error;
  });
  if (result.error == kOk) {
    ShowPage(false);
    return;
  }
  if (shell_.closeAfterEvaluation) {  // no message for a window on its way out
    ShowPage(true);
    return;
  }
  ReportFormulaError(result);
}

// A compilation error selects its line from the start up to the error
// position and scrolls that line to the top; an execution error selects
// nothing. Either way the Formula page comes back with the message.
void MainWindow::ReportFormulaError(const RebuildResult& result) {
  ShowPage(true);
  bool compilation = IsCompilationError(result.error);
  if (compilation) {
    int position = EditorPosition(EditorText(editor_), files_.encoding, result.errorPos);
    QTextBlock line = editor_->document()->findBlock(position);
    QTextCursor cursor(editor_->document());
    cursor.setPosition(line.position());
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
    editor_->verticalScrollBar()->setValue(line.blockNumber());
    editor_->ensureCursorVisible();
  }
  QString caption =
      compilation ? QStringLiteral("Compilation error") : QStringLiteral("Execution error");
  ShowMessage(this, QMessageBox::Critical, caption,
              QString::fromLatin1(ErrorMessage(result.error)));
}

void MainWindow::ShowSample(Sample sample) {
  chartView_->SyncFrameSize();
  ShowSampleSurface(sample);
  chartView_->ResetTimeRange();
  ShowPage(false);
}

// The remembered file name is kept, so the next dialog offers it again.
void MainWindow::NewFormula() {
  OfferSave(document());
  SetTitle(false);
  editor_->clear();
  editor_->document()->setModified(false);
  files_.encoding = TextEncoding::kUtf8;
  ShowPage(true);
}

void MainWindow::LoadCommand() {
  OfferSave(document());
  ShowPage(true);
  LoadFormula(document());
}

void MainWindow::SaveCommand() { SaveFormula(document()); }
void MainWindow::AnimateCommand() { chartView_->Animate(); }
void MainWindow::BridgeCommand() { ShowSample(Sample::kBridge); }
void MainWindow::Sine3DCommand() { ShowSample(Sample::kSine3D); }
void MainWindow::ArcusTangentCommand() { ShowSample(Sample::kArcusTangent); }
void MainWindow::PropertiesCommand() { RunProperties(this); }

void MainWindow::HelpCommand() {
  if (!helpWindow_) helpWindow_ = new HelpWindow(this);
  helpWindow_->show();
  helpWindow_->raise();
  helpWindow_->activateWindow();
}

// Closing cannot be cancelled: unsaved changes are offered for saving, then
// the window's restored rectangle is kept for the next start.
// A close during an evaluation cancels it and closes once it has stopped.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (shell_.evaluation.busy) {
    shell_.closeAfterEvaluation = true;
    CancelEvaluation(&shell_.evaluation);
    event->ignore();
    return;
  }
  shell_.closeAfterEvaluation = false;
  OfferSave(document());
  StoreWindowRect();
  event->accept();
}

// A minimised window keeps its flag; otherwise losing activation pauses the
// animation until the window is active again.
void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && !isMinimized()) {
    shell_.windowInactive = !isActiveWindow();
  }
  QMainWindow::changeEvent(event);
}

}  // namespace qurve
