/*
 * Carries out the formula commands on the editor and the shell state reached through
 * CommandContext. Each command that replaces the text asks OfferSave first and stops when it
 * returns false, so the question comes before any change. StartUntitled then resets path, text,
 * modified flags and encoding together. Edit commands go through a table of QPlainTextEdit slots,
 * and Go to Line asks through the services' dialogs before moving the cursor.
 */
#include "shell/formula_commands.h"

#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>
#include <QTextBlock>

#include "shell/command_context.h"
#include "shell/command_ids.h"
#include "shell/dialogs.h"
#include "shell/formula_editor.h"
#include "shell/formula_files.h"
#include "shell/services.h"
#include "shell/shell_state.h"

namespace qurve {

namespace {

// The editor starts afresh as an untitled UTF-8 text on the Formula page.
void StartUntitled(const CommandContext& context, const QString& text) {
  SetTitle(context, false);
  context.shell->files.currentPath.clear();
  if (text.isEmpty()) {
    context.editor->clear();
  } else {
    context.editor->setPlainText(text);
  }
  // Both the document's flag and the window's marker are cleared, so the new text counts as
  // unchanged until the next edit.
  context.editor->document()->setModified(false);
  context.window->setWindowModified(false);  // as after a restored session
  // Whatever encoding the previous file had, an untitled text is UTF-8.
  context.shell->files.encoding = TextEncoding::kUtf8;
  ShowPage(context, true);
}

QString Tr(const char* text) { return QCoreApplication::translate("qurve::MainWindow", text); }

}  // namespace

void NewFormula(const CommandContext& context) {
  if (!OfferSave(Document(context))) return;
  StartUntitled(context, QString());
}

void LoadCommand(const CommandContext& context) {
  if (!OfferSave(Document(context))) return;
  ShowPage(context, true);
  LoadFormula(Document(context));
}

void SaveCommand(const CommandContext& context) { SaveFormula(Document(context)); }
void SaveAsCommand(const CommandContext& context) { SaveFormulaAs(Document(context)); }
void QuitCommand(const CommandContext& context) { context.window->close(); }

bool OpenFile(const CommandContext& context, const QString& path) {
  if (!OfferSave(Document(context))) return false;
  ShowPage(context, true);
  return LoadFormulaFrom(Document(context), path);
}

// An example comes in as a new, untitled formula: saving it asks for a name.
bool OpenExample(const CommandContext& context, const QString& resourcePath) {
  // The resource is read before the save question, so an example that cannot be opened returns
  // false without asking; CRLF endings become plain LF.
  QFile file(resourcePath);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QString text = QString::fromUtf8(file.readAll());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (!OfferSave(Document(context))) return false;
  StartUntitled(context, text);
  return true;
}

void EditCommand(const CommandContext& context, uint32_t command) {
  struct EditRow {
    uint32_t command;
    void (QPlainTextEdit::*edit)();
  };
  // An id not in the table still shows the page and focuses the editor but edits nothing.
  static constexpr EditRow kEdits[] = {
      {kCommandUndo, &QPlainTextEdit::undo},   {kCommandRedo, &QPlainTextEdit::redo},
      {kCommandCut, &QPlainTextEdit::cut},     {kCommandCopy, &QPlainTextEdit::copy},
      {kCommandPaste, &QPlainTextEdit::paste}, {kCommandSelectAll, &QPlainTextEdit::selectAll},
  };
  ShowPage(context, true);
  context.editor->setFocus();
  for (const EditRow& row : kEdits) {
    if (row.command == command) (context.editor->*row.edit)();
  }
}

void GoToLineCommand(const CommandContext& context) {
  FormulaEditor* editor = context.editor;
  int lines = editor->document()->blockCount();
  // blockNumber counts from 0, so a cursor on the third line offers 3 as the starting value.
  int current = editor->textCursor().blockNumber() + 1;
  int line = 0;
  if (!AskInteger(context.services->dialogs, context.window, Tr("Go to Line"),
                  Tr("Line (1 - %1):").arg(lines), current, 1, lines, &line))
    return;
  ShowPage(context, true);
  // Back to a 0-based block; the cursor lands at the start of that line.
  QTextCursor cursor(editor->document()->findBlockByNumber(line - 1));
  editor->setTextCursor(cursor);
  editor->centerCursor();
  editor->setFocus();
}

}  // namespace qurve
