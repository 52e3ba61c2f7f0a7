/*
 * Turns the chart's evaluated surface into a model file's bytes. EncodeChartModel is the entry
 * point: CSV is a point table of the chart, and any other format goes through ChartModelMesh and
 * then EncodeMesh. ChartModelMesh builds the surface mesh, colours it by height when the format
 * carries colours, passes it to ShapeModel when a size or thickness is asked for, and checks that
 * it fits single precision. EncodeMesh hands formats with an exporter name to a loaded module. It
 * writes STL, glTF binary and PLY itself, each into a string sized in advance and filled through
 * ByteWriter.
 */
#include "output/model_file.h"

#include <strings.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "output/model_writer.h"
#include "output/module_loader.h"
#include "output/point_table.h"
#include "qurve_version.h"
#include "render/colour_map.h"
#include "runtime/status.h"

namespace qurve::output {

// OBJ (without a material file, so that one file holds the model) and 3MF
// through Assimp. STL, PLY and glTF binary are written here, where Assimp
// fell short: its STL gives each facet the average of its corners' vertex
// normals (admesh then corrects nearly every facet's); its binary PLY writes
// the colours as four floats where its header declares four bytes (its text
// PLY, "list uchar int" faces in text, is more than meshio reads); its glTF
// took 67 ms for a 200 x 200 surface, 8 times the evaluation and drawing of
// the chart (these writers: a few milliseconds).
const ModelFormatInfo kModelFormats[6] = {
    {ModelFormat::kStl, "stl", "STL", nullptr, false},
    {ModelFormat::kObj, "obj", "Wavefront OBJ", "objnomtl", false},
    {ModelFormat::kPly, "ply", "PLY", nullptr, true},
    {ModelFormat::kGlb, "glb", "glTF binary", nullptr, true},
    {ModelFormat::k3mf, "3mf", "3MF", "3mf", false},
    {ModelFormat::kCsv, "csv", "CSV points", nullptr, false},
};

// Indexes the table by the enum's value, so kModelFormats must list the formats in the enum's
// order.
const ModelFormatInfo& ModelFormatInfoOf(ModelFormat format) {
  return kModelFormats[static_cast<int>(format)];
}

bool ModelFormatFromPath(const std::string& path, ModelFormat* format) {
  const size_t dot = path.rfind('.');
  // Rejects a path with no dot, or one whose last dot is in a directory name, as in dir.v2/model.
  // The match below ignores case, so model.STL gives STL.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  const std::string extension = path.substr(dot + 1);
  for (const ModelFormatInfo& info : kModelFormats) {
    if (strcasecmp(extension.c_str(), info.extension) == 0) {
      *format = info.format;
      return true;
    }
  }
  return false;
}

namespace {

// Each vertex coloured as the shaded view colours its height.
void ColourByHeight(const Chart& chart, Mesh* mesh) {
  const ChartScene scene = CurrentChartScene(chart);
  const ColourMap map = CurrentChartView(chart).style.colourMap;
  const ColourTable table = MakeColourTable(map, chart.colours.grid, chart.colours.wire);
  const HeightRange range = SurfaceHeightRange(scene);
  const SurfacePoint* surface = ChartSurface(chart);
  // One colour per vertex; the loop reads source, which must hold grid indices of the chart's
  // surface.
  mesh->colours.resize(mesh->VertexCount());
  for (uint32_t v = 0; v < mesh->VertexCount(); ++v) {
    // The height comes from the grid point the vertex stands for, not from the mesh's positions.
    // It is taken relative to the scene's middle height and multiplied by 128 before MapIndex
    // picks the colour table entry.
    const double z = (surface[mesh->source[v]].z - scene.zmid) * 128;
    mesh->colours[v] = table.entry[MapIndex(map, range, z)];
  }
}

// The files keep single-precision numbers.
bool FitsInFloat(const Mesh& mesh) {
  for (double c : mesh.positions)
    if (!(std::fabs(c) <= FLT_MAX)) return false;
  return true;
}

// Little-endian values into bytes sized beforehand.
struct ByteWriter {
  // Put does no bounds check, so the string must already be sized for every value written; when
  // the sizes are right, at stops exactly at the end.
  char* at;
  template <typename T>
  void Put(T value) {
    std::memcpy(at, &value, sizeof value);
    at += sizeof value;
  }
};

// Binary little-endian PLY: position, normal and colour per vertex, three
// indices per face.
std::string EncodePly(const Mesh& mesh) {
  const uint32_t n = mesh.VertexCount(), t = mesh.TriangleCount();
  const bool colours = !mesh.colours.empty();
  std::string out = "ply\nformat binary_little_endian 1.0\ncomment " QURVE_PRODUCT_NAME "\n";
  out += "element vertex " + std::to_string(n) + "\n";
  for (const char* p : {"x", "y", "z", "nx", "ny", "nz"})
    out += std::string("property float ") + p + "\n";
  if (colours) out += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
  out += "element face " + std::to_string(t) + "\nproperty list uchar int vertex_indices\n";
  out += "end_header\n";
  const size_t header = out.size();
  // Each vertex takes six floats (24 bytes), plus three colour bytes when there are colours (27).
  // Each face takes one count byte and three 4-byte indices (13). Example: 4 coloured vertices and
  // 2 faces take 108 + 26 = 134 bytes after the header.
  out.resize(header + size_t{n} * (colours ? 27 : 24) + size_t{t} * 13);
  ByteWriter w{out.data() + header};
  for (uint32_t v = 0; v < n; ++v) {
    for (int k = 0; k < 3; ++k) w.Put(float(mesh.positions[size_t{v} * 3 + k]));
    for (int k = 0; k < 3; ++k) w.Put(float(mesh.normals[size_t{v} * 3 + k]));
    if (!colours) continue;
    // Shifts 16, 8 and 0 pick red, green and blue out of 0xFFRRGGBB; alpha is not written.
    for (int shift : {16, 8, 0}) w.Put(uint8_t(mesh.colours[v] >> shift));
  }
  for (uint32_t f = 0; f < t; ++f) {
    w.Put(uint8_t{3});
    // Indices are written as int32, matching the int type of the header's list.
    for (int k = 0; k < 3; ++k) w.Put(int32_t(mesh.triangles[size_t{f} * 3 + k]));
  }
  return out;
}

// Binary STL: an 80-byte header, the count, then per facet its normal (from
// its corners, in full precision), its corners and two zero bytes.
std::string EncodeStl(const Mesh& mesh) {
  const uint32_t t = mesh.TriangleCount();
  // 80 header bytes and a 4-byte facet count, then 50 bytes per facet: 12 floats (normal and three
  // corners, 48 bytes) and the 2-byte attribute. The header is filled with spaces and then begins
  // with the product name, without its terminating zero.
  std::string out(84 + size_t{t} * 50, ' ');
  out.replace(0, sizeof QURVE_PRODUCT_NAME - 1, QURVE_PRODUCT_NAME);
  ByteWriter w{out.data() + 80};
  w.Put(t);
  for (uint32_t f = 0; f < t; ++f) {
    const uint32_t* c = &mesh.triangles[size_t{f} * 3];
    const double* p[3] = {&mesh.positions[size_t{c[0]} * 3], &mesh.positions[size_t{c[1]} * 3],
                          &mesh.positions[size_t{c[2]} * 3]};
    double e1[3], e2[3];
    for (int k = 0; k < 3; ++k) e1[k] = p[1][k] - p[0][k], e2[k] = p[2][k] - p[0][k];
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                   e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A degenerate facet (zero cross product) gets a zero normal instead of a division by zero;
    // the mesh's vertex normals are not used.
    for (double v : n) w.Put(float(length > 0 ? v / length : 0));
    for (const double* corner : p)
      for (int k = 0; k < 3; ++k) w.Put(float(corner[k]));
    w.Put(uint16_t{0});
  }
  return out;
}

// The float corners of the box around the positions, as glTF wants them
// for POSITION.
void FloatBounds(const Mesh& mesh, float (&low)[3], float (&high)[3]) {
  for (int k = 0; k < 3; ++k) low[k] = HUGE_VALF, high[k] = -HUGE_VALF;
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    // Bounds are taken from the float-rounded values, so they enclose exactly the floats written
    // to the binary chunk.
    const float c = float(mesh.positions[i]);
    low[i % 3] = std::min(low[i % 3], c);
    high[i % 3] = std::max(high[i % 3], c);
  }
}

std::string GlbJson(const Mesh& mesh, bool colours, size_t binaryLength) {
  const uint32_t n = mesh.VertexCount(), t = mesh.TriangleCount();
  float low[3], high[3];
  FloatBounds(mesh, low, high);
  char bounds[200];
  std::snprintf(bounds, sizeof bounds, "\"min\":[%.9g,%.9g,%.9g],\"max\":[%.9g,%.9g,%.9g]", low[0],
                low[1], low[2], high[0], high[1], high[2]);
  const std::string N = std::to_string(n);
  // Byte lengths are 12 per vertex for three floats, 4 per vertex for RGBA bytes and 12 per
  // triangle for three uint32 indices. The views follow one another in the order EncodeGlb writes
  // the data.
  const size_t vec3 = size_t{n} * 12, rgba = colours ? size_t{n} * 4 : 0;
  auto view = [](size_t offset, size_t length, int target) {
    return "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
           ",\"byteLength\":" + std::to_string(length) + ",\"target\":" + std::to_string(target) +
           "}";
  };
  std::string json =
      "{\"asset\":{\"version\":\"2.0\",\"generator\":\"" QURVE_PRODUCT_NAME
      "\"},\"scene\":0,"
      "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0,\"name\":\"surface\"}],"
      "\"meshes\":[{\"name\":\"surface\",\"primitives\":[{\"attributes\":{\"POSITION\":0,"
      "\"NORMAL\":1";
  // COLOR_0 names accessor 3 only when there are colours, since the accessor list below adds that
  // accessor only then.
  json += colours ? ",\"COLOR_0\":3},\"indices\":2" : "},\"indices\":2";
  // Mode 4 means triangles. Buffer view target 34962 is the glTF array buffer for vertex data, and
  // 34963 the element array buffer for indices.
  json +=
      ",\"mode\":4,\"material\":0}]}],\"materials\":[{\"name\":\"surface\","
      "\"pbrMetallicRoughness\":{\"metallicFactor\":0,\"roughnessFactor\":1},"
      "\"doubleSided\":true}],\"buffers\":[{\"byteLength\":" +
      std::to_string(binaryLength) + "}],\"bufferViews\":[" + view(0, vec3, 34962) + "," +
      view(vec3, vec3, 34962) + "," + view(2 * vec3, size_t{t} * 12, 34963);
  if (colours) json += "," + view(2 * vec3 + size_t{t} * 12, rgba, 34962);
  // Component types 5126, 5125 and 5121 are glTF's float, unsigned int and unsigned byte.
  json += "],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + N +
          ",\"type\":\"VEC3\"," + bounds +
          "},{\"bufferView\":1,\"componentType\":5126,\"count\":" + N +
          ",\"type\":\"VEC3\"},{\"bufferView\":2,\"componentType\":5125,\"count\":" +
          std::to_string(size_t{t} * 3) + ",\"type\":\"SCALAR\"}";
  if (colours)
    json += ",{\"bufferView\":3,\"componentType\":5121,\"normalized\":true,\"count\":" + N +
            ",\"type\":\"VEC4\"}";
  json += "]}";
  // The JSON chunk's length must be a multiple of 4, and spaces are the padding glTF allows there.
  // Example: 1001 bytes become 1004.
  json.resize((json.size() + 3) / 4 * 4, ' ');  // chunks end on 4 bytes
  return json;
}

// glTF binary: the header, the JSON chunk, then one binary chunk holding the
// positions, normals, indices and colours one after the other.
std::string EncodeGlb(const Mesh& mesh) {
  const uint32_t n = mesh.VertexCount(), t = mesh.TriangleCount();
  const bool colours = !mesh.colours.empty();
  // Every part is a multiple of 4 bytes (28 or 24 per vertex, 12 per triangle), so the binary
  // chunk needs no padding. Example: 4 coloured vertices and 2 triangles take 112 + 24 = 136
  // bytes.
  const size_t binary = size_t{n} * (colours ? 28 : 24) + size_t{t} * 12;
  const std::string json = GlbJson(mesh, colours, binary);
  // A 12-byte header (magic, version, total length), then 8 bytes of chunk header before each
  // chunk's data.
  std::string out(12 + 8 + json.size() + 8 + binary, '\0');
  ByteWriter w{out.data()};
  w.Put(uint32_t{0x46546C67});  // "glTF"
  w.Put(uint32_t{2});
  w.Put(uint32_t(out.size()));
  w.Put(uint32_t(json.size()));
  w.Put(uint32_t{0x4E4F534A});  // "JSON"
  std::memcpy(w.at, json.data(), json.size());
  w.at += json.size();
  w.Put(uint32_t(binary));
  w.Put(uint32_t{0x004E4942});  // "BIN"
  // Positions, normals, indices and colours must be written in this order, to match the byte
  // offsets GlbJson gave the views.
  for (double c : mesh.positions) w.Put(float(c));
  for (double c : mesh.normals) w.Put(float(c));
  for (uint32_t v : mesh.triangles) w.Put(v);
  for (uint32_t v = 0; colours && v < n; ++v)
    for (int shift : {16, 8, 0, 24}) w.Put(uint8_t(mesh.colours[v] >> shift));
  return out;
}

// OBJ and 3MF through the model module, opened when first asked for.
bool EncodeThroughAssimp(const Mesh& mesh, ModelFormat format, std::string* bytes,
                         std::string* error) {
  auto* write = reinterpret_cast<ModelWriterEntry*>(
      OpenModuleEntry(kModelModuleFile, kModelWriterName, "the model writer", error));
  if (!write) return false;
  const ModelFormatInfo& info = ModelFormatInfoOf(format);
  // The third field is true for every format that reaches here except 3MF, and the fourth only for
  // 3MF; colours comes from the format table.
  const ModelWriterRequest request{info.exporter, info.colours, format != ModelFormat::k3mf,
                                   format == ModelFormat::k3mf};
  ModelWriterStatus status = write(mesh, request, bytes, error);
  // Out of memory gets the program's standard message in place of whatever the writer set.
  if (status == ModelWriterStatus::kNoMemory) *error = ErrorMessage(kNotEnoughMemory);
  return status == ModelWriterStatus::kOk;
}

}  // namespace

bool ChartModelMesh(const Chart& chart, const ModelRequest& request, Mesh* mesh,
                    std::string* error) {
  // Both a ready chart and an evaluated surface are needed; CSV does not come through here.
  if (!ChartReady(chart) || !ChartSurface(chart)) {
    *error = "there is no chart to export";
    return false;
  }
  const SettingsBlock& s = chart.working();
  Mesh surface = BuildSurfaceMesh(ChartSurface(chart), s.pgran, s.qgran);
  // Every cell had an undefined corner, or every triangle was dropped as degenerate after welding.
  if (surface.TriangleCount() == 0) {
    *error = "no cell of the surface has four defined corners: there is nothing to export";
    return false;
  }
  // Colours are set on the surface before any shaping, from each vertex's grid point.
  if (ModelFormatInfoOf(request.format).colours) ColourByHeight(chart, &surface);
  // The negated size test treats a NaN size like no size at all. Only when neither a size nor a
  // thickness is asked for is the surface used without shaping.
  if (!(request.shape.size > 0) && request.shape.thickness == 0) {
    *mesh = std::move(surface);  // as it is: no copy
  } else if (SolidStatus status = ShapeModel(surface, request.shape, mesh);
             status != SolidStatus::kOk) {
    *error = SolidStatusText(status);
    return false;
  }
  // Checked on the final mesh after ShapeModel, so a requested size can bring huge coordinates
  // into range.
  if (!FitsInFloat(*mesh)) {
    *error =
        "the surface's coordinates are too large for a model file (beyond 3.4e38): give "
        "it a size to scale it to";
    return false;
  }
  return true;
}

bool EncodeMesh(const Mesh& mesh, ModelFormat format, std::string* bytes, std::string* error) {
  // Sizing a string for a large mesh can throw. bad_alloc becomes the out-of-memory message, any
  // other exception its own text, and false is returned.
  try {
    // A format with an exporter name goes to the module. Of the rest, STL and glTF are written
    // here and any other format as PLY, so CSV must be handled before this call, as
    // EncodeChartModel does.
    if (ModelFormatInfoOf(format).exporter) return EncodeThroughAssimp(mesh, format, bytes, error);
    *bytes = format == ModelFormat::kStl   ? EncodeStl(mesh)
             : format == ModelFormat::kGlb ? EncodeGlb(mesh)
                                           : EncodePly(mesh);
    return true;
  } catch (const std::bad_alloc&) {
    *error = ErrorMessage(kNotEnoughMemory);
  } catch (const std::exception& e) {
    *error = std::string("the model could not be encoded: ") + e.what();
  }
  return false;
}

bool EncodeChartModel(const Chart& chart, const ModelRequest& request, std::string* bytes,
                      std::string* error, ModelSummary* summary) {
  if (request.format == ModelFormat::kCsv) {
    if (!ChartReady(chart)) {
      *error = "there is no chart to export";
      return false;
    }
    *bytes = PointTable(chart, PointLayout::kCsv);
    // A CSV holds the chart's points rather than a mesh, so no triangles are built; the summary
    // gives the chart's vertex count and zero triangles.
    if (summary) *summary = {ChartVertexCount(chart), 0};
    return true;
  }
  Mesh mesh;
  if (!ChartModelMesh(chart, request, &mesh, error)) return false;
  // The summary is filled before encoding, so it holds the mesh's counts even if encoding then
  // fails.
  if (summary) *summary = {mesh.VertexCount(), mesh.TriangleCount()};
  return EncodeMesh(mesh, request.format, bytes, error);
}

}  // namespace qurve::output
