/*
 * Builds the program's shared services once and, on destruction, lets go of the recovery slot's
 * lock.
 */
#include "shell/services.h"

namespace qurve {

ShellServices::ShellServices()
    : dialogs(RealDialogs()), exportDialogs(RealExportDialogs()), pool(ProcessorCount()) {}

// Closing the lock descriptor frees the slot for another running program to take.
ShellServices::~ShellServices() { ReleaseRecoverySlot(&recovery); }

}  // namespace qurve
