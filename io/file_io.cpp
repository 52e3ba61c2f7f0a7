#include "io/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace qurve::io {

namespace {

IoStatus SystemError(int error) { return {IoError::kSystem, error}; }

IoStatus OpenError(int error) { return {IoError::kSystem, error, true}; }

IoStatus Ok() { return {}; }

// A pipe whose reader has gone must not end the program with SIGPIPE: the
// signal is held while we write and a SIGPIPE we caused is taken back, so
// the write reports EPIPE ("Broken pipe") like any other failure.
class QuietPipe {
 public:
  QuietPipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~QuietPipe() {
    if (!wasPending_) {
      timespec zero{};
      while (sigtimedwait(&pipe_, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  QuietPipe(const QuietPipe&) = delete;
  QuietPipe& operator=(const QuietPipe&) = delete;

 private:
  sigset_t pipe_, old_;
  bool wasPending_ = false;
};

// Every byte, or the reason why not. A write that makes no progress without
// an error is a full device.
IoStatus WriteAll(int fd, std::string_view bytes, const WriteRules& rules) {
  QuietPipe quiet;
  WriteFunction write = rules.write ? rules.write : &::write;
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemError(errno);
    if (n == 0) return SystemError(ENOSPC);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

IoStatus CloseChecked(int fd) {
  // After close() fails with EINTR the descriptor is gone on Linux; the
  // data was synced before, so that is no error.
  if (::close(fd) != 0 && errno != EINTR) return SystemError(errno);
  return Ok();
}

bool ClearNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Devices, pipes and sockets are written where they are; a rename would put
// a regular file in their place.
IoStatus OpenInPlace(const std::string& path, const WriteRules& rules, int* fd) {
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (rules.waitForReader ? 0 : O_NONBLOCK);
  do *fd = ::open(path.c_str(), flags);
  while (*fd < 0 && errno == EINTR);
  if (*fd < 0) return OpenError(errno);
  if (!ClearNonBlocking(*fd)) {
    int error = errno;
    ::close(*fd);
    *fd = -1;
    return SystemError(error);
  }
  return Ok();
}

IoStatus WriteOpened(int fd, std::string_view bytes, const WriteRules& rules) {
  IoStatus status = WriteAll(fd, bytes, rules);
  IoStatus closed = CloseChecked(fd);
  return status.ok() ? closed : status;
}

IoStatus WriteInPlace(const std::string& path, std::string_view bytes, const WriteRules& rules) {
  int fd = -1;
  IoStatus opened = OpenInPlace(path, rules, &fd);
  return opened.ok() ? WriteOpened(fd, bytes, rules) : opened;
}

// A symbolic link keeps pointing where it did: the file it names is the one
// replaced. A dangling link is replaced itself.
std::string ResolveTarget(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string target(real);
  ::free(real);
  return target;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A new hidden name beside `target`, made by `make` (which fails with
// EEXIST while the name is taken).
template <typename Make>
int MakeHiddenName(const std::string& target, std::string* name, Make make) {
  std::string folder = FolderOf(target);
  size_t slash = target.find_last_of('/');
  std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned tag = static_cast<unsigned>(now.tv_nsec) ^
                   (static_cast<unsigned>(attempt) * 2654435761u) ^
                   (static_cast<unsigned>(::getpid()) << 8);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", tag);
    *name = folder + "/." + base + suffix;
    int result = make(*name);
    if (result >= 0 || errno != EEXIST) return result;
  }
  errno = EEXIST;
  return -1;
}

// A new, hidden file beside `target`; its permissions follow the umask as
// for any new file.
int CreateTemporary(const std::string& target, std::string* name) {
  return MakeHiddenName(target, name, [](const std::string& candidate) {
    return ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  });
}

// A second, hidden name for the file `target`, so that it can be put back
// after it was renamed over. False where the file system has no such names.
bool LinkBackup(const std::string& target, std::string* name) {
  bool linked = MakeHiddenName(target, name, [&](const std::string& candidate) {
                  return ::link(target.c_str(), candidate.c_str());
                }) == 0;
  if (!linked) name->clear();
  return linked;
}

void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // some file systems cannot sync a folder; the rename stands
  ::close(fd);
}

// The old file keeps its permissions (and, for root, its owner).
void CopyOwnership(int fd, const struct stat& old) {
  ::fchmod(fd, old.st_mode & 07777);
  if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // The new file simply belongs to root.
  }
}

// A file the user may not write is not replaced either, though the folder
// would allow the rename: the rename must not do what a plain write could
// not. (The effective ids decide, as they do for open().)
IoStatus CheckWritable(const std::string& target) {
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return OpenError(errno);
  return Ok();
}

// The new contents complete and synced in a temporary file beside `target`,
// ready to be renamed over it; on failure nothing is left behind.
IoStatus WriteTemporary(const std::string& target, const struct stat* old, std::string_view bytes,
                        const WriteRules& rules, std::string* temporary) {
  if (old) {
    if (IoStatus writable = CheckWritable(target); !writable.ok()) return writable;
  }
  int fd = CreateTemporary(target, temporary);
  if (fd < 0) {
    temporary->clear();
    return OpenError(errno);
  }
  if (old) CopyOwnership(fd, *old);
  IoStatus status = WriteAll(fd, bytes, rules);
  if (status.ok() && ::fsync(fd) != 0) status = SystemError(errno);
  IoStatus closed = CloseChecked(fd);
  if (status.ok()) status = closed;
  if (!status.ok()) {
    ::unlink(temporary->c_str());
    temporary->clear();
  }
  return status;
}

IoStatus WriteReplacing(const std::string& target, const struct stat* old, std::string_view bytes,
                        const WriteRules& rules) {
  std::string temporary;
  IoStatus status = WriteTemporary(target, old, bytes, rules, &temporary);
  if (!status.ok()) return status;
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    status = SystemError(errno);
    ::unlink(temporary.c_str());
    return status;
  }
  SyncFolder(FolderOf(target));
  return Ok();
}

// Waits until fd has bytes (or its end) to read, at most until the deadline.
bool ReadyBefore(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wait{fd, POLLIN, 0};
    int n = ::poll(&wait, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (n > 0 || (n < 0 && errno != EINTR)) return true;  // a failing read says why
    if (n == 0) return false;
  }
}

// Reads to the end, or until the limit is passed or a NUL byte shows.
IoStatus ReadBounded(int fd, size_t expected, const InputRules& rules, std::string* out) {
  const size_t limit = rules.maxBytes;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(rules.timeoutMs, 0));
  std::string bytes;
  try {
    bytes.reserve(expected < limit ? expected + 1 : limit + 1);
    // on the heap: the program must run with a small stack too
    constexpr size_t kChunk = 65536;
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    for (;;) {
      if (rules.timeoutMs >= 0 && !ReadyBefore(fd, deadline)) return {IoError::kTimedOut, 0};
      ssize_t n = ::read(fd, chunk.get(), kChunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return SystemError(errno);
      if (n == 0) break;
      if (std::memchr(chunk.get(), '\0', static_cast<size_t>(n))) return {IoError::kNotText, 0};
      if (bytes.size() + static_cast<size_t>(n) > limit) return {IoError::kTooLarge, 0};
      bytes.append(chunk.get(), static_cast<size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    return {IoError::kNoMemory, 0};
  }
  out->swap(bytes);
  return Ok();
}

IoStatus ReadOpened(const InputRules& rules, int fd, std::string* out) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return OpenError(errno);
  if (S_ISDIR(info.st_mode)) return OpenError(EISDIR);
  size_t expected = 0;
  if (S_ISREG(info.st_mode)) {
    if (static_cast<unsigned long long>(info.st_size) > rules.maxBytes)
      return {IoError::kTooLarge, 0};
    expected = static_cast<size_t>(info.st_size);
  } else if (!rules.allowStreams) {
    return {IoError::kNotRegular, 0, true};
  }
  if (!ClearNonBlocking(fd)) return SystemError(errno);
  return ReadBounded(fd, expected, rules, out);
}

}  // namespace

std::string Describe(const IoStatus& status) {
  switch (status.error) {
    case IoError::kNone:
      return "no error";
    case IoError::kSystem:
      return std::strerror(status.systemError);
    case IoError::kNotRegular:
      return "not a regular file";
    case IoError::kTooLarge:
      return "larger than 4 MiB, too large for a formula file";
    case IoError::kNotText:
      return "not a text file (it holds NUL bytes)";
    case IoError::kNoMemory:
      return "Not enough memory";
    case IoError::kTimedOut:
      return "nothing to read within the time allowed";
  }
  return "unknown error";
}

IoStatus WriteWholeFile(const std::string& path, std::string_view bytes, const WriteRules& rules) {
  if (path == "-") return WriteAll(STDOUT_FILENO, bytes, rules);
  if (path.empty()) return OpenError(ENOENT);
  std::string target = ResolveTarget(path);
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) {
    if (errno != ENOENT) return OpenError(errno);
    return WriteReplacing(target, nullptr, bytes, rules);
  }
  if (!S_ISREG(old.st_mode)) return WriteInPlace(target, bytes, rules);
  return WriteReplacing(target, &old, bytes, rules);
}

namespace {

// A member of a file set on its way out: new contents waiting in a
// temporary file to be renamed over the target, or a node opened to be
// written in place.
struct PendingFile {
  std::string target;
  std::string temporary;  // regular files, until renamed
  std::string backup;     // the old file's second name while the set is renamed
  bool existed = false;   // the target was a file before
  bool renamed = false;
  int fd = -1;  // a node written in place
};

IoStatus Prepare(const FileToWrite& file, const WriteRules& rules, PendingFile* p) {
  if (file.path == "-") {
    p->fd = ::dup(STDOUT_FILENO);
    return p->fd < 0 ? OpenError(errno) : Ok();
  }
  if (file.path.empty()) return OpenError(ENOENT);
  p->target = ResolveTarget(file.path);
  struct stat old {};
  if (::stat(p->target.c_str(), &old) != 0) {
    if (errno != ENOENT) return OpenError(errno);
    return WriteTemporary(p->target, nullptr, file.bytes, rules, &p->temporary);
  }
  if (!S_ISREG(old.st_mode)) return OpenInPlace(p->target, rules, &p->fd);
  p->existed = true;
  return WriteTemporary(p->target, &old, file.bytes, rules, &p->temporary);
}

// Takes back what was done: the renamed files give way to the old ones
// again (a new name goes), the temporaries and spare names go.
void RollBack(std::vector<PendingFile>* set) {
  for (PendingFile& p : *set) {
    if (p.fd >= 0) ::close(p.fd);
    if (!p.temporary.empty()) ::unlink(p.temporary.c_str());
    if (p.renamed && !p.existed) ::unlink(p.target.c_str());
    if (p.renamed && !p.backup.empty() && ::rename(p.backup.c_str(), p.target.c_str()) == 0)
      p.backup.clear();
    if (!p.backup.empty()) ::unlink(p.backup.c_str());
  }
}

// Every temporary over its target. The old files keep a second name until
// all are in place, so that a rename failing half-way can be undone.
IoStatus RenameAll(std::vector<PendingFile>* set, size_t* failed) {
  for (size_t k = 0; k < set->size(); ++k) {
    PendingFile& p = (*set)[k];
    if (p.temporary.empty()) continue;
    if (p.existed) LinkBackup(p.target, &p.backup);
    if (::rename(p.temporary.c_str(), p.target.c_str()) != 0) {
      IoStatus status = SystemError(errno);
      *failed = k;
      RollBack(set);
      return status;
    }
    p.temporary.clear();
    p.renamed = true;
  }
  for (PendingFile& p : *set) {
    if (!p.backup.empty()) ::unlink(p.backup.c_str());
    if (p.renamed) SyncFolder(FolderOf(p.target));
  }
  return Ok();
}

}  // namespace

IoStatus WriteFileSet(const std::vector<FileToWrite>& files, const WriteRules& rules,
                      size_t* failed) {
  size_t ignored = 0;
  if (!failed) failed = &ignored;
  std::vector<PendingFile> set(files.size());
  for (size_t k = 0; k < files.size(); ++k) {
    IoStatus status = Prepare(files[k], rules, &set[k]);
    if (!status.ok()) {
      *failed = k;
      RollBack(&set);
      return status;
    }
  }
  // Nodes cannot be taken back: they are written once every file is ready.
  for (size_t k = 0; k < files.size(); ++k) {
    PendingFile& p = set[k];
    if (p.fd < 0) continue;
    IoStatus status = WriteOpened(p.fd, files[k].bytes, rules);
    p.fd = -1;
    if (!status.ok()) {
      *failed = k;
      RollBack(&set);
      return status;
    }
  }
  return RenameAll(&set, failed);
}

IoStatus ReadInputFile(const std::string& path, const InputRules& rules, std::string* bytes) {
  if (path == "-") {
    if (!rules.allowStreams) return {IoError::kNotRegular, 0, true};
    return ReadBounded(STDIN_FILENO, 0, rules, bytes);
  }
  // A pipe the caller accepts is waited for, as any reader of it would (with
  // a time limit, in poll() rather than in open()); any other caller must not
  // hang in open() on one it is going to refuse.
  const bool waitInOpen = rules.allowStreams && rules.timeoutMs < 0;
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (waitInOpen ? 0 : O_NONBLOCK) |
              (rules.createMissing ? O_CREAT : 0);
  int fd;
  do fd = ::open(path.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return OpenError(errno);
  IoStatus status = ReadOpened(rules, fd, bytes);
  ::close(fd);
  return status;
}

}  // namespace qurve::io
