// What the program owns once and hands down to its windows: the modal
// questions (replaceable, so that tests answer them without a modal loop),
// what the Properties sheet remembers between runs, the recovery slot and
// the evaluation threads. Nothing of this is global: a test makes its own.
#pragma once

#include <functional>

#include "evaluation/worker_pool.h"
#include "shell/dialogs.h"
#include "shell/export_dialogs.h"
#include "shell/properties_pages.h"
#include "shell/recovery_file.h"

namespace qurve {

class PropertySheet;

struct ShellServices {
  // The real dialogs and a pool of one thread per processor.
  ShellServices();
  ~ShellServices();
  ShellServices(const ShellServices&) = delete;
  ShellServices& operator=(const ShellServices&) = delete;

  ShellDialogs dialogs;
  ExportDialogs exportDialogs;
  // Runs the Properties sheet and returns its result (QDialog::Accepted or
  // Rejected); empty: the sheet runs modally (exec).
  std::function<int(PropertySheet* sheet)> runPropertySheet;
  SheetMemory sheetMemory;
  RecoverySlot recovery;
  WorkerPool pool;
};

}  // namespace qurve
