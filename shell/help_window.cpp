#include "shell/help_window.h"

#include <QTextBrowser>
#include <QVBoxLayout>

#include "shell/icons.h"

namespace qurve {

HelpWindow::HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setWindowTitle(QStringLiteral("Surface Plot Help"));
  setWindowIcon(ProgramIcon());
  browser_ = new QTextBrowser(this);
  browser_->setOpenExternalLinks(true);
  browser_->setSource(QUrl(QStringLiteral("qrc:/help/manual.html")));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(640, 720);
}

}  // namespace qurve
