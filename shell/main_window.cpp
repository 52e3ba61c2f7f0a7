#include "shell/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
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
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "config/settings.h"
#include "shell/chart_commands.h"
#include "shell/formula_commands.h"
#include "shell/icons.h"
#include "shell/recent_files.h"
#include "shell/services.h"
#include "shell/session.h"
#include "shell/side_by_side.h"
#include "shell/view_options.h"
#include "shell/window_placement.h"

namespace qurve {

namespace {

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

MainWindow::MainWindow(Preferences* preferences, ShellServices* services, QWidget* parent)
    : QMainWindow(parent), context_{.window = this, .shell = &shell_, .services = services} {
  shell_.preferences = preferences;
  ApplyPreferences(*preferences, &shell_.chart);
  shell_.evaluation.cancel = &shell_.chart.cancel;
  shell_.chart.pool = &services->pool;
  setWindowIcon(ProgramIcon());
  setMinimumSize(kMinimumSize, kMinimumSize);
  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreatePages();
  CreateStatusBar();
  setAcceptDrops(true);
  InstallDialogHelpKey();
  LoadViewOptions(&shell_.chart);
  SyncViewActions(context_);
  CopySettings(shell_.chart.defaults, &shell_.chart.working());
  chartView_->ResetTimeRange();
  SetTitle(false);
  PlaceWindow();
  sideBySide_->SetActive(SideBySide::StoredChoice());
}

// The chart beside the formula may be evaluating into the chart, which goes
// with the window's members, before its children.
MainWindow::~MainWindow() {
  chartView_->animationTimer()->stop();
  delete sideBySide_;
}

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
      connect(action, &QAction::triggered, this, [this, &row] { RunRow(context_, row); });
    }
    actions_.insert(row.id, action);
  }
  context_.actions = &actions_;
}

// Rows appear in their menus in table order; a submenu row gets a menu of
// its own that the window fills before it opens.
void MainWindow::CreateMenus() {
  for (const CommandRow& row : CommandRows()) {
    if (row.menu == MenuId::kNone) continue;
    QMenu*& top = menus_[static_cast<int>(row.menu)];
    if (!top) top = new QMenu(QCoreApplication::translate("Command", MenuTitle(row.menu)), this);
    QMenu* menu = row.parent ? commandAction(row.parent)->menu() : top;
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
      if (!shell_.evaluation.busy) OpenFile(context_, path);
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
    connect(action, &QAction::triggered, this, [this, path] { OpenExample(context_, path); });
  }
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
  toolbar_->addWidget(CreateStyleBox(context_, toolbar_, [this](uint32_t id) { RunCommand(id); }));
}

void MainWindow::CreatePages() {
  editor_ = new FormulaEditor;
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  context_.editor = editor_;
  ApplyEditorFont(context_);
  chartView_ = new ChartView(&shell_, commandAction(kCommandAnimate));
  context_.chartView = chartView_;
  for (const CommandRow& row : CommandRows()) {
    if (row.flags & kChartOnly) chartView_->AddChartOnlyAction(commandAction(row.id));
  }
  sideBySide_ = new SideBySide(&context_, this);
  context_.rebuildBeside = [this] { sideBySide_->CheckAgain(); };
  pages_ = new QTabWidget;
  pages_->addTab(chartView_, tr("Chart"));
  pages_->addTab(sideBySide_->formulaPane(), tr("Formula"));
  pages_->setCurrentIndex(kFormulaPage);
  context_.pages = pages_;
  connect(pages_, &QTabWidget::currentChanged, this, &MainWindow::OnPageChanged);
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(kPageInset, kPageInset, kPageInset, kPageInset);
  layout->addWidget(pages_);
  layout->addWidget(sideBySide_->splitter());
  setCentralWidget(central);
  connect(editor_->document(), &QTextDocument::modificationChanged, this,
          &QWidget::setWindowModified);
  connect(editor_, &QPlainTextEdit::undoAvailable, this, &MainWindow::UpdateEditActions);
  connect(editor_, &QPlainTextEdit::redoAvailable, this, &MainWindow::UpdateEditActions);
  connect(editor_, &QPlainTextEdit::copyAvailable, this, &MainWindow::UpdateEditActions);
  editor_->setFocus();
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

QLabel* MainWindow::statusField(const char* name) const {
  return statusBar()->findChild<QLabel*>(QLatin1String(name));
}

QMenu* MainWindow::menu(MenuId id) const { return menus_[static_cast<int>(id)]; }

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
  RebuildFromEditor(context_);
  chartView_->ResetTimeRange();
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
  context_.status = &status_;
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

void MainWindow::ShowTimeStep() { ShowTimeStatus(context_); }

// Undo, redo, cut and copy follow what the editor can do at the moment.
void MainWindow::UpdateEditActions() {
  commandAction(kCommandUndo)->setEnabled(editor_->document()->isUndoAvailable());
  commandAction(kCommandRedo)->setEnabled(editor_->document()->isRedoAvailable());
  bool selection = editor_->textCursor().hasSelection();
  commandAction(kCommandCut)->setEnabled(selection);
  commandAction(kCommandCopy)->setEnabled(selection);
}

HelpWindow* MainWindow::helpWindow() const {
  return findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
}

void MainWindow::EnableSessionAndRecovery() {
  recoveryTimer_ = qurve::EnableSessionAndRecovery(context_);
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
  if (!OfferSave(Document(context_))) {
    event->ignore();
    return;
  }
  StoreWindowRect();
  if (recoveryTimer_) EndSession(context_, recoveryTimer_);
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
      this, [this, path] { OpenFile(context_, path); }, Qt::QueuedConnection);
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
