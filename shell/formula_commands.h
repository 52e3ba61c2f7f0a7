// The commands on the formula: its file (New, Open, Save, Save As, a file
// from outside, an example, Quit) and its text (the Edit menu, Go to Line).
#pragma once

#include <QString>
#include <cstdint>

namespace qurve {

struct CommandContext;

// The remembered file name is kept, so the next dialog offers it again.
void NewFormula(const CommandContext& context);
void LoadCommand(const CommandContext& context);
void SaveCommand(const CommandContext& context);
void SaveAsCommand(const CommandContext& context);
// Closes the window, which asks about unsaved changes first.
void QuitCommand(const CommandContext& context);
// Opens a formula file handed in from outside (command line, drop, recent
// files) after the save question; false when it was not opened.
bool OpenFile(const CommandContext& context, const QString& path);
// Puts an example formula (a resource path such as ":/examples/torus.fun")
// into the editor as a new, untitled text after the save question; false
// when it was not opened.
bool OpenExample(const CommandContext& context, const QString& resourcePath);

// Undo, redo, cut, copy, paste and select all, on the formula, which they
// bring into view first.
void EditCommand(const CommandContext& context, uint32_t command);
void GoToLineCommand(const CommandContext& context);

}  // namespace qurve
