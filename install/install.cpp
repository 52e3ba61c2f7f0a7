// install: registers Surface Plot with the current user's desktop, or with
// --uninstall removes that registration again, and ends.
//
// The build writes the program's desktop entry, its file type and its icons
// into the folder of this launcher. Run from there, the launcher hands them to
// the desktop's own installers (xdg-utils): the file type first, because the
// entry names it, then the icons, then the menu entry, whose installation also
// refreshes the desktop's database. The files are named relative to the
// launcher's own folder, wherever it is started from.
//
// Every step is checked: an installer that cannot start, fails, or leaves its
// file missing (they report success on an unwritable home) stops the launcher
// with a message naming the step and exit code 1, and what this run made is
// taken away again. On success it says what it registered and where.
//
// What a registration makes in the user's folders (the files, the folders
// that did not exist, the databases the installers generate) is written to a
// record; --uninstall removes exactly that, so that the folders are as they
// were before. The installers make their files private; the launcher gives
// them the modes of any installed file (0644, folders 0755) and gives files
// that were there before their own modes back.
//
// The installers run with standard input and output on /dev/null; what they
// say on standard error is shown when their step fails. They are started
// directly with an argument vector, never through a shell, and always for the
// current user (the xdg tools would otherwise pick the system-wide folders
// when run as root, where an entry pointing into a build tree does not
// belong).
//
// It shares no code with the plotting program: only the C++ library.

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "install/file_tree.h"
#include "qurve_version.h"

extern char** environ;

namespace install {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The user's folders, as the xdg tools find them.
struct Places {
  std::string home;
  std::string data;    // $XDG_DATA_HOME or ~/.local/share
  std::string config;  // $XDG_CONFIG_HOME or ~/.config
  std::string Record() const { return data + "/qurve/installed-files"; }
  // Where the installers write (their databases too) and the record.
  std::vector<std::string> Watched() const {
    return {data + "/applications", data + "/icons/hicolor", data + "/mime",
            config + "/menus",      home + "/.gnome",        data + "/qurve"};
  }
};

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool FindPlaces(Places* places) {
  places->home = Environment("HOME");
  if (places->home.empty()) {
    if (const passwd* user = ::getpwuid(::getuid())) places->home = user->pw_dir;
  }
  while (places->home.size() > 1 && places->home.back() == '/') places->home.pop_back();
  if (places->home.empty() || places->home[0] != '/') return false;
  std::string data = Environment("XDG_DATA_HOME"), config = Environment("XDG_CONFIG_HOME");
  places->data = !data.empty() && data[0] == '/' ? data : places->home + "/.local/share";
  places->config = !config.empty() && config[0] == '/' ? config : places->home + "/.config";
  return true;
}

// One registration step: what it registers (for messages), the installer's
// argument vectors, and the file it makes under the data folder.
struct Step {
  const char* what;
  std::vector<const char*> install;
  std::vector<const char*> uninstall;  // empty: the file goes, then `refresh` runs
  const char* made;
  std::vector<const char*> refresh;  // after the file went: the database again
};

// The steps in the order the desktop needs them; removal goes backwards.
// xdg-mime cannot remove a type without its file beside the launcher, so the
// type's file is removed here and the database rebuilt as xdg-mime would.
const std::vector<Step>& Steps() {
  static const std::vector<Step> steps = {
      {"the file type text/x-qurve-formula",
       {"xdg-mime", "install", "--mode", "user", "--novendor", "qurve.xml"},
       {},
       "mime/packages/qurve.xml",
       {"update-mime-database", "@mime"}},
      {"the 48 x 48 icon",
       {"xdg-icon-resource", "install", "--mode", "user", "--novendor", "--context", "apps",
        "--size", "48", "qurve-48.png", "qurve"},
       {"xdg-icon-resource", "uninstall", "--mode", "user", "--context", "apps", "--size", "48",
        "qurve"},
       "icons/hicolor/48x48/apps/qurve.png",
       {}},
      {"the 256 x 256 icon",
       {"xdg-icon-resource", "install", "--mode", "user", "--novendor", "--context", "apps",
        "--size", "256", "qurve-256.png", "qurve"},
       {"xdg-icon-resource", "uninstall", "--mode", "user", "--context", "apps", "--size", "256",
        "qurve"},
       "icons/hicolor/256x256/apps/qurve.png",
       {}},
      {"the menu entry",
       {"xdg-desktop-menu", "install", "--mode", "user", "--novendor", "qurve.desktop"},
       {"xdg-desktop-menu", "uninstall", "--mode", "user", "--novendor", "qurve.desktop"},
       "applications/qurve.desktop",
       {}},
  };
  return steps;
}

constexpr const char* kFiles[] = {"qurve.xml", "qurve-48.png", "qurve-256.png", "qurve.desktop"};

// Starts one installer, found on PATH, with standard error into a pipe, and
// waits for it. False with the reason. What it said on standard error is in
// *said (they also say why when they end well having done nothing).
bool RunTool(const std::vector<std::string>& args, std::string* reason, std::string* said) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int errors[2];
  if (::pipe2(errors, O_CLOEXEC) != 0) {
    *reason = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  pid_t child = 0;
  int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(errors[1]);
  said->clear();
  char buffer[512];
  for (ssize_t n; spawned == 0 && (n = ::read(errors[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said->append(buffer, size_t(n));
  }
  ::close(errors[0]);
  if (spawned != 0) {
    *reason = "cannot start " + args[0] + ": " + std::strerror(spawned);
    return false;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *reason =
      args[0] + (WIFEXITED(status) ? " ended with status " + std::to_string(WEXITSTATUS(status))
                                   : std::string(" was killed"));
  return false;
}

// "@mime" in an argument vector stands for the data folder's mime folder.
std::vector<std::string> Arguments(const std::vector<const char*>& vector, const Places& places) {
  std::vector<std::string> args;
  for (const char* a : vector)
    args.push_back(std::strcmp(a, "@mime") == 0 ? places.data + "/mime" : a);
  return args;
}

void StepFailed(const char* doing, const Step& step, const std::string& reason,
                const std::string& said) {
  std::fprintf(stderr, "install: %s %s failed: %s\n", doing, step.what, reason.c_str());
  if (!said.empty()) std::fprintf(stderr, "%s%s", said.c_str(), said.back() == '\n' ? "" : "\n");
}

// Runs the step's installer; it must end well and leave its file.
bool Register(const Step& step, const Places& places) {
  std::string reason, said;
  const std::string made = places.data + "/" + step.made;
  if (RunTool(Arguments(step.install, places), &reason, &said) && Exists(made)) return true;
  if (reason.empty()) reason = step.install[0] + std::string(" did not make ") + made;
  StepFailed("registering", step, reason, said);
  return false;
}

bool Unregister(const Step& step, const Places& places) {
  std::string reason, said;
  const std::string made = places.data + "/" + step.made;
  bool ok;
  if (step.uninstall.empty()) {
    ok = (::unlink(made.c_str()) == 0 || errno == ENOENT);
    if (!ok) reason = "cannot remove " + made + ": " + std::strerror(errno);
    if (ok && Exists(places.data + "/mime"))
      ok = RunTool(Arguments(step.refresh, places), &reason, &said);
  } else {
    ok = RunTool(Arguments(step.uninstall, places), &reason, &said);
  }
  if (ok && !Exists(made)) return true;
  if (reason.empty()) reason = step.uninstall[0] + std::string(" left ") + made;
  StepFailed("removing", step, reason, said);
  return false;
}

// Works in the launcher's own folder, wherever it was started from.
bool EnterOwnFolder() {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return false;
  path.resize(size_t(n));
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return false;
  path.resize(slash);
  return ::chdir(path.empty() ? "/" : path.c_str()) == 0;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  for (const std::string& p : b)
    if (std::find(a.begin(), a.end(), p) == a.end()) a.push_back(p);
  return a;
}

// The association the menu entry's installer adds to the user's defaults
// goes with the entry: the list goes too when nothing else is left in it.
std::vector<std::string> WithoutAssociations(std::vector<std::string> made, const Places& places) {
  const std::string list = places.data + "/applications/defaults.list";
  if (!RemoveAssociations(list, "qurve.desktop"))
    made.erase(std::remove(made.begin(), made.end(), list), made.end());
  return made;
}

int FailedInstall(const Tree& before, const Places& places) {
  RemoveMade(WithoutAssociations(Added(before, Snapshot(places.Watched(), places.home)), places),
             places.Watched());
  std::fprintf(stderr, "install: nothing was registered\n");
  return kExitFailed;
}

int Install(const Places& places) {
  if (!EnterOwnFolder()) {
    std::fprintf(stderr, "install: cannot find the launcher's own folder\n");
    return kExitFailed;
  }
  for (const char* file : kFiles) {
    if (::access(file, R_OK) != 0) {
      std::fprintf(stderr, "install: %s is missing beside the launcher; nothing was registered\n",
                   file);
      return kExitFailed;
    }
  }
  const Tree before = Snapshot(places.Watched(), places.home);
  for (const Step& step : Steps())
    if (!Register(step, places)) return FailedInstall(before, places);
  const Tree after = Snapshot(places.Watched(), places.home);
  SetModes(before, after);
  // the record lists itself, and its folder when this run made it
  std::vector<std::string> made = Joined(ReadRecord(places.Record()), Added(before, after));
  const std::string folder = places.data + "/qurve";
  if (!Exists(folder)) {
    ::mkdir(folder.c_str(), 0755);
    made = Joined(made, {folder});
  }
  made = Joined(made, {places.Record()});
  if (!WriteRecord(places.Record(), made)) {
    std::fprintf(stderr, "install: cannot write the record %s: %s\n", places.Record().c_str(),
                 std::strerror(errno));
    return FailedInstall(before, places);
  }
  std::printf("install: registered " QURVE_PRODUCT_NAME " for this user (%s):\n",
              places.home.c_str());
  for (const Step& step : Steps())
    std::printf("  %s: %s/%s\n", step.what, places.data.c_str(), step.made);
  std::printf("  what install --uninstall removes: %s\n", places.Record().c_str());
  return kExitSuccess;
}

int Uninstall(const Places& places) {
  EnterOwnFolder();
  const std::vector<std::string> record = ReadRecord(places.Record());
  const Tree before = Snapshot(places.Watched(), places.home);
  bool registered = !record.empty();
  for (auto step = Steps().rbegin(); step != Steps().rend(); ++step) {
    registered = registered || Exists(places.data + "/" + step->made);
    if (!Unregister(*step, places)) return kExitFailed;
  }
  const Tree after = Snapshot(places.Watched(), places.home);
  SetModes(before, after);
  // what the installers made while removing (their dummies) goes as well
  std::vector<std::string> made = Joined(record, Added(before, after));
  made = WithoutAssociations(Joined(made, {places.Record()}), places);
  std::vector<std::string> removed = RemoveMade(made, places.Watched());
  if (!registered) {
    std::printf("install: " QURVE_PRODUCT_NAME
                " was not registered for this user; nothing to remove\n");
    return kExitSuccess;
  }
  std::printf("install: removed " QURVE_PRODUCT_NAME "'s registration for this user (%s):\n",
              places.home.c_str());
  for (const Step& step : Steps())
    std::printf("  %s: %s/%s\n", step.what, places.data.c_str(), step.made);
  if (!removed.empty())
    std::printf("  and %zu files and folders the registration made\n", removed.size());
  return kExitSuccess;
}

constexpr char kUsage[] =
    "Usage: install [--uninstall | --help]\n"
    "Registers " QURVE_PRODUCT_NAME
    " with the current user's desktop: its menu entry, its icons\n"
    "and the formula file type, from the files beside this launcher, and says where.\n"
    "  --uninstall   remove that registration again, and what it made\n"
    "  --help        show this help\n";

}  // namespace
}  // namespace install

int main(int argc, char** argv) {
  using namespace install;
  const std::string option = argc > 1 ? argv[1] : "";
  if (argc > 2 || (argc == 2 && option != "--help" && option != "--uninstall")) {
    std::fprintf(stderr, "install: unknown argument '%s'\n%s", argc > 2 ? argv[2] : argv[1],
                 kUsage);
    return kExitUsage;
  }
  if (option == "--help") {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitSuccess : kExitFailed;
  }
  // the files made are the user's to read, as any installed file
  ::umask(022);
  Places places;
  if (!FindPlaces(&places)) {
    std::fprintf(stderr, "install: cannot find the home folder (HOME is not set)\n");
    return kExitFailed;
  }
  return option == "--uninstall" ? Uninstall(places) : Install(places);
}
