#include "shell/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "config/settings.h"
#include "qurve_version.h"
#include "runtime/disassembler.h"
#include "runtime/slots.h"
#include "runtime/status.h"
#include "shell/dialogs.h"
#include "shell/formula_editor.h"
#include "shell/help_window.h"
#include "shell/icons.h"
#include "shell/log_font.h"
#include "shell/properties.h"
#include "shell/recent_files.h"
#include "shell/session.h"
#include "shell/view_options.h"
#include "shell/window_placement.h"

namespace qurve {

namespace {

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

MainWindow::MainWindow(Preferences* preferences, QWidget* parent) : QMainWindow(parent) {
  shell_.preferences = preferences;
  ApplyPreferences(*preferences, &shell_.chart);
  setWindowIcon(ProgramIcon());
  setMinimumSize(kMinimumSize, kMinimumSize);
  CreateActions();
  CreateMenus();
  CreateToolBar();
  shell_.evaluation.cancel = &shell_.chart.cancel;
  shell_.chart.pool = ProgramPool();
  CreatePages();
  CreateStatusBar();
  setAcceptDrops(true);
  InstallDialogHelpKey();
  LoadViewOptions(&shell_.chart);
  SyncViewActions(*this);
  CopySettings(shell_.chart.defaults, &shell_.chart.working());
  chartView_->ResetTimeRange();
  SetTitle(false);
  PlaceWindow();
}

MainWindow::~MainWindow() { chartView_->animationTimer()->stop(); }

// One action per command row; menu and toolbar show the same action, so
// its enabled and checked states are shared.
void MainWindow::CreateActions() {
  for (const CommandRow& row : CommandRows()) {
    auto* action = new QAction(QCoreApplication::translate("Command", row.text), this);
    if (row.tooltip) {
      action->setToolTip(QCoreApplication::translate("Command", row.tooltip));
      action->setStatusTip(action->toolTip());
    }
    if (row.image >= 0) {
      action->setIcon(ToolbarImage(row.image));
    } else if (row.themeIcon) {
      action->setIcon(QIcon::fromTheme(QString::fromLatin1(row.themeIcon)));
    }
    if (row.key != QKeySequence::UnknownKey) action->setShortcuts(row.key);
    if (row.keys && action->shortcuts().isEmpty())
      action->setShortcut(QKeySequence(QString::fromLatin1(row.keys)));
    action->setCheckable(row.flags & kCheckable);
    action->setEnabled(!(row.flags & kDisabledAtStart));
    if (row.handler) {
      connect(action, &QAction::triggered, this, [this, &row] { RunRow(row); });
    }
    actions_.insert(row.id, action);
  }
}

// Rows appear in their menus in table order; a submenu row gets a menu of
// its own that the window fills before it opens.
void MainWindow::CreateMenus() {
  for (const CommandRow& row : CommandRows()) {
    if (row.menu == MenuId::kNone) continue;
    QMenu*& menu = menus_[static_cast<int>(row.menu)];
    if (!menu) menu = new QMenu(QCoreApplication::translate("Command", MenuTitle(row.menu)), this);
    if (row.separatorBefore) menu->addSeparator();
    QAction* action = commandAction(row.id);
    if (row.flags & kSubmenu) action->setMenu(new QMenu(this));
    menu->addAction(action);
  }
  for (QMenu* menu : menus_) {
    if (menu) menuBar()->addMenu(menu);
  }
  FillExamplesMenu();
  if (QMenu* recent = commandAction(kCommandRecentFiles)->menu())
    connect(recent, &QMenu::aboutToShow, this, &MainWindow::FillRecentMenu);
}

// The list is read when the menu opens, so it shows what any window stored
// last. A file that is gone stays in the list but cannot be chosen.
void MainWindow::FillRecentMenu() {
  QMenu* menu = commandAction(kCommandRecentFiles)->menu();
  menu->clear();
  const QStringList files = ReadRecentFiles();
  const QString home = QDir::homePath() + QLatin1Char('/');
  for (int i = 0; i < files.size(); ++i) {
    const QString& path = files[i];
    QString shown = path.startsWith(home) ? QStringLiteral("~/") + path.mid(home.size()) : path;
    shown = QDir::toNativeSeparators(shown).replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* action = menu->addAction(tr("&%1 %2").arg((i + 1) % 10).arg(shown));
    action->setEnabled(QFileInfo(path).isFile());
    connect(action, &QAction::triggered, this, [this, path] {
      if (!shell_.evaluation.busy) OpenFile(path);
    });
  }
  if (files.isEmpty()) menu->addAction(tr("No recent files"))->setEnabled(false);
  menu->addSeparator();
  QAction* clear = menu->addAction(tr("&Clear List"));
  clear->setEnabled(!files.isEmpty());
  connect(clear, &QAction::triggered, this, [] { ClearRecentFiles(); });
}

// One entry for each example formula the program carries, by its file name.
void MainWindow::FillExamplesMenu() {
  QMenu* menu = commandAction(kCommandExamples)->menu();
  if (!menu) return;
  const QDir folder(QStringLiteral(":/examples"));
  for (const QString& name : folder.entryList({QStringLiteral("*.fun")}, QDir::Files, QDir::Name)) {
    const QString path = folder.filePath(name);
    QAction* action = menu->addAction(QFileInfo(name).completeBaseName());
    connect(action, &QAction::triggered, this, [this, path] { OpenExample(path); });
  }
}

// An example comes in as a new, untitled formula: saving it asks for a name.
bool MainWindow::OpenExample(const QString& resourcePath) {
  QFile file(resourcePath);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QString text = QString::fromUtf8(file.readAll());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (!OfferSave(document())) return false;
  SetTitle(false);
  files_.currentPath.clear();
  editor_->setPlainText(text);
  editor_->document()->setModified(false);
  files_.encoding = TextEncoding::kUtf8;
  ShowPage(true);
  return true;
}

// Buttons in slot order; a gap between two slots, or before the first, is a
// separator.
void MainWindow::CreateToolBar() {
  toolbar_ = addToolBar(tr("Commands"));
  toolbar_->setObjectName(QStringLiteral("toolbar"));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
  toolbar_->setIconSize(QSize(16, 16));
  std::vector<const CommandRow*> buttons;
  for (const CommandRow& row : CommandRows()) {
    if (row.toolbarSlot > 0) buttons.push_back(&row);
  }
  std::sort(buttons.begin(), buttons.end(),
            [](auto* a, auto* b) { return a->toolbarSlot < b->toolbarSlot; });
  int slot = 0;
  for (const CommandRow* row : buttons) {
    if (row->toolbarSlot > slot + 1) toolbar_->addSeparator();
    toolbar_->addAction(commandAction(row->id));
    slot = row->toolbarSlot;
  }
  toolbar_->addSeparator();
  toolbar_->addWidget(CreateStyleBox(*this));
}

void MainWindow::CreatePages() {
  editor_ = new FormulaEditor;
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ApplyEditorFont();
  chartView_ = new ChartView(&shell_, commandAction(kCommandAnimate));
  for (const CommandRow& row : CommandRows()) {
    if (row.flags & kChartOnly) chartView_->AddChartOnlyAction(commandAction(row.id));
  }
  pages_ = new QTabWidget;
  pages_->addTab(chartView_, tr("Chart"));
  pages_->addTab(editor_, tr("Formula"));
  pages_->setCurrentIndex(kFormulaPage);
  connect(pages_, &QTabWidget::currentChanged, this, &MainWindow::OnPageChanged);
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(kPageInset, kPageInset, kPageInset, kPageInset);
  layout->addWidget(pages_);
  setCentralWidget(central);
  connect(editor_->document(), &QTextDocument::modificationChanged, this,
          &QWidget::setWindowModified);
  connect(editor_, &QPlainTextEdit::undoAvailable, this, &MainWindow::UpdateEditActions);
  connect(editor_, &QPlainTextEdit::redoAvailable, this, &MainWindow::UpdateEditActions);
  connect(editor_, &QPlainTextEdit::copyAvailable, this, &MainWindow::UpdateEditActions);
  editor_->setFocus();
}

void MainWindow::ApplyEditorFont() {
  editor_->setFont(FontFromLogFont(shell_.preferences->configBlock.editorFont));
}

// windowRect holds the restored (normal) geometry; a field kUseDefault leaves
// position or size to the window manager. A rectangle stored on a screen that
// is gone, or larger than the screen, is brought back onto one.
void MainWindow::PlaceWindow() {
  WindowPlacement place = PlaceWindowRect(shell_.preferences->configBlock.windowRect, ScreenAreas(),
                                          kDefaultSize, kMinimumSize);
  resize(place.size);
  if (place.positioned) setGeometry(QRect(place.position, place.size));
}

void MainWindow::StoreWindowRect() {
  QRect g = normalGeometry();
  if (!g.isValid()) g = geometry();
  shell_.preferences->configBlock.windowRect = {g.x(), g.y(), g.width(), g.height()};
}

QAction* MainWindow::commandAction(uint32_t command) const { return actions_.value(command); }

QLabel* MainWindow::statusField(const char* name) const {
  return statusBar()->findChild<QLabel*>(QLatin1String(name));
}

QMenu* MainWindow::menu(MenuId id) const { return menus_[static_cast<int>(id)]; }

FormulaDocument MainWindow::document() {
  return {this, editor_, &files_, [this](bool withFile) { SetTitle(withFile); }};
}

bool MainWindow::RunCommand(uint32_t command) {
  const CommandRow* row = FindCommandRow(command);
  return row && row->handler && RunRow(*row);
}

// The one busy check: no command touches the chart while an evaluation owns
// it, whether it comes from a menu, a button or a shortcut.
bool MainWindow::RunRow(const CommandRow& row) {
  if (shell_.evaluation.busy && !(row.flags & kRunsWhileBusy)) return false;
  row.handler(*this);
  return true;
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

// "[*]" is where the window shows that the text has unsaved changes.
void MainWindow::SetTitle(bool withFile) {
  QString title = withFile ? kProductName + QStringLiteral(" - ") + files_.fileTitle : kProductName;
  setWindowTitle(title + QStringLiteral("[*]"));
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
// can be cancelled, which the status bar reports.
void MainWindow::RebuildFromEditor() {
  chartView_->SyncFrameSize();
  std::string text = CompilerText(EditorText(editor_), files_.encoding);
  RebuildResult result{kOk, 0};
  QElapsedTimer clock;
  clock.start();
  chartView_->Evaluate([this, &result, &text] {
    result = RebuildChart(&shell_.chart, text);
    return result.error;
  });
  ShowEvaluationFigures(clock.elapsed());
  if (result.error == kOk) {
    status_.error->clear();
    ShowPage(false);
    return;
  }
  if (shell_.closeAfterEvaluation) {  // no message for a window on its way out
    ShowPage(true);
    return;
  }
  ReportFormulaError(result);
}

// Where an execution error stopped, as the rebuild reported it: the setup
// part, or the vertex (p and q as the walk left them, and t).
static QString RunStopText(const RunStop& stop) {
  if (stop.inSetup) return MainWindow::tr("in the setup part, before the first vertex");
  auto value = [](const Real80& slot) { return QString::fromStdString(SlotValueText(slot)); };
  return MainWindow::tr("at p = %1, q = %2, t = %3")
      .arg(value(stop.p), value(stop.q), value(stop.t));
}

// A compilation error selects its line from the start up to the error
// position, scrolls that line to the top and underlines the place; an
// execution error selects nothing and names its vertex. Either way the
// Formula page comes back with the message, which the status bar keeps. A
// cancelled evaluation is only noted in the status bar: the user asked for it.
void MainWindow::ReportFormulaError(const RebuildResult& result) {
  ShowPage(true);
  QString message = QCoreApplication::translate("Errors", ErrorMessage(result.error));
  if (result.error == kEvaluationCancelled) {
    statusBar()->showMessage(tr("Evaluation cancelled"));
    return;
  }
  if (!IsCompilationError(result.error)) {
    status_.error->setText(tr("Execution error: %1").arg(message));
    // A buffer that could not be had stops before the run: no place to name.
    if (result.stop.known) message += QLatin1Char('\n') + RunStopText(result.stop);
    ShowMessage(this, QMessageBox::Critical, tr("Execution error"), message);
    return;
  }
  int position = EditorPosition(EditorText(editor_), files_.encoding, result.errorPos);
  QTextBlock line = editor_->document()->findBlock(position);
  QTextCursor cursor(editor_->document());
  cursor.setPosition(line.position());
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  editor_->setTextCursor(cursor);
  editor_->verticalScrollBar()->setValue(line.blockNumber());
  editor_->ensureCursorVisible();
  // The position is just after the token that failed; that token's last
  // character is the one marked and counted.
  int marked = position > line.position() ? position - 1 : position;
  editor_->MarkError(marked);
  QString where =
      tr("Line %1, column %2").arg(line.blockNumber() + 1).arg(marked - line.position() + 1);
  status_.error->setText(tr("%1: %2").arg(where, message));
  ShowMessage(this, QMessageBox::Critical, tr("Compilation error"),
              message + QLatin1Char('\n') + where);
}

void MainWindow::ShowSample(Sample sample) {
  chartView_->SyncFrameSize();
  QElapsedTimer clock;
  clock.start();
  chartView_->Evaluate([this, sample] {
    ShowSampleSurface(&shell_.chart, sample);
    return kOk;
  });
  ShowEvaluationFigures(clock.elapsed());
  chartView_->ResetTimeRange();
  ShowPage(false);
}

// Permanent fields, right to left in importance: the last error, the time
// step, the grid, the last evaluation's time and the editor's position.
void MainWindow::CreateStatusBar() {
  auto field = [this](const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setContentsMargins(6, 0, 6, 0);
    statusBar()->addPermanentWidget(label);
    return label;
  };
  status_.error = field("errorStatus");
  QPalette red = status_.error->palette();
  red.setColor(QPalette::WindowText, QColor(0xb0, 0x10, 0x10));
  status_.error->setPalette(red);
  status_.time = field("timeStatus");
  status_.grid = field("gridStatus");
  status_.evaluation = field("evaluationStatus");
  status_.cursor = field("cursorStatus");
  connect(editor_, &QPlainTextEdit::cursorPositionChanged, this, &MainWindow::ShowCursorPosition);
  connect(chartView_, &ChartView::timeChanged, this, &MainWindow::ShowTimeStep);
  ShowCursorPosition();
  ShowTimeStep();
}

void MainWindow::ShowCursorPosition() {
  QTextCursor cursor = editor_->textCursor();
  status_.cursor->setText(
      tr("Ln %1, Col %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1));
}

// t and tmax while the time bar is there, that is while tmax is not 0.
void MainWindow::ShowTimeStep() {
  QScrollBar* timeBar = chartView_->timeBar();
  status_.time->setVisible(timeBar->maximum() > 0);
  status_.time->setText(tr("t = %1 / %2").arg(timeBar->value()).arg(timeBar->maximum()));
}

void MainWindow::ShowEvaluationFigures(qint64 milliseconds) {
  status_.grid->setText(
      tr("%1 \u00d7 %2 grid").arg(shell_.chart.working().pgran).arg(shell_.chart.working().qgran));
  status_.evaluation->setText(tr("%1 ms").arg(milliseconds));
  statusBar()->clearMessage();
}

// The remembered file name is kept, so the next dialog offers it again.
void MainWindow::NewFormula() {
  if (!OfferSave(document())) return;
  SetTitle(false);
  files_.currentPath.clear();
  editor_->clear();
  editor_->document()->setModified(false);
  files_.encoding = TextEncoding::kUtf8;
  ShowPage(true);
}

void MainWindow::LoadCommand() {
  if (!OfferSave(document())) return;
  ShowPage(true);
  LoadFormula(document());
}

bool MainWindow::OpenFile(const QString& path) {
  if (!OfferSave(document())) return false;
  ShowPage(true);
  return LoadFormulaFrom(document(), path);
}

void MainWindow::SaveCommand() { SaveFormula(document()); }
void MainWindow::SaveAsCommand() { SaveFormulaAs(document()); }

// Edit commands work on the formula, which they bring into view first.
void MainWindow::EditCommand(uint32_t command) {
  ShowPage(true);
  editor_->setFocus();
  switch (command) {
    case kCommandUndo:
      editor_->undo();
      break;
    case kCommandRedo:
      editor_->redo();
      break;
    case kCommandCut:
      editor_->cut();
      break;
    case kCommandCopy:
      editor_->copy();
      break;
    case kCommandPaste:
      editor_->paste();
      break;
    case kCommandSelectAll:
      editor_->selectAll();
      break;
  }
}

void MainWindow::GoToLineCommand() {
  int lines = editor_->document()->blockCount();
  int current = editor_->textCursor().blockNumber() + 1;
  int line = 0;
  if (!AskInteger(this, tr("Go to Line"), tr("Line (1 - %1):").arg(lines), current, 1, lines,
                  &line))
    return;
  ShowPage(true);
  QTextCursor cursor(editor_->document()->findBlockByNumber(line - 1));
  editor_->setTextCursor(cursor);
  editor_->centerCursor();
  editor_->setFocus();
}

// The same as selecting the "Chart" tab, also when it is already selected.
void MainWindow::RebuildCommand() {
  RebuildFromEditor();
  chartView_->ResetTimeRange();
}

void MainWindow::AboutCommand() {
  ShowMessage(this, QMessageBox::Information, tr("About Surface Plot"),
              tr("<h3>Surface Plot %1</h3>"
                 "<p>Draws surfaces in three dimensions given by a formula.</p>")
                  .arg(QLatin1String(kVersion)));
}

// Undo, redo, cut and copy follow what the editor can do at the moment.
void MainWindow::UpdateEditActions() {
  commandAction(kCommandUndo)->setEnabled(editor_->document()->isUndoAvailable());
  commandAction(kCommandRedo)->setEnabled(editor_->document()->isRedoAvailable());
  bool selection = editor_->textCursor().hasSelection();
  commandAction(kCommandCut)->setEnabled(selection);
  commandAction(kCommandCopy)->setEnabled(selection);
}
void MainWindow::AnimateCommand() { chartView_->Animate(); }
void MainWindow::BridgeCommand() { ShowSample(Sample::kBridge); }
void MainWindow::Sine3DCommand() { ShowSample(Sample::kSine3D); }
void MainWindow::ArcusTangentCommand() { ShowSample(Sample::kArcusTangent); }
void MainWindow::PropertiesCommand() { RunProperties(this); }

void MainWindow::HelpCommand() { helpWindow_ = ShowHelp(this); }

// Unsaved text goes to the recovery file a few seconds after the last
// change; a save (the text no longer modified) removes it.
void MainWindow::EnableSessionAndRecovery() {
  constexpr int kRecoveryDelay = 3000;  // ms after the last change
  sessionEnabled_ = true;
  recoveryTimer_ = new QTimer(this);
  recoveryTimer_->setSingleShot(true);
  recoveryTimer_->setInterval(kRecoveryDelay);
  connect(recoveryTimer_, &QTimer::timeout, this, &MainWindow::UpdateRecoveryFile);
  connect(editor_->document(), &QTextDocument::contentsChanged, recoveryTimer_,
          qOverload<>(&QTimer::start));
  connect(editor_->document(), &QTextDocument::modificationChanged, this, [this](bool modified) {
    if (!modified) RemoveRecoveryFile();
  });
  if (editor_->document()->isModified()) recoveryTimer_->start();
}

void MainWindow::UpdateRecoveryFile() {
  if (editor_->document()->isModified()) {
    WriteRecoveryFile(EditorText(editor_), files_.currentPath);
  } else {
    RemoveRecoveryFile();
  }
}

// Text, file name and page come back as they were; unsaved text stays
// unsaved.
void MainWindow::RestoreSession() {
  SessionRecord session;
  if (!ReadSession(&session)) return;
  if (!session.path.isEmpty()) {
    files_.filePath = session.path;
    files_.fileTitle = FileTitle(session.path);
    files_.currentPath = session.path;
    SetTitle(true);
  }
  editor_->setPlainText(session.text);
  editor_->document()->setModified(session.modified);
  if (session.chartShown && !session.text.trimmed().isEmpty()) {
    pages_->setCurrentIndex(kChartPage);
    shell_.chart.view = {session.alpha, session.beta};
    RedrawChart(&shell_.chart);
    chartView_->RepaintChart();
  }
}

bool MainWindow::OfferRecovery() {
  QString text;
  QString path;
  if (!ReadRecoveryFile(&text, &path)) return false;
  QMessageBox::StandardButton answer =
      ShowMessage(this, QMessageBox::Question, kProductName,
                  tr("Surface Plot did not end normally and a formula was not saved.\n"
                     "Do you wish to restore it?"),
                  QMessageBox::Yes | QMessageBox::No);
  if (answer != QMessageBox::Yes) {
    RemoveRecoveryFile();
    return false;
  }
  files_.filePath = path;
  files_.fileTitle = path.isEmpty() ? QString() : FileTitle(path);
  files_.currentPath = path;
  SetTitle(!path.isEmpty());
  editor_->setPlainText(text);
  editor_->document()->setModified(true);
  ShowPage(true);
  return true;
}

// Unsaved changes are offered for saving; Cancel, a cancelled save dialog or
// a failed save keep the window open. Then the window's restored rectangle
// is kept for the next start. A close during an evaluation cancels it and
// closes once it has stopped.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (shell_.evaluation.busy) {
    shell_.closeAfterEvaluation = true;
    CancelEvaluation(&shell_.evaluation);
    event->ignore();
    return;
  }
  shell_.closeAfterEvaluation = false;
  if (!OfferSave(document())) {
    event->ignore();
    return;
  }
  StoreWindowRect();
  if (sessionEnabled_) {
    WriteSession({EditorText(editor_), files_.currentPath, editor_->document()->isModified(),
                  !shell_.formulaPageShown, shell_.chart.view.alpha, shell_.chart.view.beta});
    recoveryTimer_->stop();
    RemoveRecoveryFile();
  }
  event->accept();
}

// The first local file of a drop opens like a file chosen with Open.
static QString DroppedFile(const QMimeData* data) {
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  QString path = DroppedFile(event->mimeData());
  if (path.isEmpty() || shell_.evaluation.busy) return;
  event->acceptProposedAction();
  // The file opens once the drop is over: a save question asked inside it
  // would keep the program the file came from waiting for the drop to end.
  QMetaObject::invokeMethod(
      this, [this, path] { OpenFile(path); }, Qt::QueuedConnection);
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
