// Running the real qurve-render binary from a test: the command line in a
// folder of the test's own, standard output and error kept in files there.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qurve::test {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs qurve-render with `args` (shell words) in `dir`; `before` runs first
// in the same shell.
inline Outcome RunRender(const std::filesystem::path& dir, const std::string& args,
                         const std::string& before = "") {
  const std::string out = (dir / "stdout").string();
  const std::string err = (dir / "stderr").string();
  std::string cmd = "cd '" + dir.string() + "' && " + before + " '" QURVE_RENDER_BIN "' " + args +
                    " >'" + out + "' 2>'" + err + "'";
  int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(out), ReadAll(err)};
}

}  // namespace qurve::test
