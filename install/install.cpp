// install: registers Surface Plot with the current user's desktop and ends.
//
// The build writes the program's desktop entry, its file type and its icons
// into the folder of this launcher. Run from there, the launcher hands them to
// the desktop's own installers (xdg-utils): the file type first, because the
// entry names it, then the icons, then the menu entry, whose installation also
// refreshes the desktop's database. The files are named relative to the
// launcher's own folder, wherever it is started from; when one is missing the
// launcher says so on stderr and registers nothing. --help says what it does.
//
// The launcher opens no window and writes nothing else: the
// installers run with their standard streams on /dev/null. Their results are
// not examined; a missing file or a missing tool ends the launcher just the
// same, with exit code 0. The installers are started directly with an argument
// vector, never through a shell, and always for the current user (the xdg
// tools would otherwise pick the system-wide folders when run as root, where an
// entry pointing into a build tree does not belong).
//
// It shares no code with the plotting program: only the C library.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

using Command = const char* const*;

// clang-format off
constexpr const char* kMimeType[] = {
    "xdg-mime", "install", "--mode", "user", "--novendor", "qurve.xml", nullptr};
constexpr const char* kIcon48[] = {
    "xdg-icon-resource", "install", "--mode", "user", "--novendor",
    "--context", "apps", "--size", "48", "qurve-48.png", "qurve", nullptr};
constexpr const char* kIcon256[] = {
    "xdg-icon-resource", "install", "--mode", "user", "--novendor",
    "--context", "apps", "--size", "256", "qurve-256.png", "qurve", nullptr};
constexpr const char* kMenuEntry[] = {
    "xdg-desktop-menu", "install", "--mode", "user", "--novendor", "qurve.desktop", nullptr};
// clang-format on

// The registration steps in the order the desktop needs them.
constexpr Command kInstallSteps[] = {kMimeType, kIcon48, kIcon256, kMenuEntry};

// Points the child's standard input, output and error at /dev/null.
bool SilenceStreams(posix_spawn_file_actions_t* actions) {
  for (int fd = 0; fd <= 2; ++fd) {
    const int flags = fd == 0 ? O_RDONLY : O_WRONLY;
    if (posix_spawn_file_actions_addopen(actions, fd, "/dev/null", flags, 0) != 0) {
      return false;
    }
  }
  return true;
}

// Starts one installer, found on PATH, and waits for it to end. A step that
// cannot start is skipped like one that fails.
void RunStep(Command argv) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    return;
  }
  pid_t child = 0;
  // posix_spawnp does not modify the vector; its signature predates const.
  if (SilenceStreams(&actions) && posix_spawnp(&child, argv[0], &actions, nullptr,
                                               const_cast<char* const*>(argv), environ) == 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

constexpr const char* kFiles[] = {"qurve.xml", "qurve-48.png", "qurve-256.png", "qurve.desktop"};

constexpr const char kHelp[] =
    "Usage: install [--help]\n"
    "Registers Surface Plot with the current user's desktop: its menu entry, its icons\n"
    "and the formula file type, from the files beside this launcher.\n";

// Works in the launcher's own folder, wherever it was started from.
bool EnterOwnFolder() {
  static char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = 0;
  char* slash = std::strrchr(path, '/');
  if (!slash) return false;
  *slash = 0;
  return chdir(path[0] ? path : "/") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  EnterOwnFolder();
  for (const char* file : kFiles) {
    if (access(file, R_OK) != 0) {
      std::fprintf(stderr, "install: %s is missing beside the launcher; nothing was registered\n",
                   file);
      return 0;
    }
  }
  for (Command step : kInstallSteps) {
    RunStep(step);
  }
  return 0;
}
