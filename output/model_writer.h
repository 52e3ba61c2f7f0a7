// The model writer's face: Assimp (about 10 MB of code and the libraries it
// draws in) is not linked into the programs but lives in a module of its
// own, qurve-models.so, opened only when a format written through Assimp
// is asked for (module_loader.h). model_file.h is the face the rest of the
// program sees; this is the boundary between it and the module.
#pragma once

#include <string>

#include "output/mesh.h"

namespace qurve::output {

// How an export failed: memory (the program's own message follows) or
// Assimp's reason in the text.
enum class ModelWriterStatus { kOk, kNoMemory, kFailed };

struct ModelWriterRequest {
  const char* exporter;  // Assimp's exporter
  bool colours;          // the mesh's colours per vertex, when it has them
  bool normals;          // the mesh's normals per vertex
  // The exporter writes only into a file of its own naming (3MF): it writes
  // into a temporary folder, which goes afterwards.
  bool throughFile;
};

// The module's one entry. The number in the name changes with the
// interface, so that a module of another version is refused instead of
// called.
using ModelWriterEntry = ModelWriterStatus(const Mesh& mesh, const ModelWriterRequest& request,
                                           std::string* bytes, std::string* error);
inline constexpr char kModelModuleFile[] = "qurve-models.so";
inline constexpr char kModelWriterName[] = "qurve_write_model_1";

}  // namespace qurve::output
