// qurve-render's files: outputs whole or not at all, devices and pipes
// written in place, standard output, bounded input. Everything happens in
// the test's own folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QImage>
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
#include "tests/support/temp_folder.h"
#include "tests/support/video_decoder.h"

namespace {

namespace fs = std::filesystem;

using qurve::test::Outcome;

// Two files of the same picture. Vector files alike but for the time a
// PDF was made. Raster pictures decoded: the styles' drawing has a second
// way for when its faster one lacks memory, which may set a few pixels on
// the surface's outline differently; another style would differ in a great
// many.
bool SamePicture(std::string a, std::string b) {
  if (a.compare(1, 3, "PNG") == 0 || a.compare(0, 3, "GIF") == 0) {
    QImage x = QImage::fromData(QByteArray::fromStdString(a)).convertToFormat(QImage::Format_RGB32);
    QImage y = QImage::fromData(QByteArray::fromStdString(b)).convertToFormat(QImage::Format_RGB32);
    if (x.isNull() || x.size() != y.size()) return false;
    int64_t differing = 0;
    for (int row = 0; row < x.height(); ++row)
      for (int col = 0; col < x.width(); ++col) differing += x.pixel(col, row) != y.pixel(col, row);
    return differing * 2000 < int64_t{x.width()} * x.height();
  }
  for (std::string* s : {&a, &b}) {
    size_t at = s->find("/CreationDate");
    if (at != std::string::npos) s->erase(at, s->find('\n', at) - at);
  }
  return a == b;
}

class RenderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qurve::test::MakeTempFolder("qurve-render-files");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (mounted_) ::umount2(Path("small").c_str(), MNT_DETACH);
    qurve::test::RemoveTempFolder(dir_);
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

// qurve-render with `args` in `dir`, in a child process whose address
// space is limited to `megabytes` (setrlimit, as ulimit -v does). The
// status is the exit code, or 128 + the signal that ended the child.
Outcome RunUnderLimit(const fs::path& dir, const std::vector<std::string>& args, int megabytes) {
  std::vector<char*> argv{const_cast<char*>(QURVE_RENDER_BIN)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
  const rlimit limit{rlim_t(megabytes) << 20, rlim_t(megabytes) << 20};
  const pid_t child = ::fork();
  if (child == 0) {
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::chdir(dir.c_str()) != 0 || o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
        ::setrlimit(RLIMIT_AS, &limit) != 0)
      ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(126);
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return {status, qurve::test::ReadAll(out), qurve::test::ReadAll(err)};
}

// The same video: as many frames, each close to the other's (another style
// or a missing surface is far from it).
bool SameVideo(const std::string& a, const std::string& b) {
  using namespace qurve::test_support;
  DecodedVideo x = DecodeVideo(a), y = DecodeVideo(b);
  if (!x.error.empty() || !y.error.empty() || x.frames.size() != y.frames.size()) return false;
  for (size_t k = 0; k < x.frames.size(); ++k)
    if (Psnr(x.frames[k], y.frames[k]) < 40) return false;
  return !x.frames.empty();
}

// Memory that runs out ends with the program's message and exit 2, never an
// abort, a crash or the loader's exit 127, and never another picture than
// the one asked for: under every limit from the least the program starts
// with upwards, an output is either the file written without a limit, or
// absent. The limits reach where it has enough, so that memory runs out at
// every step: reading, evaluating, the drawing of each style, the offscreen
// platform and the fonts (the colour bar's values), Qt's encoders, and the
// modules of the models and the videos with their libraries.
TEST_F(RenderFiles, TightMemoryLimitIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under a limit";
#else
  Write("big.fun", "pgran = 200; qgran = 200;\nz = 3 * sin(p / 2) * cos(q / 3);\n");
  // The least the program starts with, however little it does: below it
  // the libraries it links do not fit (the loader's exit 127).
  int least = 16;
  while (least < 512 && RunUnderLimit(dir_, {"--version"}, least).status != 0) least += 2;
  ASSERT_LT(least, 512);
  struct Case {
    std::vector<std::string> args;
    const char* output;
  };
  const Case cases[] = {
      {{"--size", "3000x3000", "--vertices", "v.txt"}, "out.png"},
      {{"--style", "shaded", "--size", "1200x900"}, "out.png"},
      {{"--style", "hidden", "--axis-values"}, "out.png"},
      {{"--style", "shaded", "--size", "1200x900"}, "out.svg"},
      {{"--style", "shaded", "--size", "1200x900"}, "out.pdf"},
      {{"--style", "shaded", "--size", "1200x900", "--frames", "0:0"}, "out.gif"},
      {{"--style", "shaded", "--size", "640x480", "--turn", "2"}, "out.mp4"},
      {{}, "out.obj"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "big.fun");
    args.insert(args.end(), {"-o", c.output});
    std::string line = "qurve-render";
    for (const std::string& a : args) line += " " + a;
    SCOPED_TRACE(line);
    Outcome o = RunUnderLimit(dir_, args, 4096);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string whole = Read(Path(c.output));
    const bool video = std::string(c.output).ends_with(".mp4");
    if (video) Write("whole.mp4", whole);
    for (int megabytes = least, done = 0; megabytes <= least + 400 && done < 2; megabytes += 10) {
      fs::remove(Path(c.output));
      o = RunUnderLimit(dir_, args, megabytes);
      if (o.status == 0) {
        ++done;
        const std::string got = Read(Path(c.output));
        EXPECT_TRUE(video ? SameVideo(Path(c.output), Path("whole.mp4")) : SamePicture(got, whole))
            << megabytes;
        continue;
      }
      EXPECT_EQ(o.status, 2) << megabytes << ": " << o.err;
      EXPECT_FALSE(fs::exists(Path(c.output))) << megabytes;
      EXPECT_TRUE(o.err.find("Not enough memory") != std::string::npos ||
                  o.err.find("offscreen platform, which could not start") != std::string::npos)
          << megabytes << ": " << o.err;
    }
  }
#endif
}

// Nothing of ours needs much stack: a small limit (ulimit -s 64) is enough
// for the formula, the drawing and the files. The libraries under the texts
// need more; a soft limit is raised for them.
TEST_F(RenderFiles, SmallStackIsEnough) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own frames need a larger stack";
#else
  Write("z.fun", "z = p;\n");
  struct Case {
    const char* limit;
    const char* args;
  };
  const Case cases[] = {
      {"ulimit -s 64", "z.fun -o a.png --vertices v.txt"},
      {"ulimit -s 64", "z.fun --style hidden -o a.svg"},
      {"ulimit -s 64", "z.fun --style shaded --no-colour-bar -o a.gif --frames 0:0"},
      {"ulimit -S -s 64", "z.fun --style shaded --axis-values -o a.pdf"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args, std::string(c.limit) + " &&");
    EXPECT_EQ(o.status, 0) << c.limit << " " << c.args << ": " << o.err;
  }
#endif
}

// Numbered frames are one output: a frame that cannot be written leaves
// every old file as it was, a link pointing where it did with its target
// untouched, a device a device.
TEST_F(RenderFiles, FailedFramesLeaveTheOldFiles) {
  Write("w.fun", "tmax = 3;\nz = sin(p + t);\n");
  Write("fr-000.png", "OLD0");
  Write("fr-001.png", "OLD1");
  fs::create_directory(Path("fr-002.png"));
  Outcome o = Run("w.fun --frames 0:3 -o fr.png");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "qurve-render: fr-002.png: Is a directory\n");
  EXPECT_EQ(Read(Path("fr-000.png")), "OLD0");
  EXPECT_EQ(Read(Path("fr-001.png")), "OLD1");
  EXPECT_FALSE(fs::exists(Path("fr-003.png")));

  fs::remove(Path("fr-000.png"));
  fs::remove(Path("fr-001.png"));
  const bool device = ::mknod(Path("fr-000.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  Write("target", "T");
  fs::create_symlink("target", Path("fr-001.png"));
  o = Run("w.fun --frames 0:3 -o fr.png");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(Read(Path("target")), "T");
  EXPECT_TRUE(fs::is_symlink(Path("fr-001.png")));
  EXPECT_EQ(fs::is_character_file(Path("fr-000.png")), device);

  fs::remove(Path("fr-002.png"));
  o = Run("w.fun --frames 0:3 -o fr.png");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Read(Path("target")).substr(1, 3), "PNG");
  EXPECT_TRUE(fs::is_symlink(Path("fr-001.png")));
  EXPECT_EQ(fs::is_character_file(Path("fr-000.png")), device);
  EXPECT_EQ(Read(Path("fr-003.png")).substr(1, 3), "PNG");
}

// No output may overwrite the formula file, by its own name, a link, a
// second name or standard input's file.
TEST_F(RenderFiles, OutputThatIsTheInputIsRefused) {
  const std::string formula = "tmax = 3;\nz = p;\n";
  Write("in.fun", formula);
  fs::create_symlink("in.fun", Path("link.png"));
  fs::create_hard_link(Path("in.fun"), Path("hard.txt"));
  fs::create_hard_link(Path("in.fun"), Path("fr-002.png"));
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"in.fun --vertices in.fun", "in.fun: is the input file in.fun"},
      {"in.fun -o link.png", "link.png: is the input file in.fun"},
      {"in.fun --points hard.txt", "hard.txt: is the input file in.fun"},
      {"in.fun --frames 0:3 -o fr.png", "fr-002.png: is the input file in.fun"},
      {"- --vertices in.fun < in.fun", "in.fun: is the input file (standard input)"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << ": " << o.err;
    EXPECT_EQ(Read(Path("in.fun")), formula) << c.args;
  }
  EXPECT_FALSE(fs::exists(Path("fr-000.png")));
}

// The help and the version are outputs too: a write that fails is an error.
TEST_F(RenderFiles, HelpOnAFullDeviceIsAnError) {
  for (const char* option : {"--help", "--version"}) {
    std::string cmd =
        std::string("'" QURVE_RENDER_BIN "' ") + option + " >/dev/full 2>'" + Path("err") + "'";
    int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << option;
    EXPECT_EQ(Read(Path("err")), "qurve-render: standard output: No space left on device\n");
  }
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
