// The one writer and the one reader: whole or nothing, nodes written in
// place, bounded input. Every file lives in the test's own folder.
#include "io/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace qurve::io {
namespace {

namespace fs = std::filesystem;

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qurve::test::MakeTempFolder("qurve-io");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { qurve::test::RemoveTempFolder(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Make(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The names in the folder: a failed write leaves no temporary file.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// The fault: write() accepts at most `chunk` bytes at a time and fails with
// ENOSPC once `failAt` bytes of the file have been written.
size_t failAt = 0;
size_t chunk = 0;
size_t written = 0;
ssize_t FailingWrite(int fd, const void* data, size_t size) {
  if (written >= failAt) {
    errno = ENOSPC;
    return -1;
  }
  size_t n = std::min({size, failAt - written, chunk});
  written += n;
  return ::write(fd, data, n);
}
const WriteRules kFailing{.write = &FailingWrite};

TEST_F(FileIo, FullDiskAtAnyByteKeepsTheOldFile) {
  std::string path = Make("v.txt", "old contents\n");
  ::chmod(path.c_str(), 0640);
  std::string output(10000, 'x');
  for (size_t n : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{9999}}) {
    SCOPED_TRACE(n);
    failAt = n;
    chunk = 4096;
    written = 0;
    IoStatus status = WriteWholeFile(path, output, kFailing);
    EXPECT_EQ(status.error, IoError::kSystem);
    EXPECT_EQ(Describe(status), "No space left on device");
    EXPECT_EQ(Contents(path), "old contents\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"v.txt"});
  }
  // Short writes that all succeed give the whole file, with the old mode.
  failAt = output.size();
  chunk = 333;
  written = 0;
  ASSERT_TRUE(WriteWholeFile(path, output, kFailing).ok());
  EXPECT_EQ(Contents(path), output);
  EXPECT_EQ(Names(), std::vector<std::string>{"v.txt"});
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
}

TEST_F(FileIo, NewFilesAndLinks) {
  ASSERT_TRUE(WriteWholeFile(Path("new.png"), "png").ok());
  EXPECT_EQ(Contents(Path("new.png")), "png");
  // A link keeps pointing at its target, which gets the new contents.
  Make("target", "old");
  fs::create_symlink("target", Path("link"));
  ASSERT_TRUE(WriteWholeFile(Path("link"), "new").ok());
  EXPECT_TRUE(fs::is_symlink(Path("link")));
  EXPECT_EQ(Contents(Path("target")), "new");
  // Nothing can be made in a missing folder or over a folder.
  fs::create_directory(Path("folder"));
  for (std::string path : {Path("missing/x"), Path("folder")}) {
    IoStatus status = WriteWholeFile(path, "x");
    EXPECT_EQ(status.error, IoError::kSystem) << path;
  }
  EXPECT_TRUE(fs::is_directory(Path("folder")));
}

TEST_F(FileIo, FifoIsWrittenInPlace) {
  std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Without a reader an interactive caller gets an error at once.
  IoStatus alone = WriteWholeFile(fifo, "x", WriteRules{.waitForReader = false});
  EXPECT_EQ(alone.systemError, ENXIO);

  std::string received;
  std::thread reader([&] { received = Contents(fifo); });
  std::string output(200000, 'v');
  EXPECT_TRUE(WriteWholeFile(fifo, output).ok());
  reader.join();
  EXPECT_EQ(received, output);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Names(), std::vector<std::string>{"fifo"});
}

TEST_F(FileIo, ReaderGoneIsBrokenPipeNotDeath) {
  std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread reader([&] {
    int fd = ::open(fifo.c_str(), O_RDONLY);
    char c;
    (void)!::read(fd, &c, 1);
    ::close(fd);
  });
  IoStatus status = WriteWholeFile(fifo, std::string(1 << 20, 'x'));
  reader.join();
  EXPECT_EQ(Describe(status), "Broken pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(FileIo, DeviceNodeIsWrittenInPlace) {
  std::string node = Path("null");
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "making a device node needs root: " << std::strerror(errno);
  ASSERT_TRUE(WriteWholeFile(node, "discarded").ok());
  EXPECT_TRUE(fs::is_character_file(node));
  EXPECT_EQ(Names(), std::vector<std::string>{"null"});
}

// A set of files (numbered frames) is written whole or leaves every old file
// as it was: a failure in any member, early or late, renames nothing. Links
// keep pointing at their targets; a device stays a device.
TEST_F(FileIo, FileSetIsAllOrNothing) {
  Make("f0", "OLD0");
  Make("target", "T");
  fs::create_symlink("target", Path("f1"));
  const bool device = ::mknod(Path("f3").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  const std::vector<std::string> before = Names();
  const std::string big(5000, 'n');
  std::vector<FileToWrite> set = {
      {Path("f0"), big}, {Path("f1"), big}, {Path("f2"), big}, {Path("f3"), big}};
  if (!device) set.pop_back();
  struct Case {
    size_t failAt;        // the byte of the whole set at which the disk is full
    bool folderAtF2;      // f2 is a folder
    size_t failedMember;  // the member reported
  };
  const Case cases[] = {
      {0, false, 0}, {4999, false, 0}, {7000, false, 1}, {14999, false, 2}, {~size_t{0}, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    if (c.folderAtF2) fs::create_directory(Path("f2"));
    failAt = c.failAt;
    chunk = 4096;
    written = 0;
    size_t failed = 99;
    IoStatus status = WriteFileSet(set, kFailing, &failed);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(failed, c.failedMember);
    EXPECT_EQ(Contents(Path("f0")), "OLD0");
    EXPECT_EQ(Contents(Path("target")), "T");
    EXPECT_TRUE(fs::is_symlink(Path("f1")));
    if (device) {
      EXPECT_TRUE(fs::is_character_file(Path("f3")));
    }
    if (c.folderAtF2) fs::remove(Path("f2"));
    EXPECT_EQ(Names(), before);
  }
  ASSERT_TRUE(WriteFileSet(set).ok());
  EXPECT_EQ(Contents(Path("f0")), big);
  EXPECT_EQ(Contents(Path("target")), big);
  EXPECT_TRUE(fs::is_symlink(Path("f1")));
  EXPECT_EQ(Contents(Path("f2")), big);
  if (device) {
    EXPECT_TRUE(fs::is_character_file(Path("f3")));
  }
}

// An existing file the user may not write is not replaced, though the
// folder is open to all; as root the check runs in a child that has become
// nobody.
TEST_F(FileIo, ReadOnlyFileIsNotReplaced) {
  std::string path = Make("a.png", "ROOT");
  ::chmod(path.c_str(), 0444);
  ::chmod(dir_.c_str(), 0777);
  pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
    for (auto write : {+[](const std::string& p) { return WriteWholeFile(p, "new"); },
                       +[](const std::string& p) {
                         return WriteFileSet({{p, "new"}});
                       }}) {
      IoStatus status = write(path);
      if (status.ok() || status.systemError != EACCES) ::_exit(1);
    }
    ::_exit(0);
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  if (WIFEXITED(raw) && WEXITSTATUS(raw) == 3) GTEST_SKIP() << "cannot become nobody";
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
  EXPECT_EQ(Contents(path), "ROOT");
  EXPECT_EQ(Names(), std::vector<std::string>{"a.png"});
}

TEST_F(FileIo, ReadsRegularTextOnly) {
  struct Case {
    std::string bytes;
    IoError error;
  };
  const Case cases[] = {
      {"z = p * q;\r\n", IoError::kNone},
      {"", IoError::kNone},
      {std::string("z = 1;\0z = 2;", 13), IoError::kNotText},
      {std::string(kMaxInputSize, 'a'), IoError::kNone},
      {std::string(kMaxInputSize + 1, 'a'), IoError::kTooLarge},
  };
  for (const Case& c : cases) {
    std::string path = Make("f.fun", c.bytes);
    std::string bytes = "before";
    IoStatus status = ReadInputFile(path, {}, &bytes);
    EXPECT_EQ(status.error, c.error) << c.bytes.size();
    EXPECT_EQ(bytes, c.error == IoError::kNone ? c.bytes : "before");
  }
  EXPECT_EQ(Describe({IoError::kNotText, 0}), "not a text file (it holds NUL bytes)");
  std::string bytes;
  EXPECT_EQ(ReadInputFile(Path("absent"), {}, &bytes).systemError, ENOENT);
  EXPECT_TRUE(ReadInputFile(Path("absent"), {.createMissing = true}, &bytes).ok());
  EXPECT_TRUE(fs::is_regular_file(Path("absent")));
  fs::create_directory(Path("folder"));
  EXPECT_EQ(ReadInputFile(Path("folder"), {}, &bytes).systemError, EISDIR);
}

TEST_F(FileIo, HugeSparseFileIsRefusedUnread) {
  std::string path = Make("huge.fun", "");
  if (::truncate(path.c_str(), off_t{1} << 40) != 0)
    GTEST_SKIP() << "no sparse file of 1 TiB here: " << std::strerror(errno);
  std::string bytes;
  EXPECT_EQ(ReadInputFile(path, {.allowStreams = true}, &bytes).error, IoError::kTooLarge);
}

TEST_F(FileIo, StreamsOnlyWhenAllowed) {
  std::string bytes;
  // A character device that never ends: refused, or read up to its first NUL.
  EXPECT_EQ(ReadInputFile("/dev/zero", {}, &bytes).error, IoError::kNotRegular);
  EXPECT_EQ(ReadInputFile("/dev/zero", {.allowStreams = true}, &bytes).error, IoError::kNotText);
  EXPECT_EQ(ReadInputFile("-", {}, &bytes).error, IoError::kNotRegular);

  // A pipe nobody writes to is refused without waiting for a writer.
  std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadInputFile(fifo, {}, &bytes).error, IoError::kNotRegular);

  // One the caller allows is read to its end, within the limit. The writer
  // of too much sees the reader go.
  auto oldHandler = std::signal(SIGPIPE, SIG_IGN);
  for (size_t size : {size_t{70000}, kMaxInputSize + 1}) {
    std::thread writer([&] {
      int fd = ::open(fifo.c_str(), O_WRONLY);
      std::string text(size, 'a');
      for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;  // the reader stopped at the limit
        done += static_cast<size_t>(n);
      }
      ::close(fd);
    });
    IoStatus status = ReadInputFile(fifo, {.allowStreams = true}, &bytes);
    writer.join();
    if (size <= kMaxInputSize) {
      EXPECT_TRUE(status.ok());
      EXPECT_EQ(bytes.size(), size);
    } else {
      EXPECT_EQ(status.error, IoError::kTooLarge);
    }
  }
  std::signal(SIGPIPE, oldHandler);
}

// A time limit covers a pipe that never gets a writer and one whose writer
// goes quiet; a writer within the limit is read whole.
TEST_F(FileIo, TimeLimitEndsTheWaitForAPipe) {
  std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string bytes = "kept";
  EXPECT_EQ(ReadInputFile(fifo, {.allowStreams = true, .timeoutMs = 50}, &bytes).error,
            IoError::kTimedOut);
  EXPECT_EQ(bytes, "kept");
  for (bool quiet : {false, true}) {
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    std::thread writer([&] {
      int fd = ::open(fifo.c_str(), O_WRONLY);
      EXPECT_EQ(::write(fd, "z = p;\n", 7), 7);
      char c;
      if (quiet) {
        EXPECT_EQ(::read(release[0], &c, 1), 1);  // holds the pipe open
      }
      ::close(fd);
    });
    IoStatus status =
        ReadInputFile(fifo, {.allowStreams = true, .timeoutMs = quiet ? 300 : 10000}, &bytes);
    if (quiet) {
      EXPECT_EQ(status.error, IoError::kTimedOut);
      EXPECT_EQ(::write(release[1], "x", 1), 1);
    } else {
      EXPECT_TRUE(status.ok());
      EXPECT_EQ(bytes, "z = p;\n");
    }
    writer.join();
    ::close(release[0]);
    ::close(release[1]);
  }
}

}  // namespace
}  // namespace qurve::io
