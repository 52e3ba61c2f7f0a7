// The install launcher, run as a separate process with a throwaway home.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kLauncher = QURVE_INSTALL_LAUNCHER;

struct RunResult {
  int exitCode = -1;   // -1 unless the launcher exited normally
  std::string output;  // standard output and error together
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool OnPath(const char* tool) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((fs::path(dir) / tool).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

// Runs the launcher in `dir` with `home` as the whole of the user's data and
// configuration, and nothing else of this process's environment but PATH (no
// desktop session, as on a build machine). A hang ends with SIGALRM.
RunResult RunLauncher(const fs::path& dir, const fs::path& home,
                      const std::vector<std::string>& args, const fs::path& launcher = kLauncher) {
  const char* path = std::getenv("PATH");
  std::vector<std::string> env = {std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
                                  "HOME=" + home.string(),
                                  "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                  "XDG_CONFIG_HOME=" + (home / ".config").string(), "LC_ALL=C"};
  std::vector<std::string> argv = {launcher.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
  };
  std::vector<char*> envp = pointers(env), argp = pointers(argv);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    alarm(120);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  close(pipeFds[1]);
  RunResult result;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    result.output.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qurve-install-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    home_ = root_ / "home";
    empty_ = root_ / "empty";
    fs::create_directories(home_);
    fs::create_directories(empty_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path Data() const { return home_ / ".local/share"; }

  fs::path root_, home_, empty_;
};

// A launcher whose files are not beside it says so, exits 0 and registers
// nothing, wherever it is started from; --help says what it does.
TEST_F(LauncherTest, WithoutItsFilesSaysSoAndEndsWithCodeZero) {
  const fs::path lone = root_ / "lone" / "install";
  fs::create_directories(lone.parent_path());
  fs::copy_file(kLauncher, lone);
  fs::permissions(lone, fs::perms::owner_all);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"uninstall", "qurve.desktop"}, {"-", "", "x y"}}) {
    const RunResult run = RunLauncher(empty_, home_, args, lone);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("missing beside the launcher"), std::string::npos) << run.output;
  }
  EXPECT_FALSE(fs::exists(Data() / "applications/qurve.desktop"));
  EXPECT_TRUE(fs::is_empty(empty_));

  const RunResult help = RunLauncher(empty_, home_, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("Registers Surface Plot"), std::string::npos);
  EXPECT_FALSE(fs::exists(Data() / "applications/qurve.desktop"));
}

TEST_F(LauncherTest, RegistersEntryIconsAndFileTypeForTheUser) {
  if (!OnPath("xdg-desktop-menu") || !OnPath("xdg-icon-resource") || !OnPath("xdg-mime")) {
    GTEST_SKIP() << "xdg-utils is not installed";
  }
  const fs::path built = kLauncher.parent_path();
  ASSERT_TRUE(fs::exists(built / "qurve.desktop")) << "the build writes the entry";

  // Arguments asking for something else change nothing, and the folder it
  // is started from does not matter.
  const RunResult run = RunLauncher(empty_, home_, {"uninstall", "--mode", "system"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");

  const fs::path entry = Data() / "applications/qurve.desktop";
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_EQ(ReadFile(entry), ReadFile(built / "qurve.desktop"));
  for (const char* size : {"48x48", "256x256"}) {
    const fs::path icon = Data() / "icons/hicolor" / size / "apps/qurve.png";
    EXPECT_TRUE(fs::exists(icon)) << icon;
  }
  EXPECT_EQ(ReadFile(Data() / "mime/packages/qurve.xml"), ReadFile(built / "qurve.xml"));
  if (OnPath("update-mime-database")) {
    EXPECT_TRUE(fs::exists(Data() / "mime/text/x-qurve-formula.xml"));
  }

  // Registering again (after a rebuild, say) is just as quiet.
  const RunResult again = RunLauncher(built, home_, {});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.output, "");
  EXPECT_TRUE(fs::exists(entry));
}

}  // namespace
