// The program's optional parts in modules of their own (the video writer,
// the model writer): shared objects opened with dlopen only when an output
// needs them, so that the libraries under them (FFmpeg with its codecs,
// Assimp) take no address space in a run that writes none of it.
//
// The modules sit in one folder found from the program's own file
// (/proc/self/exe), never through PATH or the current folder: a program of
// the build tree takes the tree's lib/qurve/, an installed one the folder
// installed beside its own (QURVE_MODULES_FROM_BIN, lib/qurve/ of the same
// prefix).
#pragma once

#include <string>

namespace qurve::output {

// The folder the modules are in, or empty when the program's own file
// cannot be read.
std::string ModuleFolder();

// Opens the module `file` of ModuleFolder() and finds its entry `entry`.
// A module once opened stays in the process (what it made may outlive any
// one caller). Null with the reason when the module is missing, broken or
// of another version; when the loader ran out of memory or address space,
// the reason starts with the message of kNotEnoughMemory. `part` names the
// module in messages ("the video writer").
void* OpenModuleEntry(const char* file, const char* entry, const char* part, std::string* error);

// Whether the loader's failure (its text and errno) comes from a lack of
// memory or address space.
bool LoaderLackedMemory(const std::string& text, int error);

}  // namespace qurve::output
