// Writing a finished file in one piece: all of it or, on any failure,
// nothing (the old file, if any, stays as it was).
#pragma once

#include <QByteArray>
#include <string>

#include "io/file_io.h"

namespace qurve::output {

// Writes `bytes` to `path` through a temporary file in the same folder that
// is renamed over the target only once everything was written and synced; a
// device or a pipe is written in place; "-" writes to standard output
// (io::WriteWholeFile). False with the system's reason. With
// rules.waitForReader false a pipe that no program reads from is refused at
// once instead of waiting for a reader (the desktop program).
bool WriteWholeFile(const std::string& path, const QByteArray& bytes, std::string* error,
                    const io::WriteRules& rules = {});

// Why a write failed, as the messages say it.
std::string DescribeWriteFailure(const io::IoStatus& status);

}  // namespace qurve::output
