/*
 * Offers name completion, hover help and F1 manual lookup in the formula editor. The word list
 * merges the program's variables with the compiler's known names other than operators.
 * FormulaCompleter hooks the editor's key handling: BeforeKey may consume F1 or the keys that
 * steer an open popup. AfterKey opens or hides the popup from the name prefix left of the cursor,
 * and Insert replaces that prefix with the chosen name. An event filter claims F1 from the
 * window's shortcuts only when the word at the cursor has a manual topic.
 */
#include "shell/formula_completer.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <string>
#include <string_view>

#include "compiler/known_names.h"
#include "compiler/lexer.h"
#include "shell/formula_editor.h"
#include "shell/help_window.h"

namespace qurve {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("FormulaCompleter", text); }

// The manual's section for each kind of name, and how a name of that kind
// is described when it has no help of its own.
struct KindRow {
  uint8_t kind;
  const char* topic;
  const char* what;
};
// KindOf takes the first row whose kind matches; a kind not listed, such as an operator, yields no
// row, hence no help and no topic.
constexpr KindRow kKindRows[] = {
    {kTokenFunction, "functions", QT_TRANSLATE_NOOP("FormulaCompleter", "function")},
    {kTokenKeyword, "statements", QT_TRANSLATE_NOOP("FormulaCompleter", "keyword")},
    {kTokenSetting, "settings", QT_TRANSLATE_NOOP("FormulaCompleter", "setting")},
    {kTokenVariable, "program", QT_TRANSLATE_NOOP("FormulaCompleter", "variable")},
    {kTokenReadOnly, "program", QT_TRANSLATE_NOOP("FormulaCompleter", "read-only value")},
};

const KindRow* KindOf(const QString& name) {
  if (name.isEmpty()) return nullptr;
  uint8_t kind = KnownNameKind(name.toStdString());
  for (const KindRow& row : kKindRows) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

// Name characters are letters, digits and underscores; a dot ends a name.
bool NameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

QStringList CompletionNames(const QStringList& programVariables) {
  QStringList names = programVariables;
  for (const KnownName& known : KnownNames()) {
    if (known.kind != kTokenOperator && !known.name.empty())
      names.append(QString::fromLatin1(known.name.data(), qsizetype(known.name.size())));
  }
  // Sorted case-sensitively to match the completer's CaseSensitivelySortedModel setting; sorting
  // first lets removeDuplicates keep one entry for a variable that is also a known name.
  names.sort(Qt::CaseSensitive);
  names.removeDuplicates();
  return names;
}

namespace {

// Every function, keyword and setting has its own anchor in the manual,
// "name-" and the name, on the row that explains it.
QString EntryAnchor(const QString& name) { return QStringLiteral("name-") + name; }

bool ManualHasAnchor(const QString& anchor) {
  // The manual is read once, on the first call; if the resource does not open, the text stays
  // empty, no anchor is found and every topic falls back to its section.
  static const QString kManual = [] {
    QFile file(QStringLiteral(":/help/manual.html"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }();
  return kManual.contains(QStringLiteral("<a name=\"%1\">").arg(anchor));
}

}  // namespace

// The compiler's own help of the name: "sqrt: square root (x >= 0; ...)".
QString NameHelp(const QString& name) {
  const KindRow* row = KindOf(name);
  // Only functions and settings get hover help; keywords, variables and read-only values return
  // empty.
  if (!row || (row->kind != kTokenFunction && row->kind != kTokenSetting)) return {};
  const KnownName* known = FindKnownName(name.toStdString());
  if (!known || known->meaning.empty()) return QStringLiteral("%1: %2").arg(name, Tr(row->what));
  auto text = [](std::string_view v) { return QString::fromLatin1(v.data(), qsizetype(v.size())); };
  QString help = QStringLiteral("%1: %2").arg(name, text(known->meaning));
  if (!known->range.empty()) help += QStringLiteral(" (%1)").arg(text(known->range));
  return help;
}

QString NameHelpTopic(const QString& name) {
  const KindRow* row = KindOf(name);
  if (!row) return {};
  const QString anchor = EntryAnchor(name);
  // For sqrt this gives "name-sqrt" when the manual has that anchor, else the section "functions".
  return ManualHasAnchor(anchor) ? anchor : QString::fromLatin1(row->topic);
}

FormulaCompleter::FormulaCompleter(FormulaEditor* editor)
    : QObject(editor), editor_(editor), model_(new QStringListModel(this)) {
  completer_ = new QCompleter(model_, this);
  completer_->setObjectName(QStringLiteral("formulaCompleter"));
  completer_->setWidget(editor);
  completer_->setCompletionMode(QCompleter::PopupCompletion);
  completer_->setCaseSensitivity(Qt::CaseSensitive);
  completer_->setModelSorting(QCompleter::CaseSensitivelySortedModel);
  completer_->setMaxVisibleItems(8);
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
          &FormulaCompleter::Insert);
  editor->installEventFilter(this);
  editor->SetKeyHooks([this](QKeyEvent* key) { return BeforeKey(key); },
                      [this](QKeyEvent* key) { AfterKey(key); });
  editor->SetWordHelp(&NameHelp);
  SetProgramVariables({});
}

void FormulaCompleter::SetProgramVariables(const QStringList& variables) {
  // the name being typed is a variable to the check, but nothing to offer
  QStringList own = variables;
  // While "ab" is being typed the check reports ab as a variable; removing the prefix keeps the
  // list from offering the half-typed word itself.
  if (editor_->hasFocus()) own.removeAll(PrefixAtCursor());
  QStringList names = CompletionNames(own);
  if (names != model_->stringList()) model_->setStringList(names);
}

QString FormulaCompleter::PrefixAtCursor() const {
  QTextCursor cursor = editor_->textCursor();
  const QString line = cursor.block().text();
  int end = cursor.positionInBlock();
  // Walks left over name characters from the cursor: in "z = si|" the prefix is "si", while "3x|"
  // gives nothing because it starts with a digit.
  int start = end;
  while (start > 0 && NameChar(line[start - 1])) --start;
  // a number is no name
  if (start == end || line[start].isDigit()) return {};
  return line.mid(start, end - start);
}

void FormulaCompleter::Insert(const QString& completion) {
  QTextCursor cursor = editor_->textCursor();
  int typed = static_cast<int>(PrefixAtCursor().size());
  // Selects the typed prefix leftwards and replaces it, so "si" with "sin" chosen becomes "sin".
  cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, typed);
  cursor.insertText(completion);
  editor_->setTextCursor(cursor);
}

// F1 on a name belongs to the editor (the manual at that name), not to
// the window's Help command.
bool FormulaCompleter::eventFilter(QObject* watched, QEvent* event) {
  // Accepting the ShortcutOverride makes F1 reach the editor's keyPressEvent instead of firing the
  // window's shortcut; with no topic for the word, F1 is left to the window.
  if (watched != editor_ || event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
  if (NameHelpTopic(NameAtCursor()).isEmpty()) return false;
  event->accept();
  return true;
}

QString FormulaCompleter::NameAtCursor() const {
  const int at = editor_->textCursor().position();
  QString word = editor_->WordAt(at);
  // With the cursor at "sqrt|(", WordAt(at) sees the parenthesis, so the character before is
  // tried.
  if (word.isEmpty() && at > 0) word = editor_->WordAt(at - 1);  // just after the name
  return word;
}

bool FormulaCompleter::BeforeKey(QKeyEvent* key) {
  if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
    QString topic = NameHelpTopic(NameAtCursor());
    if (topic.isEmpty()) return false;
    ShowHelp(editor_->window(), topic);
    return true;
  }
  QAbstractItemView* popup = completer_->popup();
  if (!popup->isVisible()) return false;
  // A row is chosen only after the arrow keys move into the list, since AfterKey clears the
  // current index each time it opens it.
  const bool chosen = popup->currentIndex().isValid();
  switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Backtab:
      popup->hide();
      return true;
    case Qt::Key_Tab:  // the chosen name, else the first
      popup->hide();
      Insert(chosen ? popup->currentIndex().data().toString() : completer_->currentCompletion());
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      popup->hide();
      if (!chosen) return false;  // nothing chosen: a new line
      Insert(popup->currentIndex().data().toString());
      return true;
    default:
      return false;
  }
}

// After a key that typed part of a name, the names that begin with it; any
// other key closes the list.
void FormulaCompleter::AfterKey(QKeyEvent* key) {
  QAbstractItemView* popup = completer_->popup();
  const QString typed = key->text();
  // A key counts as typing a name when its text ends in a name character and neither Ctrl nor Alt
  // is held.
  const bool nameKey = !typed.isEmpty() && NameChar(typed.back()) &&
                       !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  const bool erase = key->key() == Qt::Key_Backspace && popup->isVisible();
  const QString prefix = PrefixAtCursor();
  if ((!nameKey && !erase) || prefix.isEmpty()) {
    popup->hide();
    return;
  }
  completer_->setCompletionPrefix(prefix);
  const int count = completer_->completionCount();
  // Hidden when nothing matches, or when the single match equals what is already typed, since
  // there is nothing left to complete.
  if (count == 0 || (count == 1 && completer_->currentCompletion() == prefix)) {
    popup->hide();
    return;
  }
  popup->setCurrentIndex(QModelIndex());
  QRect place = editor_->cursorRect();
  // Wide enough for the longest entry, the scroll bar and 8 pixels.
  place.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width() + 8);
  completer_->complete(place);
}

}  // namespace qurve
