// What the desktop's installers change in the user's folders: the paths
// under a few folders before and after a step, the paths a registration
// made (kept in a record file), and their removal.
//
// Plain POSIX and the C++ library only: the launcher shares no code with
// the plotting program.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace install {

// Every path under the watched folders (recursively, links not followed),
// and those of the folders' parents up to the home folder that exist, with
// their modes (type and permission bits).
using Tree = std::map<std::string, mode_t>;
Tree Snapshot(const std::vector<std::string>& folders, const std::string& home);

// The paths of `after` that `before` does not hold.
std::vector<std::string> Added(const Tree& before, const Tree& after);

// New files get 0644 and new folders 0755 (the installers make them
// private); paths that were there before get their modes back.
void SetModes(const Tree& before, const Tree& after);

// The record: one path per line after a comment line. Missing: empty.
std::vector<std::string> ReadRecord(const std::string& path);
// Written whole (a temporary renamed over it), mode 0644. False with errno.
bool WriteRecord(const std::string& path, const std::vector<std::string>& paths);

// Removes the paths made by a registration, deepest first, that are still
// there: a file only when the topmost made folder around it, up to the
// watched folder it lies in (or the file itself), holds nothing else but
// made paths, so that nothing another program or the user put there since
// is lost with it (a generated database stays while another program's
// entry is in it); a folder only when empty. Returns the paths removed.
std::vector<std::string> RemoveMade(const std::vector<std::string>& made,
                                    const std::vector<std::string>& watched);

// Removes the lines naming `entry` (an association "type=entry;") from a
// desktop association list; true when the file holds nothing else but its
// section header afterwards (or does not exist).
bool RemoveAssociations(const std::string& list, const std::string& entry);

bool Exists(const std::string& path);

}  // namespace install
