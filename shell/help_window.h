// The help window: the manual of the formula language, read-only, with
// links between its sections.
#pragma once

#include <QWidget>

class QTextBrowser;

namespace qurve {

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  // A separate top-level window that the owner destroys with itself.
  explicit HelpWindow(QWidget* owner);
  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace qurve
