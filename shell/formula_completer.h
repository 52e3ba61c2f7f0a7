// Help at the editor's cursor: typing a name offers the language's names
// (functions, keywords, settings, the built-in variables and constants) and
// the program's own variables; a pointer resting on a function or setting
// shows its meaning; F1 opens the manual at the entry of the name at the
// cursor.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QCompleter;
class QKeyEvent;
class QStringListModel;

namespace qurve {

class FormulaEditor;

// The language's names and the program's own variables, sorted, each once.
QStringList CompletionNames(const QStringList& programVariables);
// The meaning of a function or setting (one line, with its range where it
// has one), as the compiler's list of names gives it; empty for any other
// word.
QString NameHelp(const QString& name);
// Where F1 opens the manual for a name the language knows: the row of a
// function, keyword or setting, the section of any other known name; empty
// for any other word.
QString NameHelpTopic(const QString& name);

class FormulaCompleter : public QObject {
  Q_OBJECT
 public:
  // Works on `editor`, which must outlive it.
  explicit FormulaCompleter(FormulaEditor* editor);
  QCompleter* completer() const { return completer_; }
  // The program's own variables, as the last check of the text found them.
  void SetProgramVariables(const QStringList& variables);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool BeforeKey(QKeyEvent* key);
  void AfterKey(QKeyEvent* key);
  QString PrefixAtCursor() const;
  QString NameAtCursor() const;
  void Insert(const QString& completion);

  FormulaEditor* editor_;
  QCompleter* completer_;
  QStringListModel* model_;
};

}  // namespace qurve
