// What outlives a run of the program beside the configuration block: the
// session (the editor's text, its file, the page and the view angles, kept
// at exit and restored at the next start) and the recovery file, which holds
// unsaved text while the program runs so that a crash or a kill loses
// nothing.
#pragma once

#include <QString>

namespace qurve {

struct SessionRecord {
  QString text;           // the editor's text, lines separated by '\n'
  QString path;           // the current file; empty for none
  bool modified = false;  // the text differs from the file (or there is none)
  bool chartShown = false;
  int alpha = 0;
  int beta = 0;
};

// The session under the program's QSettings keys "Session/..." (never inside
// the configuration block). ReadSession is false when none was stored.
void WriteSession(const SessionRecord& session);
bool ReadSession(SessionRecord* session);

// $XDG_STATE_HOME/qurve, or ~/.local/state/qurve.
QString RecoveryFolder();
// This program's recovery file in that folder: recovery.fun, or
// recovery-N.fun while other programs run, each with a slot of its own.
QString RecoveryFilePath();
// Writes text and path as a whole (a temporary file renamed over the old
// one); false when that failed, which leaves any older recovery file.
bool WriteRecoveryFile(const QString& text, const QString& path);
// A recovery file left by a run that did not end normally: this program's
// own, or else one of a program that has ended (never one of a program that
// still runs), which becomes this program's own.
bool ReadRecoveryFile(QString* text, QString* path);
void RemoveRecoveryFile();

}  // namespace qurve
