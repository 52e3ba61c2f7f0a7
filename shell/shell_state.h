// What the main window's parts share: the preferences, the chart and the
// evaluation that may own it, the formula's file and which page is shown.
#pragma once

#include "evaluation/pipeline.h"
#include "shell/evaluation_runner.h"
#include "shell/formula_files.h"

namespace qurve {

struct ShellState {
  // The program's configuration and animation settings (not owned: the
  // program keeps them beyond the window, to store them at exit).
  Preferences* preferences = nullptr;
  bool formulaPageShown = true;  // the Formula page is the one shown
  // The editor and the chart side by side: no pages, the chart always shown.
  bool chartBesideFormula = false;
  bool windowInactive = false;  // the main window lost activation (not by minimising)
  // Rebuilds, time steps and re-evaluations run here; while it is busy the
  // chart state belongs to the worker thread.
  EvaluationRunner evaluation;
  bool closeAfterEvaluation = false;  // the window was closed during an evaluation
  // The chart the window shows; while an evaluation runs it belongs to the
  // worker thread.
  Chart chart;
  // The file the editor's text belongs to.
  FormulaFiles files;
  bool printForPaper = true;  // the colours the last print chose (paper's at start)
};

}  // namespace qurve
