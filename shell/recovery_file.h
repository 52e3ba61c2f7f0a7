// The recovery file, which holds unsaved text while the program runs so
// that a crash or a kill loses nothing: one slot per running program in the
// recovery folder, the file written whole, read back within the limit of
// formula files, and removed only when it is a regular file.
#pragma once

#include <QString>

namespace qurve {

// What a look for saved text found. Saved text obeys the size limit of
// formula files (kMaxFormulaFileSize, as UTF-8): what is over it is neither
// written nor taken back, never cut.
enum class KeptText { kNone, kFound, kTooLarge };

// Saved text, as UTF-8, is at most kMaxFormulaFileSize bytes long.
bool FitsSavedTextLimit(const QString& text);

// Every running program has a slot of its own in the recovery folder: a
// lock file it holds while it runs and its recovery file beside it. The
// slot is taken at first use and kept until it is released (again when the
// folder changes).
struct RecoverySlot {
  QString folder;
  int number = 0;
  int lock = -1;  // descriptor holding the slot's lock; -1 for none
};
// Lets go of the slot's lock.
void ReleaseRecoverySlot(RecoverySlot* slot);

// $XDG_STATE_HOME/qurve, or ~/.local/state/qurve.
QString RecoveryFolder();
// The program's recovery file in that folder: recovery.fun, or
// recovery-N.fun while other programs run, each with a slot of its own.
QString RecoveryFilePath(RecoverySlot* slot);
// Writes text and path as a whole (a temporary file renamed over the old
// one); false when that failed or the text is over the limit, which leaves
// any older recovery file.
bool WriteRecoveryFile(RecoverySlot* slot, const QString& text, const QString& path);
// A recovery file left by a run that did not end normally: this program's
// own, or else one of a program that has ended (never one of a program that
// still runs), which becomes this program's own. Only a regular file is
// read, opened without waiting (a pipe in its place is not), and only up to
// the limit: a larger one is kTooLarge, its text not read.
KeptText ReadRecoveryFile(RecoverySlot* slot, QString* text, QString* path);
// Removes the recovery file; anything but a regular file in its place stays.
void RemoveRecoveryFile(RecoverySlot* slot);

}  // namespace qurve
