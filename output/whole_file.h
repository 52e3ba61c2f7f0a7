// Writing a finished file in one piece: all of it or, on any failure,
// nothing (the old file, if any, stays as it was).
#pragma once

#include <QByteArray>
#include <string>

namespace qurve::output {

// Writes `bytes` to `path` through a temporary file in the same folder that
// is renamed over the target only once everything was written and synced; a
// device or a pipe is written in place; "-" writes to standard output
// (io::WriteWholeFile). False with the system's reason.
bool WriteWholeFile(const std::string& path, const QByteArray& bytes, std::string* error);

}  // namespace qurve::output
