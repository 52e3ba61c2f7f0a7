// 3D model files of the chart's surface: STL, OBJ, PLY, glTF (binary),
// 3MF through Assimp, and the points as CSV. Everything is encoded in memory
// first and written whole afterwards (whole_file.h).
#pragma once

#include <cstdint>
#include <string>

#include "evaluation/pipeline.h"
#include "output/mesh.h"
#include "output/solid.h"

namespace qurve::output {

enum class ModelFormat { kStl, kObj, kPly, kGlb, k3mf, kCsv };

struct ModelFormatInfo {
  ModelFormat format;
  const char* extension;  // lower case, without the dot
  const char* name;       // for menus and messages
  const char* exporter;   // Assimp's exporter; null: the point table
  bool colours;           // holds a colour per vertex
};

// The formats in the order dialogs offer them.
extern const ModelFormatInfo kModelFormats[6];

const ModelFormatInfo& ModelFormatInfoOf(ModelFormat format);
// The format a file name's extension asks for (any letter case); false when
// the extension is none of them.
bool ModelFormatFromPath(const std::string& path, ModelFormat* format);

struct ModelRequest {
  ModelFormat format = ModelFormat::kStl;
  ModelShape shape;  // size and solid; the point table ignores it
};

// What a model file holds, for the messages.
struct ModelSummary {
  uint32_t vertices = 0;
  uint32_t triangles = 0;
};

// The mesh a model file of the chart holds: its surface as it stands (the
// time step shown), coloured by height with the view's colour map, shaped
// as asked. False with the reason.
bool ChartModelMesh(const Chart& chart, const ModelRequest& request, Mesh* mesh,
                    std::string* error);

// A mesh in a model format (not CSV). False with the reason (Assimp's, or
// the message of kNotEnoughMemory).
bool EncodeMesh(const Mesh& mesh, ModelFormat format, std::string* bytes, std::string* error);

// The chart's model file: the mesh in its format, or the point table. False
// with the reason.
bool EncodeChartModel(const Chart& chart, const ModelRequest& request, std::string* bytes,
                      std::string* error, ModelSummary* summary = nullptr);

}  // namespace qurve::output
