#include "shell/help_window.h"

#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "shell/icons.h"

namespace qurve {

HelpWindow::HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setWindowTitle(tr("Surface Plot Help"));
  setWindowIcon(ProgramIcon());
  browser_ = new QTextBrowser(this);
  browser_->setOpenExternalLinks(true);
  browser_->setSource(QUrl(QStringLiteral("qrc:/help/manual.html")));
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

}  // namespace qurve
