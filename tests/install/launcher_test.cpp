// The install launcher, run as a separate process with a throwaway home.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
                      const std::vector<std::string>& args, const fs::path& launcher = kLauncher,
                      const char* path = std::getenv("PATH")) {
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

// Everything under a folder: each path with its type, its permission bits
// and a regular file's contents.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::file_status status = entry.symlink_status();
    std::string& about = tree[fs::relative(entry.path(), root).string()];
    about = std::to_string(int(status.type())) + " " + std::to_string(int(status.permissions()));
    if (status.type() == fs::file_type::regular) about += " " + ReadFile(entry.path());
  }
  return tree;
}

bool HaveXdgUtils() {
  return OnPath("xdg-desktop-menu") && OnPath("xdg-icon-resource") && OnPath("xdg-mime") &&
         OnPath("update-mime-database");
}

// Every failure says which step failed and ends with code 1, with nothing
// registered: the files missing beside the launcher, installers that
// cannot be found, a home that cannot be written (a file in its place, so
// that root cannot write there either).
TEST_F(LauncherTest, FailuresNameTheStepAndEndWithCodeOne) {
  const fs::path lone = root_ / "lone" / "install";
  fs::create_directories(lone.parent_path());
  fs::copy_file(kLauncher, lone);
  fs::permissions(lone, fs::perms::owner_all);
  std::ofstream(root_ / "file") << "not a folder";
  struct Case {
    fs::path launcher;
    fs::path home;
    const char* path;
    const char* message;
  };
  const Case cases[] = {
      {lone, home_, std::getenv("PATH"), "qurve.xml is missing beside the launcher"},
      {kLauncher, home_, "/nonexistent",
       "registering the file type text/x-qurve-formula failed: cannot start xdg-mime"},
      {kLauncher, root_ / "file", std::getenv("PATH"),
       "registering the file type text/x-qurve-formula failed: xdg-mime"},
  };
  for (const Case& c : cases) {
    if (c.launcher == kLauncher && std::strcmp(c.path, "/nonexistent") != 0 && !HaveXdgUtils())
      continue;
    const RunResult run = RunLauncher(empty_, c.home, {}, c.launcher, c.path);
    EXPECT_EQ(run.exitCode, 1) << c.message;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_empty(home_)) << c.message;
  }
  EXPECT_TRUE(fs::is_empty(empty_));
}

// Arguments it does not know give the usage and code 2, registering
// nothing; --help says what it does.
TEST_F(LauncherTest, UnknownArgumentsGiveTheUsage) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"uninstall"}, {"--uninstal"}, {"-", "", "x y"}, {"--uninstall", "--mode"}}) {
    const RunResult run = RunLauncher(empty_, home_, args);
    EXPECT_EQ(run.exitCode, 2) << args[0];
    EXPECT_NE(run.output.find("Usage: install [--uninstall | --help]"), std::string::npos)
        << run.output;
  }
  EXPECT_TRUE(fs::is_empty(home_));
  const RunResult help = RunLauncher(empty_, home_, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("Registers Surface Plot"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(home_));
}

// Registering says what and where; the files are any user's to read.
// Removing takes away exactly what registering made: a home that was empty
// is empty again, and a home holding another program's entry, file type
// (with its generated database), icon and association, some of them
// private, is as it was, modes and contents alike.
TEST_F(LauncherTest, UninstallLeavesTheFoldersAsTheyWere) {
  if (!HaveXdgUtils()) GTEST_SKIP() << "xdg-utils is not installed";
  for (bool lived : {false, true}) {
    SCOPED_TRACE(lived ? "a lived-in home" : "an empty home");
    fs::remove_all(home_);
    fs::create_directories(home_);
    if (lived) {
      fs::create_directories(Data() / "applications");
      fs::create_directories(Data() / "mime/packages");
      fs::create_directories(Data() / "icons/hicolor/48x48/apps");
      fs::create_directories(home_ / ".config/other");
      std::ofstream(Data() / "applications/other.desktop")
          << "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n";
      std::ofstream(Data() / "applications/defaults.list")
          << "[Default Applications]\ntext/x-other=other.desktop\n";
      fs::permissions(Data() / "applications/defaults.list", fs::perms(0600));
      std::ofstream(Data() / "mime/packages/other.xml")
          << "<?xml version=\"1.0\"?>\n<mime-info "
             "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "<mime-type type=\"text/x-other\"><glob pattern=\"*.oth\"/></mime-type>\n"
             "</mime-info>\n";
      std::ofstream(Data() / "icons/hicolor/48x48/apps/other.png") << "png";
      ASSERT_EQ(std::system(("update-mime-database '" + (Data() / "mime").string() + "' >/dev/null 2>&1").c_str()),
                0);
    }
    const auto before = Tree(home_);

    const RunResult installed = RunLauncher(empty_, home_, {});
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    for (const char* made : {"applications/qurve.desktop", "mime/packages/qurve.xml",
                             "icons/hicolor/48x48/apps/qurve.png",
                             "icons/hicolor/256x256/apps/qurve.png", "qurve/installed-files"}) {
      EXPECT_NE(installed.output.find((Data() / made).string()), std::string::npos)
          << installed.output;
      EXPECT_EQ(fs::status(Data() / made).permissions(), fs::perms(0644)) << made;
    }
    EXPECT_EQ(fs::status(Data() / "icons/hicolor/256x256/apps").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(Data() / "applications/defaults.list").permissions(),
              fs::perms(lived ? 0600 : 0644));

    const RunResult removed = RunLauncher(empty_, home_, {"--uninstall"});
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_NE(removed.output.find("removed Surface Plot's registration"), std::string::npos)
        << removed.output;
    EXPECT_EQ(Tree(home_), before);

    const RunResult again = RunLauncher(empty_, home_, {"--uninstall"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("was not registered"), std::string::npos) << again.output;
    EXPECT_EQ(Tree(home_), before);
  }
}

TEST_F(LauncherTest, RegistersEntryIconsAndFileTypeForTheUser) {
  if (!OnPath("xdg-desktop-menu") || !OnPath("xdg-icon-resource") || !OnPath("xdg-mime")) {
    GTEST_SKIP() << "xdg-utils is not installed";
  }
  const fs::path built = kLauncher.parent_path();
  ASSERT_TRUE(fs::exists(built / "qurve.desktop")) << "the build writes the entry";

  // The folder it is started from does not matter.
  const RunResult run = RunLauncher(empty_, home_, {});
  EXPECT_EQ(run.exitCode, 0) << run.output;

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

  // Registering again (after a rebuild, say) works the same, and one
  // removal still takes everything away.
  const RunResult again = RunLauncher(built, home_, {});
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_TRUE(fs::exists(entry));
  const RunResult removed = RunLauncher(empty_, home_, {"--uninstall"});
  EXPECT_EQ(removed.exitCode, 0) << removed.output;
  EXPECT_TRUE(fs::is_empty(home_));
}

}  // namespace
