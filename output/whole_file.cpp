#include "output/whole_file.h"

#include <string_view>

#include "io/file_io.h"

namespace qurve::output {

// Every picture goes through the one writer of the program's files.
bool WriteWholeFile(const std::string& path, const QByteArray& bytes, std::string* error) {
  io::IoStatus status = io::WriteWholeFile(
      path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (!status.ok()) *error = io::Describe(status);
  return status.ok();
}

}  // namespace qurve::output
