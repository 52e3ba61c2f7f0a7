// What the program owns once and hands down to its windows: the modal
// questions (replaceable, so that tests answer them without a modal loop),
// what the Properties sheet remembers between runs, the recovery slot and
// the evaluation threads. Nothing of this is global: a test makes its own.
#pragma once

#include <functional>

#include "evaluation/worker_pool.h"
#include "shell/chart_export.h"
#include "shell/dialogs.h"
#include "shell/properties.h"
#include "shell/session.h"

namespace qurve {

struct ShellServices {
  // The real dialogs and a pool of one thread per processor.
  ShellServices();
  ~ShellServices();
  ShellServices(const ShellServices&) = delete;
  ShellServices& operator=(const ShellServices&) = delete;

  ShellDialogs dialogs;
  ExportDialogs exportDialogs;
  // Runs the Properties sheet modally and returns its result
  // (QDialog::Accepted or Rejected).
  std::function<int(PropertySheet* sheet)> runPropertySheet;
  SheetMemory sheetMemory;
  RecoverySlot recovery;
  WorkerPool pool;
};

}  // namespace qurve
