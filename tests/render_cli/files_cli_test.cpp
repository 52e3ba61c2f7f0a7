// qurve-render's files: outputs whole or not at all, devices and pipes
// written in place, standard output, bounded input. Everything happens in
// the test's own folder.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace {

namespace fs = std::filesystem;

using qurve::test::Outcome;

class RenderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qurve-render-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (mounted_) ::umount2(Path("small").c_str(), MNT_DETACH);
    fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  static std::string Read(const std::string& path) { return qurve::test::ReadAll(path); }
  // Runs qurve-render with the arguments (shell words) in the test folder;
  // `before` runs first in the same shell.
  Outcome Run(const std::string& args, const std::string& before = "") const {
    return qurve::test::RunRender(dir_, args, before);
  }

  fs::path dir_;
  bool mounted_ = false;
};

TEST_F(RenderFiles, PngOnStandardOutput) {
  Outcome o = Run("--sample atan -o -");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_FALSE(fs::exists(Path("-")));
  o = Run("--sample atan -o - --vertices -");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
}

TEST_F(RenderFiles, PipesAndDevicesAreWrittenInPlace) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  Outcome o = Run("--sample bridge --vertices fifo", "(cat fifo > got &) &&");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::is_fifo(Path("fifo")));
  for (int i = 0; i < 100 && Read(Path("got")).size() < 4096 * 3; ++i) ::usleep(20000);
  EXPECT_EQ(Read(Path("got")).substr(0, 15), "-1280 -1280 34\n");

  if (::mknod(Path("null.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "making a device node needs root: " << std::strerror(errno);
  o = Run("--sample bridge -o null.png --vertices null.png");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::is_character_file(Path("null.png")));
}

TEST_F(RenderFiles, InputIsBoundedText) {
  Write("nul.fun", std::string("z = 1;\0z = q*;\n", 15));
  Write("huge.fun", "");
  ASSERT_EQ(::truncate(Path("huge.fun").c_str(), off_t{1} << 36), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  struct Case {
    const char* args;
    const char* before;
    const char* message;
  };
  const Case cases[] = {
      {"nul.fun", "", "qurve-render: nul.fun: not a text file (it holds NUL bytes)\n"},
      {"/dev/zero", "", "qurve-render: /dev/zero: not a text file (it holds NUL bytes)\n"},
      {"huge.fun", "", "qurve-render: huge.fun: larger than 4 MiB, too large for a formula file\n"},
      {"-", "head -c 5000000 /dev/zero | tr '\\0' ' ' |",
       "qurve-render: -: larger than 4 MiB, too large for a formula file\n"},
      {"fifo", "(printf 'z=p;' > fifo &) &&", ""},
  };
  for (const Case& c : cases) {
    Outcome o = Run(std::string(c.args) + " --vertices v.txt", c.before);
    EXPECT_EQ(o.err, c.message) << c.args;
    EXPECT_EQ(o.status, *c.message ? 2 : 0) << c.args;
    EXPECT_EQ(fs::exists(Path("v.txt")), !*c.message) << c.args;
  }
}

// Memory that runs out ends with the program's message, never an abort.
// Limits from where the program no longer loads (exit 127) to where it has
// enough run out at every step: reading, evaluating, the frame, the PNG.
TEST_F(RenderFiles, TightMemoryLimitIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under a limit";
#else
  Write("big.fun", "pgran = 200; qgran = 200;\nz = p * q;\n");
  for (int megabytes = 60; megabytes <= 100; megabytes += 2) {
    Outcome o = Run("big.fun --size 3000x3000 --vertices v.txt -o out.png",
                    "ulimit -v " + std::to_string(megabytes * 1024) + " &&");
    if (o.status == 127 || o.status == 0) continue;
    EXPECT_TRUE(o.status == 1 || o.status == 2) << megabytes << ": " << o.status << o.err;
    if (o.err.find("libgomp") != std::string::npos) continue;  // before main, not ours
    EXPECT_NE(o.err.find("Not enough memory"), std::string::npos) << megabytes << ": " << o.err;
  }
#endif
}

// The real thing: a file system that fills up while qurve-render writes.
TEST_F(RenderFiles, FullFileSystemKeepsTheOldFiles) {
  fs::create_directory(Path("small"));
  if (::mount("tmpfs", Path("small").c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "mounting a small file system needs root: " << std::strerror(errno);
  mounted_ = true;
  Write("small/v.txt", "old vertices\n");
  Write("small/old.png", "old picture\n");
  Write("f.fun", "pgran = 20; qgran = 20;\nz = p * q;\n");
  for (int kib : {56, 60}) {  // about 4 KiB free, then none
    Write("small/fill", std::string(size_t(kib) * 1024, 'f'));
    Outcome o = Run("f.fun --vertices small/v.txt");
    EXPECT_EQ(o.status, 2) << kib;
    EXPECT_EQ(o.err, "qurve-render: small/v.txt: No space left on device\n");
    EXPECT_EQ(Read(Path("small/v.txt")), "old vertices\n");
    o = Run("--sample bridge --size 2000x2000 -o small/old.png");
    EXPECT_EQ(o.status, 2) << kib;
    EXPECT_EQ(o.err, "qurve-render: small/old.png: No space left on device\n");
    EXPECT_EQ(Read(Path("small/old.png")), "old picture\n");
    fs::remove(Path("small/fill"));
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Path("small")))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"old.png", "v.txt"}));
}

}  // namespace
