#include "shell/help_window.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPrintDialog>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "qurve_version.h"
#include "shell/command_context.h"
#include "shell/dialogs.h"
#include "shell/icons.h"
#include "shell/services.h"

namespace qurve {

namespace {

const char kManual[] = "qrc:/help/manual.html";
const char kTopicProperty[] = "qurveHelpTopic";

// Qt's own dialogs cannot carry a topic of ours; their kind says which
// part of the manual they belong to.
struct DialogKindTopic {
  const char* className;
  const char* topic;
};
const DialogKindTopic kDialogKindTopics[] = {
    {QPrintDialog::staticMetaObject.className(), "print"},
    {QFileDialog::staticMetaObject.className(), "files"},
    {QColorDialog::staticMetaObject.className(), "properties-chart"},
    {QFontDialog::staticMetaObject.className(), "properties-formula"},
};

// Catches F1 before the dialog's widgets see it. The main window has the
// Help command for F1 and the help window is the manual already.
class DialogHelpKey : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::HelpContents)) return false;
    auto* widget = static_cast<QWidget*>(watched);
    auto* dialog = qobject_cast<QDialog*>(widget->window());
    if (!dialog) return false;
    ShowHelp(dialog, HelpTopicOf(widget));
    return true;
  }
};

}  // namespace

HelpWindow::HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setWindowTitle(tr(QURVE_PRODUCT_NAME " Help"));
  setWindowIcon(ProgramIcon());
  browser_ = new QTextBrowser(this);
  browser_->setOpenExternalLinks(true);
  browser_->setSource(QUrl(QString::fromLatin1(kManual)));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(640, 720);
  // A window of its own closes the way the desktop's windows do.
  for (QKeySequence keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close),
                            QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, &QWidget::close);
  }
}

void HelpWindow::ShowTopic(const QString& topic) {
  QUrl url(QString::fromLatin1(kManual));
  if (topic.isEmpty()) {
    browser_->setSource(url);
    browser_->verticalScrollBar()->setValue(0);
    return;
  }
  url.setFragment(topic);
  browser_->setSource(url);
}

HelpWindow* ShowHelp(QWidget* owner, const QString& topic) {
  QWidget* window = owner->window();
  auto* help = window->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
  if (!help) {
    help = new HelpWindow(window);
    if (auto* dialog = qobject_cast<QDialog*>(window))
      QObject::connect(dialog, &QDialog::finished, help, &QWidget::close);
  }
  if (!topic.isEmpty()) help->ShowTopic(topic);  // else it stays where the reader left it
  help->show();
  help->raise();
  help->activateWindow();
  return help;
}

void SetHelpTopic(QWidget* widget, const QString& topic) {
  widget->setProperty(kTopicProperty, topic);
}

QString HelpTopicOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    QVariant topic = w->property(kTopicProperty);
    if (topic.isValid()) return topic.toString();
    for (const DialogKindTopic& kind : kDialogKindTopics) {
      if (w->inherits(kind.className)) return QString::fromLatin1(kind.topic);
    }
  }
  return {};
}

// The filter is a child of the application, by whose name a second call
// finds it.
void InstallDialogHelpKey() {
  const QString name = QStringLiteral("dialogHelpKey");
  if (qApp->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
  auto* filter = new DialogHelpKey;
  filter->setObjectName(name);
  filter->setParent(qApp);
  qApp->installEventFilter(filter);
}

void HelpCommand(const CommandContext& context) { ShowHelp(context.window); }

void AboutCommand(const CommandContext& context) {
  auto tr = [](const char* text) { return QCoreApplication::translate("qurve::MainWindow", text); };
  ShowMessage(context.services->dialogs, context.window, QMessageBox::Information,
              tr("About " QURVE_PRODUCT_NAME),
              tr("<h3>" QURVE_PRODUCT_NAME " %1</h3>"
                 "<p>Draws surfaces in three dimensions given by a formula.</p>")
                  .arg(QLatin1String(kVersion)));
}

}  // namespace qurve
