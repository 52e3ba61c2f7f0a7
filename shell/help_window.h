// The help window: the program's manual, read-only, with links between its
// sections; and F1 in any dialog, which opens the manual at the part about
// that dialog.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace qurve {

struct CommandContext;

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  // A separate top-level window that the owner destroys with itself.
  explicit HelpWindow(QWidget* owner);
  QTextBrowser* browser() const { return browser_; }
  // Scrolls to the manual's part `topic` (an anchor); empty for its start.
  void ShowTopic(const QString& topic);

 private:
  QTextBrowser* browser_;
};

// Shows the manual at `topic` (with none, where the reader left it) in the
// help window of `owner`'s window, made at the first request. A dialog's help window is its own, so
// that it can be read while the dialog waits for an answer; it closes with the dialog.
HelpWindow* ShowHelp(QWidget* owner, const QString& topic = {});

// The part of the manual about `widget` and everything inside it.
void SetHelpTopic(QWidget* widget, const QString& topic);
// The topic of the nearest of `widget` and its parents that has one: set by
// SetHelpTopic, or by the kind of dialog (file, print, colour and font
// choosers). Empty for none: the manual's start.
QString HelpTopicOf(const QWidget* widget);

// Makes F1 in every dialog of the program open the manual at the dialog's
// topic (in the main window, F1 is the Help command). Once per program.
void InstallDialogHelpKey();

// The Help menu's commands: the manual in the window's own help window, made
// at first use, and the About box.
void HelpCommand(const CommandContext& context);
void AboutCommand(const CommandContext& context);

}  // namespace qurve
