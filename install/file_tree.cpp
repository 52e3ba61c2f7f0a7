/*
 * Records the mode of every path under some folders, so that trees taken before and after an
 * installer runs can be compared to find new paths and to set or restore permissions. Walk fills
 * the path-to-mode map with lstat, so links are listed but not followed. Snapshot also adds
 * existing ancestors up to the home folder, so that new intermediate folders count too. RemoveMade
 * deletes recorded paths deepest first, and checks each file's surroundings with a fresh walk.
 * Files are rewritten whole through a temporary that is renamed over them.
 */
#include "install/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>

#include "qurve_version.h"

namespace install {

namespace {

std::string Parent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // "a/b" gives "a" and "/a" gives "/"; a name without any slash also gives "/".
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

void Walk(const std::string& path, Tree* tree) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return;
  (*tree)[path] = info.st_mode;
  if (!S_ISDIR(info.st_mode)) return;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // Names are collected and the directory closed before recursing, so only one directory handle is
  // open at a time whatever the depth.
  for (const std::string& name : names) Walk(path + "/" + name, tree);
}

bool Inside(const std::string& path, const std::string& folder) {
  // The '/' check keeps "/home/ab" from counting as inside "/home/a"; the folder itself is not
  // inside.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// Everything below `top` (itself included) is among `made`.
bool OnlyMade(const std::string& top, const std::set<std::string>& made) {
  Tree now;
  Walk(top, &now);
  return std::all_of(now.begin(), now.end(), [&](const auto& p) { return made.count(p.first); });
}

size_t Depth(const std::string& path) { return size_t(std::count(path.begin(), path.end(), '/')); }

bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) lines->push_back(line);
  return true;
}

// Written to a temporary beside it, then renamed over it, with `mode`.
bool WriteWhole(const std::string& path, const std::string& text, mode_t mode) {
  // The temporary lies in the same folder, so the rename stays on one file system; it is created
  // 0600 and only then given `mode`.
  std::string temporary = Parent(path) + "/.install-" + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // Interrupted writes are retried; a write of zero bytes ends the loop as a failure.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    // Saved because unlink may change errno, and callers report strerror(errno).
    int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
  }
  return ok;
}

}  // namespace

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

Tree Snapshot(const std::vector<std::string>& folders, const std::string& home) {
  Tree tree;
  for (const std::string& folder : folders) {
    // Climbing stops at home, which Inside excludes: with folder /h/.local/share/mime and home /h,
    // this records /h/.local/share and /h/.local.
    for (std::string up = Parent(folder); Inside(up, home); up = Parent(up)) {
      struct stat info {};
      if (::lstat(up.c_str(), &info) == 0) tree[up] = info.st_mode;
    }
    Walk(folder, &tree);
  }
  return tree;
}

std::vector<std::string> Added(const Tree& before, const Tree& after) {
  std::vector<std::string> added;
  for (const auto& [path, mode] : after)
    if (!before.count(path)) added.push_back(path);
  return added;
}

void SetModes(const Tree& before, const Tree& after) {
  for (const auto& [path, mode] : after) {
    // Skipped because chmod follows links and would change their targets.
    if (S_ISLNK(mode)) continue;
    auto old = before.find(path);
    mode_t wanted;
    // New files get 0755 only when some execute bit is set: 0700 becomes 0755, while 0600 becomes
    // 0644.
    if (old != before.end())
      wanted = old->second & 07777;
    else if (S_ISDIR(mode))
      wanted = 0755;
    else
      wanted = (mode & 0111) ? 0755 : 0644;
    if ((mode & 07777) != wanted) ::chmod(path.c_str(), wanted);
  }
}

std::vector<std::string> ReadRecord(const std::string& path) {
  std::vector<std::string> lines, paths;
  ReadLines(path, &lines);
  for (const std::string& line : lines)
    if (!line.empty() && line[0] == '/') paths.push_back(line);
  return paths;
}

bool WriteRecord(const std::string& path, const std::vector<std::string>& paths) {
  std::string text = "# Made by " QURVE_PRODUCT_NAME
                     "'s install for this user; install --uninstall removes them.\n";
  for (const std::string& p : paths)
    if (p.find('\n') == std::string::npos) text += p + "\n";
  return WriteWhole(path, text, 0644);
}

std::vector<std::string> RemoveMade(const std::vector<std::string>& made,
                                    const std::vector<std::string>& watched) {
  const std::set<std::string> recorded(made.begin(), made.end());
  std::vector<std::string> order(recorded.begin(), recorded.end());
  // More slashes come first, so files go before their folders and rmdir finds those folders empty.
  std::stable_sort(order.begin(), order.end(),
                   [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
  std::vector<std::string> removed;
  for (const std::string& path : order) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      if (::rmdir(path.c_str()) == 0) removed.push_back(path);
      continue;
    }
    std::string top = path;
    auto isWatched = [&](const std::string& p) {
      return std::find(watched.begin(), watched.end(), p) != watched.end();
    };
    while (!isWatched(top) && recorded.count(Parent(top)) && Parent(top) != top) top = Parent(top);
    if (OnlyMade(top, recorded) && ::unlink(path.c_str()) == 0) removed.push_back(path);
  }
  return removed;
}

bool RemoveAssociations(const std::string& list, const std::string& entry) {
  std::vector<std::string> lines;
  // A missing list counts as holding nothing else.
  if (!ReadLines(list, &lines)) return true;
  std::string text;
  bool changed = false, onlyHeaders = true;
  for (const std::string& line : lines) {
    size_t equals = line.find('=');
    std::string kept = line;
    if (equals != std::string::npos && line[0] != '#') {
      // "type=a.desktop;b.desktop;" without `entry`
      std::string value, item;
      bool named = false;
      std::istringstream items(line.substr(equals + 1));
      while (std::getline(items, item, ';')) {
        if (item == entry)
          named = true;
        else if (!item.empty())
          value += item + ";";
      }
      changed = changed || named;
      // "t=qurve.desktop;" is dropped, while "t=a.desktop;qurve.desktop;" becomes "t=a.desktop;".
      if (named && value.empty()) continue;
      if (named) kept = line.substr(0, equals + 1) + value;
    }
    if (!kept.empty() && kept[0] != '[') onlyHeaders = false;
    text += kept + "\n";
  }
  struct stat info {};
  // Rewritten only when some line changed, keeping the list's permission bits.
  if (changed && ::stat(list.c_str(), &info) == 0) WriteWhole(list, text, info.st_mode & 07777);
  return onlyHeaders;
}

}  // namespace install
