// What outlives a run of the program beside the configuration block: the
// session (the editor's text, its file, the page and the view angles, kept
// at exit and restored at the next start) and the recovery file, which holds
// unsaved text while the program runs so that a crash or a kill loses
// nothing.
#pragma once

#include <QString>

#include "shell/recovery_file.h"

class QTimer;

namespace qurve {

struct CommandContext;

struct SessionRecord {
  QString text;           // the editor's text, lines separated by '\n'
  QString path;           // the current file; empty for none
  bool modified = false;  // the text differs from the file (or there is none)
  bool chartShown = false;
  int alpha = 0;
  int beta = 0;
};

// The session under the program's QSettings keys "Session/..." (never inside
// the configuration block). A text over the limit is not written (nor is the
// rest of the session); ReadSession finds none when none was stored, and
// refuses a text over the limit.
void WriteSession(const SessionRecord& session);
KeptText ReadSession(SessionRecord* session);

// The window's side, over its command context. Unsaved text goes to the
// recovery file a few seconds after the last change; a save removes it.
// Returns the timer that does it (the window owns it); the program does
// this, a window in a test need not.
QTimer* EnableSessionAndRecovery(const CommandContext& context);
// Writes or removes the recovery file now, as the editor's state asks.
void UpdateRecoveryFile(const CommandContext& context);
// Puts back the text, file, page and view of the last session; a text over
// the limit is refused with a message.
void RestoreSession(const CommandContext& context);
// After a run that did not end normally, offers its unsaved text back.
// True when it was restored. A text over the limit is refused with a message
// naming the file, which is left where it is.
bool OfferRecovery(const CommandContext& context);
// At a clean close: keeps the session and removes the recovery file. Text
// still unsaved then was declined at the close's question and is not kept:
// the session holds the file as saved (an empty editor without one).
void EndSession(const CommandContext& context, QTimer* recoveryTimer);

}  // namespace qurve
