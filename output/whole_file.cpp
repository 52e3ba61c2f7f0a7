#include "output/whole_file.h"

#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qurve::output {

bool WriteWholeFile(const std::string& path, const QByteArray& bytes, std::string* error) {
  if (path == "-") {
    size_t n = static_cast<size_t>(bytes.size());
    if (std::fwrite(bytes.constData(), 1, n, stdout) == n && std::fflush(stdout) == 0) return true;
    *error = std::strerror(errno);
    return false;
  }
  QSaveFile file(QString::fromLocal8Bit(path.c_str()));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    *error = file.errorString().toLocal8Bit().toStdString();
    return false;
  }
  return true;
}

}  // namespace qurve::output
