// The files opened or saved most recently, for File > Open Recent. They are
// kept in the settings store under "RecentFiles", beside the configuration
// block and never inside it.
#pragma once

#include <QString>
#include <QStringList>

namespace qurve {

constexpr int kMaxRecentFiles = 10;

// `files` with `path` moved (or put) in front: each file once, by its
// absolute path, at most kMaxRecentFiles of them.
QStringList WithRecentFile(QStringList files, const QString& path);

// The stored list, most recent first.
QStringList ReadRecentFiles();
// Puts a file just opened or saved in front of the stored list. Only regular
// files are remembered (not devices or pipes written in place).
void AddRecentFile(const QString& path);
void ClearRecentFiles();

}  // namespace qurve
