#include "shell/recent_files.h"

#include <QFileInfo>
#include <QSettings>
#include <memory>

#include "config/store/config_store.h"

namespace qurve {

namespace {

const QString kRecentFilesKey = QStringLiteral("RecentFiles");

void StoreRecentFiles(const QStringList& files) {
  std::unique_ptr<QSettings> store = OpenConfigKey();
  store->setValue(kRecentFilesKey, files);
}

}  // namespace

QStringList WithRecentFile(QStringList files, const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  files.removeAll(absolute);
  files.prepend(absolute);
  while (files.size() > kMaxRecentFiles) files.removeLast();
  return files;
}

// A store edited by hand may hold anything: empty entries and repeats are
// dropped, and the list is cut to its length.
QStringList ReadRecentFiles() {
  std::unique_ptr<QSettings> store = OpenConfigKey();
  QStringList files;
  for (const QString& file : store->value(kRecentFilesKey).toStringList()) {
    if (!file.isEmpty() && !files.contains(file) && files.size() < kMaxRecentFiles)
      files.append(file);
  }
  return files;
}

void AddRecentFile(const QString& path) {
  if (!QFileInfo(path).isFile()) return;
  StoreRecentFiles(WithRecentFile(ReadRecentFiles(), path));
}

void ClearRecentFiles() { StoreRecentFiles({}); }

}  // namespace qurve
