// The commands' identifiers, apart from the table that holds everything
// else about them (commands.h), so that a handler can name another command
// (to check its action or to quote its key) without reaching the table.
#pragma once

#include <cstdint>

namespace qurve {

// Fixed identifiers of the toolbar's original commands (102..110); commands
// added beside them take numbers from 200 on.
enum CommandId : uint32_t {
  kCommandNew = 102,
  kCommandLoad = 103,
  kCommandSave = 104,
  kCommandAnimate = 105,
  kCommandBridge = 106,
  kCommandSine3D = 107,
  kCommandArcusTangent = 108,
  kCommandProperties = 109,
  kCommandHelp = 110,

  kCommandSaveAs = 200,
  kCommandQuit,
  kCommandUndo,
  kCommandRedo,
  kCommandCut,
  kCommandCopy,
  kCommandPaste,
  kCommandSelectAll,
  kCommandGoToLine,
  kCommandRebuild,
  kCommandAbout,
  kCommandRecentFiles,  // submenus the main window fills when they open
  kCommandExamples,
  kCommandStyleWireNet,  // the View menu
  kCommandStyleHiddenLines,
  kCommandStyleShaded,
  kCommandMapPerceptual,
  kCommandMapDiverging,
  kCommandMapConfigured,
  kCommandWireOnTop,
  kCommandColourBar,
  kCommandAxisValues,
  kCommandLeaveOutUndefined,
  kCommandFitToWindow,
  kCommandFitAutomatically,
  kCommandZoomIn,
  kCommandZoomOut,
  kCommandResetView,
  kCommandProportions,  // the View menu's submenu of the two proportions
  kCommandProportionsTrue,
  kCommandProportionsBox,
  kCommandBoxHeight,
  kCommandChartBesideFormula,
  kCommandExportPicture = 300,
  kCommandExportAnimation,
  kCommandPrint,
  kCommandCopyChart,
  kCommandExportModel,
};

}  // namespace qurve
