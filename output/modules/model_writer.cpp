// The model writer module (qurve-models.so): a mesh in one of Assimp's
// formats, in memory.
#include "output/model_writer.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <unistd.h>

#include <assimp/Exporter.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>

namespace qurve::output {
namespace {

// Assimp keeps to itself the memory that runs out inside it: an export fails
// with no reason at all, or its memory blob reports "the file became too
// large". A valid mesh written into memory fails for nothing else.
const char* const kLackOfMemoryTexts[] = {"became too large", "bad_alloc", "memory"};

ModelWriterStatus ExportFailed(const char* reason, std::string* error) {
  const std::string text = reason ? reason : "";
  bool memory = text.empty();
  for (const char* part : kLackOfMemoryTexts) memory = memory || text.find(part) != text.npos;
  if (memory) return ModelWriterStatus::kNoMemory;
  *error = "the model could not be encoded: " + text;
  return ModelWriterStatus::kFailed;
}

aiColor4D ColourOf(uint32_t argb) {
  return aiColor4D(float((argb >> 16) & 0xFF) / 255, float((argb >> 8) & 0xFF) / 255,
                   float(argb & 0xFF) / 255, 1);
}

// One mesh with one plain material.
std::unique_ptr<aiScene> SceneOf(const Mesh& mesh, bool colours, bool normals) {
  auto scene = std::make_unique<aiScene>();
  // the mesh on a child of the root: the 3MF writer looks only there
  scene->mRootNode = new aiNode("model");
  auto* node = new aiNode("surface");
  node->mParent = scene->mRootNode;
  node->mNumMeshes = 1;
  node->mMeshes = new unsigned[1]{0};
  scene->mRootNode->addChildren(1, &node);
  auto* material = new aiMaterial();
  const aiString name("surface");
  material->AddProperty(&name, AI_MATKEY_NAME);
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial* [1] { material };
  auto* m = new aiMesh();
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh* [1] { m };
  m->mName = name;
  m->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  const uint32_t n = mesh.VertexCount(), t = mesh.TriangleCount();
  m->mNumVertices = n;
  m->mVertices = new aiVector3D[n];
  if (normals) m->mNormals = new aiVector3D[n];
  if (colours && !mesh.colours.empty()) m->mColors[0] = new aiColor4D[n];
  for (uint32_t v = 0; v < n; ++v) {
    const double* p = &mesh.positions[size_t{v} * 3];
    const double* d = &mesh.normals[size_t{v} * 3];
    m->mVertices[v] = aiVector3D(float(p[0]), float(p[1]), float(p[2]));
    if (normals) m->mNormals[v] = aiVector3D(float(d[0]), float(d[1]), float(d[2]));
    if (m->mColors[0]) m->mColors[0][v] = ColourOf(mesh.colours[v]);
  }
  m->mNumFaces = t;
  m->mFaces = new aiFace[t];
  for (uint32_t f = 0; f < t; ++f) {
    m->mFaces[f].mNumIndices = 3;
    m->mFaces[f].mIndices = new unsigned[3];
    for (int k = 0; k < 3; ++k) m->mFaces[f].mIndices[k] = mesh.triangles[size_t{f} * 3 + k];
  }
  return scene;
}

// Assimp's 3MF writer zips straight into a file of its own naming, never into
// memory: it writes into a folder made for it, which goes afterwards.
ModelWriterStatus ExportThroughFile(Assimp::Exporter* exporter, const aiScene* scene,
                                    const char* id, std::string* bytes, std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qurve-model-XXXXXX";
  if (!::mkdtemp(folder.data())) {
    *error = std::string("no temporary folder for the model: ") + std::strerror(errno);
    return ModelWriterStatus::kFailed;
  }
  const std::string path = folder + "/model." + id;
  const bool written = exporter->Export(scene, id, path, 0u) == AI_SUCCESS;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  const bool read = written && in.good();
  std::remove(path.c_str());
  ::rmdir(folder.c_str());
  if (!written) return ExportFailed(exporter->GetErrorString(), error);
  if (!read) {
    *error = "the model could not be read back from its temporary file";
    return ModelWriterStatus::kFailed;
  }
  *bytes = contents.str();
  return ModelWriterStatus::kOk;
}

ModelWriterStatus WriteModel(const Mesh& mesh, const ModelWriterRequest& request,
                             std::string* bytes, std::string* error) {
  std::unique_ptr<aiScene> scene = SceneOf(mesh, request.colours, request.normals);
  Assimp::Exporter exporter;
  if (request.throughFile)
    return ExportThroughFile(&exporter, scene.get(), request.exporter, bytes, error);
  const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), request.exporter, 0u);
  if (!blob) return ExportFailed(exporter.GetErrorString(), error);
  bytes->assign(static_cast<const char*>(blob->data), blob->size);
  return ModelWriterStatus::kOk;
}

}  // namespace
}  // namespace qurve::output

// The module's entry (model_writer.h). Nothing thrown leaves the module.
extern "C" [[gnu::visibility("default")]] qurve::output::ModelWriterStatus qurve_write_model_1(
    const qurve::output::Mesh& mesh, const qurve::output::ModelWriterRequest& request,
    std::string* bytes, std::string* error) {
  using qurve::output::ModelWriterStatus;
  try {
    return qurve::output::WriteModel(mesh, request, bytes, error);
  } catch (const std::bad_alloc&) {
    return ModelWriterStatus::kNoMemory;
  } catch (const std::exception& e) {
    *error = std::string("the model could not be encoded: ") + e.what();
  }
  return ModelWriterStatus::kFailed;
}
