#include "output/whole_file.h"

#include <cerrno>
#include <string_view>

#include "io/file_io.h"

namespace qurve::output {

std::string DescribeWriteFailure(const io::IoStatus& status) {
  // opening a pipe without a reader for writing, without waiting, fails so
  if (status.error == io::IoError::kSystem && status.systemError == ENXIO && status.atOpen)
    return "it is a pipe that no program reads from";
  return io::Describe(status);
}

// Every picture goes through the one writer of the program's files.
bool WriteWholeFile(const std::string& path, const QByteArray& bytes, std::string* error,
                    const io::WriteRules& rules) {
  io::IoStatus status = io::WriteWholeFile(
      path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), rules);
  if (status.ok()) return true;
  *error = DescribeWriteFailure(status);
  return false;
}

}  // namespace qurve::output
