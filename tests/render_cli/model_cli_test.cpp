// qurve-render's 3D models, read back by programs that are not ours: each
// format by Assimp's command-line tool (and meshio where it reads the
// format) with the vertex and face counts the grid gives, and every solid
// checked by admesh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "cli_run.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using qurve::test::Outcome;

class ModelCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qurve::test::MakeTempFolder("qurve-model-test");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { qurve::test::RemoveTempFolder(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  Outcome Run(const std::string& args) const { return qurve::test::RunRender(dir_, args); }
  // Another program's output (standard output and error together).
  std::string Tool(const std::string& command) const {
    const std::string out = Path("tool.out");
    std::system(("cd '" + dir_.string() + "' && " + command + " >'" + out + "' 2>&1").c_str());
    return qurve::test::ReadAll(out);
  }

  fs::path dir_;
};

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Example(const std::string& name) { return "'" QURVE_EXAMPLES_DIR "/" + name + ".fun'"; }

// The first number after `label` in a tool's report; -1 when missing.
double NumberAfter(const std::string& text, const std::string& label) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(label + R"(\s*[:=]?\s*(-?[0-9.eE+-]+))"))) return -1;
  return std::strtod(m[1].str().c_str(), nullptr);
}

// Torus: 47 x 23 vertices once both seams are welded, two triangles a cell.
constexpr int kTorusVertices = 47 * 23, kTorusFaces = 47 * 23 * 2;

struct FormatCase {
  const char* extension;
  // as Assimp reads it back (-1: not compared: its STL reader keeps
  // corners apart by their facet normals)
  int vertices;
  bool meshio;
};

class ModelFormats : public ModelCli, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ModelFormats, ReadBackByAssimpWithTheGridsCounts) {
  if (!Installed("assimp")) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
  const FormatCase& c = GetParam();
  const std::string name = std::string("torus.") + c.extension;
  Outcome o = Run(Example("torus") + " -o " + name);
  ASSERT_EQ(o.status, 0) << o.err;
  std::string info = Tool("assimp info " + name);
  if (c.vertices >= 0) {
    EXPECT_EQ(NumberAfter(info, "Vertices"), c.vertices) << info;
  }
  EXPECT_EQ(NumberAfter(info, "Faces"), kTorusFaces) << info;
  if (!c.meshio || !Installed("/usr/bin/python3")) return;
  std::string read = Tool("/usr/bin/python3 -c \"import meshio; m = meshio.read('" + name +
                          "'); print('points', len(m.points), 'cells', len(m.cells[0].data))\"");
  if (read.find("No module named") != std::string::npos) return;  // meshio not installed
  // meshio joins an STL's corners by position: the shared vertices again
  EXPECT_NE(read.find("points " + std::to_string(kTorusVertices) + " cells " +
                      std::to_string(kTorusFaces)),
            std::string::npos)
      << read;
}

INSTANTIATE_TEST_SUITE_P(Formats, ModelFormats,
                         ::testing::Values(FormatCase{"stl", -1, true},
                                           FormatCase{"obj", kTorusVertices, true},
                                           FormatCase{"ply", kTorusVertices, true},
                                           FormatCase{"glb", kTorusVertices, false},
                                           FormatCase{"3mf", kTorusVertices, false}),
                         [](const auto& info) { return std::string(info.param.extension); });

struct SolidCase {
  const char* name;
  std::string input;
};

class ModelSolids : public ModelCli, public ::testing::WithParamInterface<SolidCase> {};

// admesh finds every edge joined, none backwards, every facet's normal
// right, a positive volume, and 80 mm at the solid's largest. (A closed
// surface's shell is two parts: the outside and the hollow inside.)
TEST_P(ModelSolids, PassAdmeshAtEightyMillimetres) {
  if (!Installed("admesh")) GTEST_SKIP() << "admesh is not installed";
  const SolidCase& c = GetParam();
  std::ofstream(Path("hemisphere.fun")) << "z = sqrt(25 - p * p - q * q);\n";
  Outcome o = Run(c.input + " --holes --model-size 80mm --solid 2mm -o solid.stl");
  ASSERT_EQ(o.status, 0) << o.err;
  std::string report = Tool("admesh solid.stl");
  EXPECT_EQ(NumberAfter(report, "Total disconnected facets"), 0) << report;
  EXPECT_EQ(NumberAfter(report, "Backwards edges"), 0) << report;
  EXPECT_EQ(NumberAfter(report, "Degenerate facets"), 0) << report;
  EXPECT_EQ(NumberAfter(report, "Facets reversed"), 0) << report;
  EXPECT_EQ(NumberAfter(report, "Normals fixed"), 0) << report;
  EXPECT_GT(NumberAfter(report, "Volume"), 0) << report;
  const double size[3] = {NumberAfter(report, "Max X") - NumberAfter(report, "Min X"),
                          NumberAfter(report, "Max Y") - NumberAfter(report, "Min Y"),
                          NumberAfter(report, "Max Z") - NumberAfter(report, "Min Z")};
  EXPECT_NEAR(std::max({size[0], size[1], size[2]}), 80, 1e-3) << report;
}

INSTANTIATE_TEST_SUITE_P(Solids, ModelSolids,
                         ::testing::Values(SolidCase{"torus", Example("torus")},
                                           SolidCase{"ripple", Example("ripple")},
                                           SolidCase{"sphere", Example("sphere")},
                                           SolidCase{"hemisphere_holes", "hemisphere.fun"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelCli, RefusalsSayWhyAndWriteNothing) {
  struct Refusal {
    std::string args;
    const char* message;
  };
  const Refusal kRefusals[] = {
      {Example("klein") + " --solid 0.1 -o k.stl", "runs into itself"},
      {Example("torus") + " --model-size 80mm --solid 30mm -o k.stl", "fold over"},
      {Example("torus") + " --solid 2mm -o k.stl", "--solid in mm needs --model-size"},
      {Example("torus") + " --solid 1 -o k.csv", "--solid shapes a 3D model"},
      {Example("torus") + " --model-size 80 -o k.png", "--model-size shapes a 3D model"},
      {Example("torus") + " --solid -1 -o k.stl", "invalid value for --solid"},
      {Example("torus") + " --turn 8 -o k.stl", "a model is the surface at one time step"},
      {Example("torus") + " -o k.xyz", ".stl, .obj, .ply, .glb, .3mf or .csv"},
  };
  for (const Refusal& r : kRefusals) {
    Outcome o = Run(r.args);
    EXPECT_EQ(o.status, 2) << r.args;
    EXPECT_NE(o.err.find(r.message), std::string::npos) << r.args << ": " << o.err;
    EXPECT_FALSE(fs::exists(Path("k.stl")) || fs::exists(Path("k.csv"))) << r.args;
  }
}

// The CSV holds the same values as --points, with a heading and commas.
TEST_F(ModelCli, CsvIsThePointListWithCommas) {
  std::ofstream(Path("f.fun")) << "pgran = 3; qgran = 2; z = sqrt(p);\n";
  Outcome o = Run("f.fun --holes -o f.csv --points f.txt");
  ASSERT_EQ(o.status, 0) << o.err;
  std::string csv = qurve::test::ReadAll(Path("f.csv")),
              points = qurve::test::ReadAll(Path("f.txt"));
  ASSERT_EQ(csv.rfind("p,q,x,y,z,defined\n", 0), 0u) << csv;
  std::string spaced = csv.substr(csv.find('\n') + 1);
  for (char& ch : spaced)
    if (ch == ',') ch = ' ';
  EXPECT_EQ(spaced, points);
  EXPECT_NE(points.find("-10 -10 nan nan nan 0\n"), std::string::npos) << points;
  EXPECT_NE(points.find("\n10 -10 10 -10 3.16227766016837"), std::string::npos) << points;
}

// A model is the surface at the time step shown.
TEST_F(ModelCli, ModelAtTheTimeStepShown) {
  std::ofstream(Path("t.fun")) << "tmax = 5; pgran = 2; qgran = 2;\nz = t;\n";
  ASSERT_EQ(Run("t.fun --time 3 -o t.csv").status, 0);
  EXPECT_EQ(qurve::test::ReadAll(Path("t.csv")),
            "p,q,x,y,z,defined\n-10,-10,-10,-10,3,1\n10,-10,10,-10,3,1\n"
            "-10,10,-10,10,3,1\n10,10,10,10,3,1\n");
  ASSERT_EQ(Run("t.fun --time 3 -o t.ply").status, 0);
  std::string ply = qurve::test::ReadAll(Path("t.ply"));
  float z;
  const size_t data = ply.find("end_header\n") + 11;
  std::memcpy(&z, ply.data() + data + 8, 4);  // the first vertex's z
  EXPECT_EQ(z, 3.0f);
}

}  // namespace
