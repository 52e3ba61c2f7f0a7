// Loading and saving formula programs, and the question before unsaved
// changes would be lost.
#pragma once

#include <QString>
#include <functional>

#include "shell/formula_text.h"

class QPlainTextEdit;
class QWidget;

namespace qurve {

struct ShellDialogs;

// Larger files are refused, naming the file and the reason: no formula comes
// near it, and the editor would take minutes and gigabytes to show such a
// text. Files holding a NUL byte are refused the same way.
constexpr qint64 kMaxFormulaFileSize = 4 * 1024 * 1024;

struct FormulaFiles {
  QString filePath;   // chosen in the last open or save dialog; offered by the next; never cleared
  QString fileTitle;  // its name without directory and last extension, for the title
  // The file the editor's text was last loaded from or saved to, whose name
  // the title shows; empty when the title shows none. Save writes here.
  QString currentPath;
  TextEncoding encoding = TextEncoding::kUtf8;  // of the text in the editor
};

// What the file commands work on.
struct FormulaDocument {
  QWidget* owner;  // owns every dialog and message box
  const ShellDialogs* dialogs;
  QPlainTextEdit* editor;
  FormulaFiles* files;
  std::function<void(bool withFile)> setTitle;
};

// The editor's text exactly as typed, lines separated by '\n' (unlike
// toPlainText, no-break spaces stay what they are).
QString EditorText(const QPlainTextEdit* editor);

// Asks for a file and loads it into the editor. A name that does not exist
// yet is created as an empty file. Only regular text files of at most
// kMaxFormulaFileSize bytes load. The editor keeps its text on any error; a
// file refused as not text also leaves the path and the title as they were.
// True when a file was loaded.
bool LoadFormula(const FormulaDocument& document);
// Loads the file at `path` without asking (command line, drop, recent files).
bool LoadFormulaFrom(const FormulaDocument& document, const QString& path);
// Writes the editor's text to the current file, or asks for one when there
// is none (as SaveFormulaAs). True once the text is saved.
bool SaveFormula(const FormulaDocument& document);
// Asks for a file and writes the editor's text to it with CR LF line ends,
// in the encoding the text was loaded in. The old file is replaced only
// once the new contents are completely written (a device is written in
// place). True once the text is saved.
bool SaveFormulaAs(const FormulaDocument& document);
// If the editor holds unsaved changes, asks whether to save them first:
// Yes saves, No goes on without saving, Cancel (and Escape) goes back.
// Returns whether the caller may go on and discard the text: false after
// Cancel, a cancelled save dialog or a failed save, which leave the text
// as it was and still modified.
bool OfferSave(const FormulaDocument& document);

}  // namespace qurve
