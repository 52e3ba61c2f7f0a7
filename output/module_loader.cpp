/*
 * Finds the optional output modules and opens their entries. ModuleFolder locates the folder from
 * the program's own file; OpenModuleEntry loads a module from it with dlopen and looks up its
 * entry with dlsym, turning each failure into a message naming the part. LoaderLackedMemory
 * decides whether that message starts with the program's out-of-memory text, from errno or from
 * known phrases in the loader's text.
 */
#include "output/module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "runtime/status.h"

namespace qurve::output {

namespace {

std::string ProgramFile() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink writes no terminating NUL, and a length that fills the whole buffer may be truncated,
  // so both cases give an empty name.
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) return {};
  return std::string(path, static_cast<size_t>(length));
}

bool IsWithin(const std::string& path, const std::string& folder) {
  // The '/' check keeps "/a/bc/q" out of folder "/a/b", while "/a/b/bin/q" is within it.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// What the loader says when it cannot map a module or its libraries: out of
// address space under a limit (ulimit -v), or out of memory.
const char* const kLackOfMemoryTexts[] = {
    "cannot map",
    "failed to map",
    "cannot allocate memory",
    "cannot mmap",
    "cannot create shared object descriptor",
    "out of memory",
};

bool ContainsWithoutCase(const std::string& text, const char* part) {
  for (size_t i = 0; i < text.size(); ++i) {
    size_t k = 0;
    // Only the text is lowered, so each part must already be in lower case, as all of
    // kLackOfMemoryTexts are.
    while (part[k] && i + k < text.size() &&
           std::tolower(static_cast<unsigned char>(text[i + k])) == part[k])
      ++k;
    if (!part[k]) return true;
  }
  return false;
}

}  // namespace

std::string ModuleFolder() {
  const std::string program = ProgramFile();
  if (program.empty()) return {};
  if (IsWithin(program, QURVE_BUILD_TREE)) return QURVE_BUILD_TREE "/lib/qurve";
  // Keeps the program's folder with its trailing slash: "/usr/bin/qurve" gives "/usr/bin/"
  // followed by QURVE_MODULES_FROM_BIN.
  return program.substr(0, program.rfind('/') + 1) + QURVE_MODULES_FROM_BIN;
}

bool LoaderLackedMemory(const std::string& text, int error) {
  if (error == ENOMEM) return true;
  for (const char* part : kLackOfMemoryTexts)
    if (ContainsWithoutCase(text, part)) return true;
  return false;
}

void* OpenModuleEntry(const char* file, const char* entry, const char* part, std::string* error) {
  const std::string folder = ModuleFolder();
  if (folder.empty()) {
    *error = std::string(part) + " could not be loaded: the program's own file is unknown";
    return nullptr;
  }
  const std::string path = folder + "/" + file;
  // Cleared so that errno read straight after dlopen reflects only this call, before dlerror or
  // string building can change it.
  errno = 0;
  // RTLD_NODELETE: the module and its libraries stay, for the objects it made
  // and for the next output.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  const int openError = errno;
  if (!module) {
    const char* text = ::dlerror();
    const std::string reason = text ? text : path + ": unknown error";
    *error =
        LoaderLackedMemory(reason, openError)
            ? std::string(ErrorMessage(kNotEnoughMemory)) + " for " + part + " (" + reason + ")"
            : std::string(part) + " could not be loaded: " + reason;
    return nullptr;
  }
  void* function = ::dlsym(module, entry);
  if (!function)
    *error = std::string(part) + " in " + path + " is of another version (it has no " + entry + ")";
  ::dlclose(module);  // it stays loaded (RTLD_NODELETE)
  return function;
}

}  // namespace qurve::output
