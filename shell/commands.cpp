/*
 * Holds the command table and its lookups. kCommandRows lists every row in menu order: CommandRows
 * hands the table out whole, and a row's position among the rows of its menu fixes its place in
 * that menu. kMenuTitles gives each MenuId its title, marked for translation but not translated,
 * and FindCommandRow maps an identifier back to its row. Both arrays are static, so the spans and
 * pointers handed out stay valid for the whole run.
 */
#include "shell/commands.h"

#include <QtGlobal>

#include "shell/main_window.h"

namespace qurve {

namespace {

// Texts are marked for translation in the "Command" context; the window
// translates them when it builds the actions.
#define CMD(text) QT_TRANSLATE_NOOP("Command", text)

// Indexed by the numeric value of MenuId, so the entries must follow the enum's order: kNone at 0
// has no title, kFile at 1 gets "&File", and so on up to kHelp at 5. With fewer initialisers than
// kMenuCount, the remaining titles would be null.
const char* const kMenuTitles[kMenuCount] = {
    nullptr, CMD("&File"), CMD("&Edit"), CMD("&View"), CMD("&Chart"), CMD("&Help"),
};

// The toolbar slots 2..13 keep the classic button order; slots 1, 5, 7 and
// 11 are its separators.
const CommandRow kCommandRows[] = {
    {.id = kCommandNew,
     .menu = MenuId::kFile,
     .text = CMD("&New"),
     .tooltip = CMD("New function"),
     .image = 11,
     .toolbarSlot = 2,
     .key = QKeySequence::New,
     .handler = [](MainWindow& w) { w.NewFormula(); }},
    {.id = kCommandLoad,
     .menu = MenuId::kFile,
     .text = CMD("&Open..."),
     .tooltip = CMD("Load function"),
     .image = 12,
     .toolbarSlot = 3,
     .key = QKeySequence::Open,
     .handler = [](MainWindow& w) { w.LoadCommand(); }},
    {.id = kCommandRecentFiles,
     .menu = MenuId::kFile,
     .text = CMD("Open &Recent"),
     .themeIcon = "document-open-recent",
     .flags = kSubmenu},
    {.id = kCommandExamples, .menu = MenuId::kFile, .text = CMD("E&xamples"), .flags = kSubmenu},
    {.id = kCommandSave,
     .menu = MenuId::kFile,
     .separatorBefore = true,
     .text = CMD("&Save"),
     .tooltip = CMD("Save function"),
     .image = 13,
     .toolbarSlot = 4,
     .key = QKeySequence::Save,
     .handler = [](MainWindow& w) { w.SaveCommand(); }},
    {.id = kCommandSaveAs,
     .menu = MenuId::kFile,
     .text = CMD("Save &As..."),
     .tooltip = CMD("Save function under a new name"),
     .themeIcon = "document-save-as",
     .key = QKeySequence::SaveAs,
     .keys = "Ctrl+Shift+S",
     .handler = [](MainWindow& w) { w.SaveAsCommand(); }},
    {.id = kCommandQuit,
     .menu = MenuId::kFile,
     .separatorBefore = true,
     .text = CMD("&Quit"),
     .tooltip = CMD("Quit Surface Plot"),
     .themeIcon = "application-exit",
     .key = QKeySequence::Quit,
     .keys = "Ctrl+Q",
     .flags = kRunsWhileBusy,
     .handler = [](MainWindow& w) { w.close(); }},

    {.id = kCommandUndo,
     .menu = MenuId::kEdit,
     .text = CMD("&Undo"),
     .themeIcon = "edit-undo",
     .key = QKeySequence::Undo,
     .flags = kDisabledAtStart,
     .handler = [](MainWindow& w) { w.EditCommand(kCommandUndo); }},
    {.id = kCommandRedo,
     .menu = MenuId::kEdit,
     .text = CMD("&Redo"),
     .themeIcon = "edit-redo",
     .key = QKeySequence::Redo,
     .flags = kDisabledAtStart,
     .handler = [](MainWindow& w) { w.EditCommand(kCommandRedo); }},
    {.id = kCommandCut,
     .menu = MenuId::kEdit,
     .separatorBefore = true,
     .text = CMD("Cu&t"),
     .themeIcon = "edit-cut",
     .key = QKeySequence::Cut,
     .flags = kDisabledAtStart,
     .handler = [](MainWindow& w) { w.EditCommand(kCommandCut); }},
    {.id = kCommandCopy,
     .menu = MenuId::kEdit,
     .text = CMD("&Copy"),
     .themeIcon = "edit-copy",
     .key = QKeySequence::Copy,
     .flags = kDisabledAtStart,
     .handler = [](MainWindow& w) { w.EditCommand(kCommandCopy); }},
    {.id = kCommandPaste,
     .menu = MenuId::kEdit,
     .text = CMD("&Paste"),
     .themeIcon = "edit-paste",
     .key = QKeySequence::Paste,
     .handler = [](MainWindow& w) { w.EditCommand(kCommandPaste); }},
    {.id = kCommandSelectAll,
     .menu = MenuId::kEdit,
     .separatorBefore = true,
     .text = CMD("Select &All"),
     .themeIcon = "edit-select-all",
     .key = QKeySequence::SelectAll,
     .handler = [](MainWindow& w) { w.EditCommand(kCommandSelectAll); }},
    {.id = kCommandGoToLine,
     .menu = MenuId::kEdit,
     .text = CMD("&Go to Line..."),
     .themeIcon = "go-jump",
     .keys = "Ctrl+L",
     .handler = [](MainWindow& w) { w.GoToLineCommand(); }},

    {.id = kCommandAnimate,
     .menu = MenuId::kChart,
     .text = CMD("&Animate"),
     .tooltip = CMD("Animate chart"),
     .image = 0,
     .toolbarSlot = 6,
     .keys = "Ctrl+Space",
     .flags = kCheckable | kDisabledAtStart,
     .handler = [](MainWindow& w) { w.AnimateCommand(); }},
    {.id = kCommandRebuild,
     .menu = MenuId::kChart,
     .text = CMD("&Draw Formula"),
     .tooltip = CMD("Draw the chart of the formula"),
     .themeIcon = "view-refresh",
     .key = QKeySequence::Refresh,
     .handler = [](MainWindow& w) { w.RebuildCommand(); }},
    {.id = kCommandBridge,
     .menu = MenuId::kChart,
     .separatorBefore = true,
     .text = CMD("&Bridge"),
     .tooltip = CMD("Bridge"),
     .image = 1,
     .toolbarSlot = 8,
     .keys = "Ctrl+1",
     .handler = [](MainWindow& w) { w.BridgeCommand(); }},
    {.id = kCommandSine3D,
     .menu = MenuId::kChart,
     .text = CMD("&Sine 3D"),
     .tooltip = CMD("Sine 3D"),
     .image = 2,
     .toolbarSlot = 9,
     .keys = "Ctrl+2",
     .handler = [](MainWindow& w) { w.Sine3DCommand(); }},
    {.id = kCommandArcusTangent,
     .menu = MenuId::kChart,
     .text = CMD("Arcus &Tangent"),
     .tooltip = CMD("Arcus Tangent"),
     .image = 3,
     .toolbarSlot = 10,
     .keys = "Ctrl+3",
     .handler = [](MainWindow& w) { w.ArcusTangentCommand(); }},
    {.id = kCommandProperties,
     .menu = MenuId::kChart,
     .separatorBefore = true,
     .text = CMD("&Properties..."),
     .tooltip = CMD("Properties"),
     .image = 15,
     .toolbarSlot = 12,
     .key = QKeySequence::Preferences,
     .keys = "Ctrl+,",
     .handler = [](MainWindow& w) { w.PropertiesCommand(); }},

    {.id = kCommandHelp,
     .menu = MenuId::kHelp,
     .text = CMD("Surface Plot &Manual"),
     .tooltip = CMD("Help"),
     .image = 4,
     .toolbarSlot = 13,
     .key = QKeySequence::HelpContents,
     .flags = kRunsWhileBusy,
     .handler = [](MainWindow& w) { w.HelpCommand(); }},
    {.id = kCommandAbout,
     .menu = MenuId::kHelp,
     .text = CMD("&About Surface Plot"),
     .themeIcon = "help-about",
     .handler = [](MainWindow& w) { w.AboutCommand(); }},
};

#undef CMD

}  // namespace

// There is no range check: the cast value is the index itself, so only the six MenuId enumerators
// are valid arguments. For example, MenuId::kChart has the value 4 and yields "&Chart", marked for
// the translation tools by QT_TRANSLATE_NOOP but still untranslated.
const char* MenuTitle(MenuId menu) { return kMenuTitles[static_cast<int>(menu)]; }

// The span takes its length from the array's type, so a row added to kCommandRows appears here
// with no count to update.
std::span<const CommandRow> CommandRows() { return kCommandRows; }

// This is a linear search over the 22 rows in table order, and it returns a pointer into the
// static table. Submenu rows such as kCommandRecentFiles are found too, even though their handler
// is null.
const CommandRow* FindCommandRow(uint32_t id) {
  for (const CommandRow& row : kCommandRows) {
    // The first row with the identifier wins, so a row later in the table with the same id could
    // never be found.
    if (row.id == id) return &row;
  }
  // Identifiers that have an enumerator but no row end here, for example kCommandZoomIn or
  // kCommandPrint. Numbers outside CommandId end here as well.
  return nullptr;
}

}  // namespace qurve
