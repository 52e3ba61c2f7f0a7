#include "shell/services.h"

namespace qurve {

ShellServices::ShellServices()
    : dialogs(RealDialogs()),
      exportDialogs(RealExportDialogs()),
      runPropertySheet([](PropertySheet* sheet) { return sheet->exec(); }),
      pool(ProcessorCount()) {}

ShellServices::~ShellServices() { ReleaseRecoverySlot(&recovery); }

}  // namespace qurve
