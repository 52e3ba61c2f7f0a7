// Files in and out, one mechanism for every one of them.
//
// Writing: WriteWholeFile leaves either the complete new contents or the old
// file untouched. A regular file (or a new name) is written to a temporary
// file beside it, each write checked, synced to disk, then renamed over the
// old one, whose permissions it keeps; an existing file the user may not
// write is refused as a plain write would refuse it. A path that exists and
// is not a regular file (a device, a pipe) is opened and written in place: it
// is never replaced. "-" is standard output.
//
// Reading: ReadInputFile reads a regular file of at most InputRules::maxBytes
// bytes. Pipes, devices and "-" (standard input) only when the caller allows
// them, and then also no more than the limit. A file holding a NUL byte is not
// text and is refused. Opening never blocks on a pipe that nobody writes to
// unless the caller asked for pipes.
//
// Plain POSIX; no exceptions: every outcome is an IoStatus.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qurve::io {

// No formula comes near it; the editor would take minutes to show more.
inline constexpr size_t kMaxInputSize = 4 * 1024 * 1024;

enum class IoError {
  kNone,
  kSystem,      // the system refused; systemError holds errno
  kNotRegular,  // not a regular file, and the caller asked for one
  kTooLarge,    // over the size limit
  kNotText,     // holds a NUL byte
  kNoMemory,    // the contents do not fit in memory
  kTimedOut,    // a pipe or device sent nothing more within the time allowed
};

struct IoStatus {
  IoError error = IoError::kNone;
  int systemError = 0;  // errno, with kSystem
  bool atOpen = false;  // the file could not be opened or created: nothing was read or written

  bool ok() const { return error == IoError::kNone; }
};

// Why an operation failed, as one phrase without the file name: the
// system's own text for kSystem ("No space left on device").
std::string Describe(const IoStatus& status);

// The system call that writes: ::write, or a stand-in that makes the system
// fail at a chosen byte (tests).
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);

struct WriteRules {
  // An existing pipe with no reader: wait for one (the command line, like a
  // shell redirection), or fail at once with ENXIO (an interactive program).
  bool waitForReader = true;
  WriteFunction write = nullptr;  // nullptr: ::write
};

IoStatus WriteWholeFile(const std::string& path, std::string_view bytes,
                        const WriteRules& rules = {});

// Files that belong together (the numbered frames of an animation): all of
// them or none. Every regular file is written to its temporary first; only
// when all are complete and synced, and the devices and pipes among them
// written in place, are the temporaries renamed over their targets. A
// failure anywhere leaves every old file as it was and no temporary behind;
// *failed (when given) is the index of the file that failed.
struct FileToWrite {
  std::string path;
  std::string_view bytes;
};
IoStatus WriteFileSet(const std::vector<FileToWrite>& files, const WriteRules& rules = {},
                      size_t* failed = nullptr);

struct InputRules {
  bool allowStreams = false;   // pipes, character devices and "-" for standard input
  bool createMissing = false;  // a name that does not exist becomes an empty file
  size_t maxBytes = kMaxInputSize;
  // With a limit, waiting for a pipe's writer or for the next bytes ends
  // after this many milliseconds in all (kTimedOut); below zero, no limit.
  int timeoutMs = -1;
};

IoStatus ReadInputFile(const std::string& path, const InputRules& rules, std::string* bytes);

}  // namespace qurve::io
