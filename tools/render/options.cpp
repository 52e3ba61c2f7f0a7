/*
 * Turns qurve-render's command line into a RenderOptions and builds its --help text. ParseOptions
 * walks the arguments once: it sets flags directly and hands each option with a value to the
 * kValueOptions table, whose parser checks the value and stores it. Afterwards it checks how the
 * options combine: one formula source, something to write, at most one writer to standard output,
 * a format known from the -o extension, model options only with a model, and frame options only
 * with an output that is not vector. UsageText fills the usage template's placeholders from a
 * default RenderOptions and the output limits.
 */
#include "tools/render/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "output/animation.h"

namespace qurve::cli {

namespace {

// The usage text; each {name} is one of kUsageValues, so that the defaults
// and limits it names are the ones the program uses.
const char kUsageTemplate[] =
    "Usage: qurve-render [OPTIONS] FILE      formula file, or - for standard input\n"
    "       qurve-render [OPTIONS] --sample bridge|sine3d|atan\n"
    "  -o, --output OUT         write the chart's picture; the extension chooses the format:\n"
    "                           .png, .svg, .pdf, or an animation: .gif, .mp4 (H.264) or\n"
    "                           .webm (VP9); - writes a PNG to standard output; or a 3D\n"
    "                           model of the surface: .stl, .obj, .ply, .glb (glTF) or\n"
    "                           .3mf; or .csv: \"p,q,x,y,z,defined\" per point\n"
    "  --model-size N[mm]       scale the model so that its largest extent is N millimetres\n"
    "                           (default: the formula's units)\n"
    "  --solid T[mm]            make the model a closed solid for printing, T thick: a\n"
    "                           height field stands on a base T below its lowest point,\n"
    "                           any other surface becomes a shell T thick (in the model's\n"
    "                           units: mm with --model-size)\n"
    "  --frames A:B             time steps A to B for an animation (default 0:tmax): one\n"
    "                           GIF or video, or numbered PNGs OUT-000.png ... with a .png\n"
    "                           output\n"
    "  --turn N                 a turntable: the view turns a full turn in N frames (2 or\n"
    "                           more); with --frames the time steps at once, starting again\n"
    "                           after B; without, every frame at the step shown (--time)\n"
    "  --fps N                  frames a second of an animation, 1 to {maxFps} (a GIF at most\n"
    "                           {maxGifFps}), default {fps}\n"
    "  --vertices OUT           write the vertex buffer as text, one line \"x y z\" per vertex;\n"
    "                           - for standard output\n"
    "  --points OUT             write \"p q x y z defined\" per vertex in the formula's units,\n"
    "                           in full precision (nan and 0 for a point not defined); - for\n"
    "                           standard output\n"
    "  --listing                print the compiled program as the disassembler lists it, and exit\n"
    "  --check                  print the warnings (FILE:LINE:COL: warning: ...) and the\n"
    "                           compilation error; alone, exit with 0 when it compiles\n"
    "  --size WxH               picture size (the chart view's client size), default "
    "{width}x{height}\n"
    "  --alpha N --beta N       view angles in 1/1024 turn, default {alpha} and {beta}\n"
    "  --time N                 after the rebuild, show time step N (clamped to 0..tmax)\n"
    "  --friendly               Friendly syntax on\n"
    "  --holes                  leave out undefined points instead of stopping at them (a\n"
    "                           negative value, a division by zero, a non-integer value, a\n"
    "                           result that is not a finite number); standard error tells\n"
    "                           how many were left out\n"
    "  --timeout SECONDS        cancel an evaluation still running after SECONDS; also\n"
    "                           the longest wait for input from a pipe\n"
    "  --buffers A,B,C,D,E,F    the six buffer sizes in bytes, each clamped to "
    "{minBuffer}..{maxBuffer}\n"
    "  --colours BG,GRID,WIRE   colours as RRGGBB hex, default {colours}\n"
    "  --style STYLE            wire (the default), hidden (hidden lines removed) or shaded\n"
    "  --colour-map MAP         shaded colours by height: perceptual (default), diverging or\n"
    "                           configured (from the grid colour to the wire colour)\n"
    "  --wire-on-top            shaded: the visible wire net over the cells\n"
    "  --no-colour-bar          shaded: no colour bar\n"
    "  --proportions true|box   true (the default): one scale for x, y and z; box: each\n"
    "                           axis scaled into a labelled box\n"
    "  --box-height R           the box's height as a part of its width, {minBoxHeight} to "
    "{maxBoxHeight}\n"
    "                           (default {boxHeight})\n"
    "  --fit                    fit the picture to the chart (as View > Fit to window)\n"
    "  --axis-values            tick values along the axes in the formula's units\n"
    "  (--colors, --color-map and --no-color-bar are taken as well)\n"
    "  -h, --help               show this help\n"
    "  --version                show the version\n";

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The palette as --colours takes it: RRGGBB for each of the three.
std::string PaletteText(const PaletteEntry (&palette)[3]) {
  // Three six-digit groups, with a comma only before the second and third, give the same
  // BG,GRID,WIRE text that ParseColours reads back.
  std::string text;
  for (const PaletteEntry& e : palette) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", e.red, e.green, e.blue);
    text += (text.empty() ? "" : ",") + std::string(hex);
  }
  return text;
}

// A placeholder name as written between braces in the usage template, and the text that replaces
// it.
struct UsageValue {
  const char* name;
  std::string text;
};

// Built from a default-constructed RenderOptions, so the help shows the member initialisers of the
// header and the output limits instead of numbers written twice.
std::vector<UsageValue> UsageValues() {
  const RenderOptions defaults;
  return {
      {"fps", Number(defaults.fps)},
      {"maxFps", Number(output::kMaxFps)},
      {"maxGifFps", Number(output::kMaxGifFps)},
      {"width", Number(defaults.width)},
      {"height", Number(defaults.height)},
      {"alpha", Number(defaults.alpha)},
      {"beta", Number(defaults.beta)},
      {"minBuffer", Number(kMinBufferSize)},
      {"maxBuffer", Number(kMaxBufferSize)},
      {"colours", PaletteText(defaults.colours)},
      {"minBoxHeight", Number(kMinBoxHeight)},
      {"maxBoxHeight", Number(kMaxBoxHeight)},
      {"boxHeight", Number(defaults.proportions.boxHeight)},
  };
}

}  // namespace

// Each name is wrapped in braces and every occurrence is replaced; a placeholder with no entry
// here stays in the text as it is. The search resumes at the start of the inserted text, which is
// digits or hex and holds no brace.
std::string UsageText() {
  std::string text = kUsageTemplate;
  for (const UsageValue& value : UsageValues()) {
    const std::string token = std::string("{") + value.name + "}";
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
      text.replace(at, token.size(), value.text);
  }
  return text;
}

namespace {

// Whole base-10 number within [low, high]. strtoll skips leading white space and takes a sign, so
// " +5" passes. Trailing characters, empty text, overflow past long long (errno) and values out of
// range fail, and *out is written only on success.
bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

// Keeps empty fields: "a,,b" gives three parts, "" gives one empty part, and a trailing separator
// adds an empty last part. Callers check the count, and their value parsers refuse the empty
// parts.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The first x or X splits the text, so "800x600" and "800X600" both work, while "x600" fails on
// its empty width.
bool ParseSize(const std::string& text, RenderOptions* o) {
  size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  int64_t w, h;
  // The client size of a window is two unsigned 16-bit counts.
  if (!ParseInt(text.substr(0, x), 1, 65535, &w) || !ParseInt(text.substr(x + 1), 1, 65535, &h))
    return false;
  o->width = static_cast<int32_t>(w);
  o->height = static_cast<int32_t>(h);
  return true;
}

// The path is stored even when empty, but an empty value reports as invalid. "-" passes here and
// is turned into PNG on standard output by ParseOptions.
bool ParseOutput(const std::string& text, RenderOptions* o) {
  o->outputPath = text;
  return !text.empty();
}

// A positive length, "mm" after it when `millimetres` is given.
bool ParseLength(const std::string& text, double* length, bool* millimetres) {
  // "mm" is stripped only when something comes before it, so "mm" alone stays and fails in strtod.
  // Example: "12.5mm" gives 12.5 with *millimetres true. !(v > 0) refuses zero, negatives and NaN,
  // and the 1e9 bound refuses infinity.
  std::string number = text;
  *millimetres = number.size() > 2 && number.compare(number.size() - 2, 2, "mm") == 0;
  if (*millimetres) number.resize(number.size() - 2);
  if (number.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(number.c_str(), &end);
  if (errno != 0 || *end != '\0' || !(v > 0) || v > 1e9) return false;
  *length = v;
  return true;
}

// The unit flag is dropped, so "--model-size 50mm" and "--model-size 50" set the same size.
bool ParseModelSize(const std::string& text, RenderOptions* o) {
  bool mm;
  return ParseLength(text, &o->modelRequest.shape.size, &mm);
}

// Unlike the size, the unit is kept, because CheckModelOptions refuses a thickness in mm without
// --model-size.
bool ParseSolid(const std::string& text, RenderOptions* o) {
  return ParseLength(text, &o->modelRequest.shape.thickness, &o->solidInMillimetres);
}

// A:B with 0 <= A <= B.
bool ParseFrames(const std::string& text, RenderOptions* o) {
  // B's lower bound is A, so "3:7" passes and "7:3" fails; "5:" fails on its empty B. Without
  // --frames, framesFirst and framesLast keep their defaults.
  size_t colon = text.find(':');
  int64_t first, last;
  if (colon == std::string::npos || !ParseInt(text.substr(0, colon), 0, INT32_MAX, &first) ||
      !ParseInt(text.substr(colon + 1), first, INT32_MAX, &last))
    return false;
  o->hasFrames = true;
  o->framesFirst = static_cast<int32_t>(first);
  o->framesLast = static_cast<int32_t>(last);
  return true;
}

// The lowest value taken is 2 and the highest output::kMaxTurnFrames; the usage text states the
// same lower bound.
bool ParseTurn(const std::string& text, RenderOptions* o) {
  int64_t n;
  if (!ParseInt(text, 2, output::kMaxTurnFrames, &n)) return false;
  o->turnFrames = static_cast<int32_t>(n);
  return true;
}

// Only the general limit is checked here. The tighter GIF limit waits until ParseOptions knows the
// format, since --fps may come before -o.
bool ParseFps(const std::string& text, RenderOptions* o) {
  int64_t n;
  if (!ParseInt(text, 1, output::kMaxFps, &n)) return false;
  o->fps = static_cast<int32_t>(n);
  return true;
}

// The member pointers follow the A..F order of the --buffers text. A negative or non-numeric part
// is refused, while a value outside kMinBufferSize..kMaxBufferSize is clamped, not refused. When a
// later part fails, the earlier fields are already stored, but ParseOptions then returns false.
bool ParseBuffers(const std::string& text, RenderOptions* o) {
  std::vector<std::string> parts = Split(text, ',');
  if (parts.size() != 6) return false;
  uint32_t BufferSizes::*fields[6] = {&BufferSizes::operatorSize, &BufferSizes::conversionSize,
                                      &BufferSizes::breakSize,    &BufferSizes::executableSize,
                                      &BufferSizes::dataSize,     &BufferSizes::stackSize};
  for (int i = 0; i < 6; ++i) {
    int64_t v;
    if (!ParseInt(parts[i], 0, INT64_MAX, &v)) return false;
    o->buffers.*fields[i] =
        static_cast<uint32_t>(std::clamp<int64_t>(v, kMinBufferSize, kMaxBufferSize));
  }
  return true;
}

// Each part must be exactly six hex digits (no "#" or "0x"), so strtoul cannot stop early. Trace:
// "FF8000" gives 0xFF8000, and the initializer receives 0x00, 0x80, 0xFF and then 0, lowest byte
// first.
bool ParseColours(const std::string& text, RenderOptions* o) {
  std::vector<std::string> parts = Split(text, ',');
  if (parts.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    const std::string& p = parts[i];
    if (p.size() != 6 || p.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return false;
    unsigned long rgb = std::strtoul(p.c_str(), nullptr, 16);
    o->colours[i] = {uint8_t(rgb & 0xFF), uint8_t((rgb >> 8) & 0xFF), uint8_t(rgb >> 16), 0};
  }
  return true;
}

struct SampleName {
  const char* name;
  Sample sample;
};
// Names match exactly and by case; sampleName ends up pointing at these literals.
constexpr SampleName kSampleNames[] = {
    {"bridge", Sample::kBridge}, {"sine3d", Sample::kSine3D}, {"atan", Sample::kArcusTangent}};

// A later --sample replaces an earlier one. useSample is what ParseOptions checks against file
// arguments.
bool ParseSample(const std::string& text, RenderOptions* o) {
  for (const SampleName& s : kSampleNames) {
    if (text == s.name) {
      o->useSample = true;
      o->sample = s.sample;
      o->sampleName = s.name;
      return true;
    }
  }
  return false;
}

// A positive number of seconds, fractions allowed.
bool ParseTimeout(const std::string& text, RenderOptions* o) {
  // strtod takes fractions and exponents, such as "0.25" or "2e1". The range check refuses zero,
  // negatives, NaN and anything above 1e6, infinity included; for no limit, leave the option out
  // and keep the default 0.
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !(v > 0) || v > 1e6) return false;
  o->timeoutSeconds = v;
  return true;
}

// Any int32 is taken, and no reduction modulo a full turn happens here. --time uses this too, and
// a failed parse leaves hasTime false.
bool ParseAngle(const std::string& text, int32_t* angle) {
  int64_t v;
  if (!ParseInt(text, INT32_MIN, INT32_MAX, &v)) return false;
  *angle = static_cast<int32_t>(v);
  return true;
}

// A number from the box's lowest to its highest height.
bool ParseBoxHeight(const std::string& text, RenderOptions* o) {
  // The negated range test also refuses NaN, which fails both comparisons.
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !(v >= kMinBoxHeight && v <= kMaxBoxHeight)) return false;
  o->proportions.boxHeight = v;
  return true;
}

// An option with a value: "--name value" or "--name=value".
bool OptionWithValue(const std::string& arg, const char* name, int argc, char** argv, int* i,
                     std::string* value, bool* missing) {
  // "--name value" takes the next argument whatever it looks like, so "-o -" and "--alpha -5"
  // work. The "=" form is matched only when the name's second character is '-', so "-o=x" ends as
  // an unknown option, and "--fpsx" matches nothing because the character after the name must be
  // '='.
  size_t n = std::strlen(name);
  if (arg == name) {
    if (*i + 1 >= argc) {
      *missing = true;
      return true;
    }
    *value = argv[++*i];
    return true;
  }
  if (arg.size() > n && arg.compare(0, n, name) == 0 && arg[n] == '=' && name[1] == '-') {
    *value = arg.substr(n + 1);
    return true;
  }
  return false;
}

// Options that take a value, and what each does with it. The alias is the
// other spelling or the short form; usage and messages name the first.
struct ValueOption {
  const char* name;
  const char* alias;
  bool (*apply)(const std::string& value, RenderOptions* o);
};
// Lambdas without captures convert to the apply pointer. The names are all distinct, so the order
// of the entries affects only the search.
const ValueOption kValueOptions[] = {
    {"--output", "-o", ParseOutput},
    {"--frames", nullptr, ParseFrames},
    {"--turn", nullptr, ParseTurn},
    {"--fps", nullptr, ParseFps},
    {"--vertices", nullptr,
     [](const std::string& v, RenderOptions* o) {
       // Same empty-path rule as -o; "-" sends the vertex text to standard output.
       o->verticesPath = v;
       return !v.empty();
     }},
    {"--points", nullptr,
     [](const std::string& v, RenderOptions* o) {
       o->pointsPath = v;
       return !v.empty();
     }},
    {"--size", nullptr, ParseSize},
    {"--alpha", nullptr,
     [](const std::string& v, RenderOptions* o) { return ParseAngle(v, &o->alpha); }},
    {"--beta", nullptr,
     [](const std::string& v, RenderOptions* o) { return ParseAngle(v, &o->beta); }},
    {"--time", nullptr,
     [](const std::string& v, RenderOptions* o) { return o->hasTime = ParseAngle(v, &o->time); }},
    {"--buffers", nullptr, ParseBuffers},
    {"--timeout", nullptr, ParseTimeout},
    {"--colours", "--colors", ParseColours},
    {"--sample", nullptr, ParseSample},
    {"--style", nullptr,
     [](const std::string& v, RenderOptions* o) {
       return ViewStyleFromName(v.c_str(), &o->style.style);
     }},
    {"--proportions", nullptr,
     [](const std::string& v, RenderOptions* o) {
       return ProportionsFromName(v.c_str(), &o->proportions.kind);
     }},
    {"--box-height", nullptr, ParseBoxHeight},
    {"--model-size", nullptr, ParseModelSize},
    {"--solid", nullptr, ParseSolid},
    {"--colour-map", "--color-map",
     [](const std::string& v, RenderOptions* o) {
       return ColourMapFromName(v.c_str(), &o->style.colourMap);
     }},
};

// 1: handled, 0: not a value option, -1: error (set).
int TryValueOption(const std::string& arg, int argc, char** argv, int* i, RenderOptions* o,
                   std::string* error) {
  // Each entry tries its name before its alias. For "--name value" the value has been taken, and
  // *i advanced past it, before apply runs, so the caller's loop goes on after the value. A
  // missing value names the spelling that was typed; a bad value names the primary spelling.
  for (const ValueOption& opt : kValueOptions) {
    std::string value;
    bool missing = false;
    bool matched = OptionWithValue(arg, opt.name, argc, argv, i, &value, &missing) ||
                   (opt.alias && OptionWithValue(arg, opt.alias, argc, argv, i, &value, &missing));
    if (!matched) continue;
    if (missing) {
      *error = "option " + arg + " needs a value";
      return -1;
    }
    if (!opt.apply(value, o)) {
      *error = "invalid value for " + std::string(opt.name) + ": '" + value + "'";
      return -1;
    }
    return 1;
  }
  return 0;
}

// The size and the solid shape a model; the points have neither, and a
// model is one file at the step shown.
bool CheckModelOptions(RenderOptions* o, std::string* error) {
  // A shape counts as asked for when either number is positive; their parsers store only positive
  // values. CSV comes from ModelFormatFromPath but has no geometry to scale or thicken.
  const output::ModelShape& shape = o->modelRequest.shape;
  const bool shaped = shape.size > 0 || shape.thickness > 0;
  if (shaped && (!o->model || o->modelRequest.format == output::ModelFormat::kCsv)) {
    *error = std::string(shape.size > 0 ? "--model-size" : "--solid") +
             " shapes a 3D model: give -o a .stl, .obj, .ply, .glb or .3mf file";
    return false;
  }
  // "--solid 2mm" alone fails here, while "--solid 2" is taken in the formula's units.
  if (o->solidInMillimetres && !(shape.size > 0)) {
    *error = "--solid in mm needs --model-size: without it the model is in the formula's units";
    return false;
  }
  // A model and the frame options are refused together before ParseOptions reaches its animation
  // checks, so this message is the one shown.
  if (o->model && (o->hasFrames || o->turnFrames > 0)) {
    *error = std::string(o->hasFrames ? "--frames" : "--turn") +
             " makes an animation: a model is the surface at one time step (--time)";
    return false;
  }
  return true;
}

}  // namespace

// One pass over argv; a later value replaces an earlier one, and flags are only ever switched on.
bool ParseOptions(int argc, char** argv, RenderOptions* o, std::string* error) {
  std::vector<std::string> inputs;
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // "-" and empty arguments count as inputs, and after "--" every argument does, so "-- -x"
    // names a file called -x.
    if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
      inputs.push_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "-h" || arg == "--help") {
      o->help = true;
    } else if (arg == "--version") {
      o->version = true;
    } else if (arg == "--listing") {
      o->listing = true;
    } else if (arg == "--check") {
      o->check = true;
    } else if (arg == "--friendly") {
      o->friendly = true;
    } else if (arg == "--holes") {
      o->holes = true;
    } else if (arg == "--wire-on-top") {
      o->style.wireOnTop = true;
    } else if (arg == "--no-colour-bar" || arg == "--no-color-bar") {
      o->style.colourBar = false;
    } else if (arg == "--fit") {
      o->fit = true;
    } else if (arg == "--axis-values") {
      o->axisValues = true;
    } else if (int r = TryValueOption(arg, argc, argv, &i, o, error); r != 0) {
      if (r < 0) return false;
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  // Help and version skip every later check, so "--help" works with no file or output.
  if (o->help || o->version) return true;
  // A sample and a file, or two files, are refused alike; inputs are checked only after the whole
  // pass, so the order on the line does not matter.
  if (inputs.size() > 1 || (o->useSample && !inputs.empty())) {
    *error = "give one formula file or --sample, not both or several";
    return false;
  }
  if (o->useSample && (o->listing || o->check)) {
    *error =
        std::string(o->listing ? "--listing" : "--check") + " needs a formula file, not a sample";
    return false;
  }
  if (!o->useSample && inputs.empty()) {
    *error = "no formula file given (use - for standard input)";
    return false;
  }
  if (!inputs.empty()) o->input = inputs[0];
  if (o->outputPath.empty() && o->verticesPath.empty() && o->pointsPath.empty() && !o->listing &&
      !o->check) {
    *error = "nothing to write: give -o, --vertices, --points, --listing or --check";
    return false;
  }
  // Each writer aimed at "-" adds one, so for example "-o - --points -" gives 2 and is refused.
  if (int(o->outputPath == "-") + int(o->verticesPath == "-") + int(o->pointsPath == "-") > 1) {
    *error = "only one of -o, --vertices and --points can write to standard output";
    return false;
  }
  // When both --frames and --turn are given, messages name --frames.
  const bool frames = o->hasFrames || o->turnFrames > 0;
  const char* option = o->hasFrames ? "--frames" : "--turn";
  if (o->outputPath == "-") {
    // "-" always means PNG, whatever else is given; frames would need several files and cannot
    // share one stream.
    o->format = output::PictureFormat::kPng;
    if (frames) {
      *error = std::string(option) + " writes several files: give -o a file name";
      return false;
    }
  } else if (!o->outputPath.empty() && !output::FormatFromPath(o->outputPath, &o->format)) {
    o->model = output::ModelFormatFromPath(o->outputPath, &o->modelRequest.format);
    if (!o->model) {
      *error = "cannot tell the format of '" + o->outputPath +
               "': use .png, .svg, .pdf, .gif, .mp4, .webm, or for a model .stl, .obj, .ply, "
               ".glb, .3mf or .csv";
      return false;
    }
  }
  // Runs after the format is known, because it reads o->model and modelRequest.format, which are
  // set just above.
  if (!CheckModelOptions(o, error)) return false;
  if (frames && o->outputPath.empty()) {
    *error = std::string(option) + " needs -o with a .gif, .mp4, .webm or .png output";
    return false;
  }
  // Frames with a vector format are refused, for example "--frames 0:10 -o a.svg".
  if (frames && output::FormatInfo(o->format).vector) {
    *error = std::string(option) + " makes an animation: give a .gif, .mp4, .webm or .png output";
    return false;
  }
  // Checked only now that -o's format is known; "--fps N -o a.gif" fails when N exceeds
  // output::kMaxGifFps, even though ParseFps took N.
  if (o->format == output::PictureFormat::kGif && o->fps > output::kMaxGifFps) {
    *error = "a GIF shows at most " + std::to_string(output::kMaxGifFps) + " frames a second";
    return false;
  }
  return true;
}

}  // namespace qurve::cli
