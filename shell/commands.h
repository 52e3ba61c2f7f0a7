// The program's commands: one row per command holds everything about it
// (identifier, texts, image, shortcut, where it appears, handler). The main
// window builds one QAction per row, which its menu and its toolbar share.
// A handler reaches only what the command context gives it.
//
// Adding a command is adding a row to kCommandRows (commands.cpp): its place
// in a menu is its place among the rows of that menu (or of the submenu its
// `parent` row opens, which comes first in the table); its place on the
// toolbar is its slot number, and a gap between slot numbers is a separator.
#pragma once

#include <QKeySequence>
#include <cstdint>
#include <span>

#include "shell/command_ids.h"

namespace qurve {

struct CommandContext;

// The menus of the menu bar, in their order; a menu without rows is left out.
enum class MenuId { kNone, kFile, kEdit, kView, kChart, kHelp };
constexpr int kMenuCount = 6;
// The menu's title with its mnemonic, untranslated; null for kNone.
const char* MenuTitle(MenuId menu);

using CommandHandler = void (*)(const CommandContext& context);

enum CommandFlag : unsigned {
  kCheckable = 1,        // stays pressed until triggered again
  kDisabledAtStart = 2,  // enabled later by the window's state
  kSubmenu = 4,          // the row is a submenu the window fills; no handler
  kRunsWhileBusy = 8,    // may run while an evaluation owns the chart
  kChartOnly = 16,       // enabled only while the chart is shown (its keys are the editor's too)
};

struct CommandRow {
  uint32_t id;
  MenuId menu = MenuId::kNone;      // kNone: toolbar only
  uint32_t parent = 0;              // a kSubmenu row's id: the row goes in its menu
  bool separatorBefore = false;     // in its menu
  const char* text = nullptr;       // menu text with its & mnemonic (untranslated)
  const char* tooltip = nullptr;    // toolbar tooltip and status-bar tip (untranslated)
  int image = -1;                   // ToolbarImage number, -1 for none
  const char* themeIcon = nullptr;  // icon theme name, when there is no image
  int toolbarSlot = 0;              // place on the toolbar; 0 for none
  QKeySequence::StandardKey key = QKeySequence::UnknownKey;
  const char* keys = nullptr;  // shortcut text where no standard key fits
  unsigned flags = 0;          // CommandFlag bits
  CommandHandler handler = nullptr;
};

// Every command, in menu order.
std::span<const CommandRow> CommandRows();
// The row of a command; null for an unknown identifier.
const CommandRow* FindCommandRow(uint32_t id);

// Runs a row's handler, unless an evaluation runs and the row is not marked
// kRunsWhileBusy: no command touches the chart while an evaluation owns it,
// whether it comes from a menu, a button or a shortcut. True when it ran.
bool RunRow(const CommandContext& context, const CommandRow& row);
// Runs a command by its identifier; false for an unknown one and as RunRow.
bool RunCommand(const CommandContext& context, uint32_t command);

}  // namespace qurve
