// File > Export Model: the surface as a 3D model (STL, OBJ, PLY, glTF,
// 3MF), as a solid for printing, or its points as CSV.
#pragma once

#include <QString>
#include <functional>

#include "output/model_file.h"

class QWidget;

namespace qurve {

struct CommandContext;

struct ModelChoice {
  QString path;
  output::ModelRequest request;
};

// The real question: the format, the size and the solid, then the file,
// starting from *choice (the last answer). False when cancelled.
bool AskModel(QWidget* owner, ModelChoice* choice);
// AskModel that starts from its own last answer in this run.
std::function<bool(QWidget* owner, ModelChoice* choice)> ModelDialog();

// The surface as the chart shows it now (the time step shown); the status
// bar says where it went, with its vertices and triangles; a surface that
// makes no solid, or a file that cannot be written, gets a message saying why.
void ExportModelCommand(const CommandContext& context);

}  // namespace qurve
