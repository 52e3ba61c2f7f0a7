// The warnings that need the compiled program: the cells in the order the
// runs may take them, with the place of each from the compiler.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "compiler/diagnostics.h"
#include "compiler/known_names.h"
#include "compiler/lexer.h"
#include "compiler/program_facts.h"
#include "runtime/code.h"

namespace qurve {

namespace {

// The instructions of the code: where each starts, and the instruction at
// each cell that starts one.
struct Instructions {
  std::vector<uint32_t> start;
  std::vector<int32_t> at;  // by cell; -1 inside an instruction
  const Cell* code;
};

Instructions Decode(const CompiledFacts& facts) {
  Instructions in;
  in.code = facts.run.executable;
  const uint32_t cells = facts.result.codeCells;
  in.at.assign(cells, -1);
  for (uint32_t pos = 0; pos < cells;) {
    in.at[pos] = static_cast<int32_t>(in.start.size());
    in.start.push_back(pos);
    const Cell c = in.code[pos];
    pos += 1 + (c != kEndCell && c < kPrimitiveCount ? OperandCells(c) : 0);
  }
  return in;
}

Cell Primitive(const Instructions& in, size_t i) { return in.code[in.start[i]]; }
Cell Operand(const Instructions& in, size_t i) { return in.code[in.start[i] + 1]; }

// The instructions a run may take after instruction i.
int Successors(const Instructions& in, size_t i, int32_t next[2]) {
  const Cell c = Primitive(in, i);
  if (c == kEndCell) return 0;
  auto instructionAt = [&in](uint32_t cell) {
    return cell < in.at.size() ? in.at[cell] : int32_t{-1};
  };
  const int32_t after = i + 1 < in.start.size() ? static_cast<int32_t>(i + 1) : -1;
  int n = 0;
  if (c == kPrimJump || c == kPrimJumpIfTrue || c == kPrimJumpIfFalse)
    next[n++] = instructionAt(Operand(in, i));
  if (c != kPrimJump) next[n++] = after;
  return n;
}

// ---- Variables read before any assignment ----------------------------------

// Sets of the program's own variables, one bit each.
using Bits = std::vector<uint64_t>;

void Set(Bits* bits, int v) { (*bits)[v / 64] |= uint64_t{1} << (v % 64); }
bool Has(const Bits& bits, int v) { return (bits[v / 64] >> (v % 64)) & 1; }

// The variables certainly assigned before each instruction of the part that
// starts at `entry` with `assigned`, over every path a run may take.
// reached[i] tells the instructions a run of the part can reach.
struct Flow {
  std::vector<Bits> before;
  std::vector<bool> reached;
};

void Propagate(const Instructions& in, const std::map<SlotRef, int>& vars, int32_t entry,
               const Bits& assigned, Flow* flow) {
  std::vector<int32_t> work{entry};
  flow->before[entry] = assigned;
  flow->reached[entry] = true;
  while (!work.empty()) {
    const int32_t i = work.back();
    work.pop_back();
    Bits after = flow->before[i];
    if (Primitive(in, i) == kPrimStore)
      if (auto v = vars.find(static_cast<SlotRef>(Operand(in, i))); v != vars.end())
        Set(&after, v->second);
    int32_t next[2];
    for (int k = Successors(in, i, next) - 1; k >= 0; --k) {
      const int32_t s = next[k];
      if (s < 0) continue;
      Bits meet = after;
      if (flow->reached[s])
        for (size_t w = 0; w < meet.size(); ++w) meet[w] &= flow->before[s][w];
      if (flow->reached[s] && meet == flow->before[s]) continue;
      flow->before[s] = std::move(meet);
      flow->reached[s] = true;
      work.push_back(s);
    }
  }
}

// What the setup part certainly assigned when it ends (at any end cell).
Bits AssignedAtEnd(const Instructions& in, const Flow& flow, size_t words) {
  Bits all(words, ~uint64_t{0});
  bool ended = false;
  for (size_t i = 0; i < in.start.size(); ++i) {
    if (!flow.reached[i] || Primitive(in, i) != kEndCell) continue;
    for (size_t w = 0; w < words; ++w) all[w] &= flow.before[i][w];
    ended = true;
  }
  return ended ? all : Bits(words, 0);
}

// Past this many instructions times variables the check is left out: its
// sets would cost more than a keystroke may.
constexpr size_t kLargestFlow = size_t{1} << 22;

void CheckReadsBeforeAssignment(const Instructions& in, const CompiledFacts& facts,
                                std::vector<Diagnostic>* out) {
  std::map<SlotRef, int> vars;
  std::vector<std::string_view> names;
  for (const SlotName& n : facts.names) {
    if (KnownNameKind(n.name) != kTokenNone || HasLetterCaseTwin(n.name, facts.names)) continue;
    vars.emplace(n.ref, static_cast<int>(names.size()));
    names.push_back(n.name);
  }
  const size_t words = (names.size() + 63) / 64;
  if (names.empty() || in.start.size() * words * 64 > kLargestFlow) return;
  Flow flow{std::vector<Bits>(in.start.size(), Bits(words, 0)),
            std::vector<bool>(in.start.size(), false)};
  Bits assigned(words, 0);
  if (facts.mainLabel >= 0) {
    Propagate(in, vars, 0, assigned, &flow);
    assigned = AssignedAtEnd(in, flow, words);
  }
  const int32_t vertexEntry = facts.mainLabel >= 0 ? in.at[facts.mainLabel] : 0;
  if (vertexEntry >= 0) Propagate(in, vars, vertexEntry, assigned, &flow);

  // One warning a variable, at its first such read in the text.
  std::vector<uint32_t> firstRead(names.size(), kNone);
  for (size_t i = 0; i < in.start.size(); ++i) {
    if (!flow.reached[i] || Primitive(in, i) != kPrimLoad) continue;
    auto v = vars.find(static_cast<SlotRef>(Operand(in, i)));
    if (v == vars.end() || Has(flow.before[i], v->second)) continue;
    firstRead[v->second] = std::min(firstRead[v->second], static_cast<uint32_t>(i));
  }
  for (size_t v = 0; v < names.size(); ++v) {
    if (firstRead[v] == kNone) continue;
    const TextSpan at = facts.cellSpans[in.start[firstRead[v]]];
    out->push_back(Warning(DiagnosticKind::kReadBeforeAssign, at.offset, at.length,
                           "'" + std::string(names[v]) +
                               "' may be read before any assignment: it starts as not-a-number"));
  }
}

// ---- Outputs never assigned -------------------------------------------------

struct Output {
  SlotRef slot;
  const char* name;
  const char* start;  // what every vertex starts with
};
constexpr Output kOutputs[] = {
    {kSlotX, "x", "x = p"}, {kSlotY, "y", "y = q"}, {kSlotZ, "z", "z = 0"}};

void CheckOutputs(const Instructions& in, const std::vector<SourceToken>& tokens,
                  const CompiledFacts& facts, std::vector<Diagnostic>* out) {
  const uint32_t vertexStart = facts.mainLabel >= 0 ? static_cast<uint32_t>(facts.mainLabel) : 0;
  // Where each output is first stored in the setup part, and whether the
  // vertex part stores it.
  uint32_t inSetup[3] = {kNone, kNone, kNone};
  bool inVertex[3] = {false, false, false};
  bool anyCode = false;
  for (size_t i = 0; i < in.start.size(); ++i) {
    anyCode = anyCode || Primitive(in, i) != kEndCell;
    if (Primitive(in, i) != kPrimStore) continue;
    for (int k = 0; k < 3; ++k) {
      if (static_cast<SlotRef>(Operand(in, i)) != kOutputs[k].slot) continue;
      if (in.start[i] >= vertexStart)
        inVertex[k] = true;
      else if (inSetup[k] == kNone)
        inSetup[k] = in.start[i];
    }
  }
  if (!anyCode) return;  // an empty program: nothing to tell yet
  const bool parametric = inVertex[0] || inVertex[1];
  for (int k = parametric ? 0 : 2; k < 3; ++k) {
    const Output& o = kOutputs[k];
    // `Z = p;` has its warning for the letter case.
    const bool twin = std::any_of(facts.names.begin(), facts.names.end(), [&o](const SlotName& n) {
      return n.name.size() == 1 && n.name[0] == std::toupper(static_cast<unsigned char>(o.name[0]));
    });
    if (inVertex[k] || twin) continue;
    if (inSetup[k] != kNone) {
      const TextSpan at = facts.cellSpans[inSetup[k]];
      out->push_back(Warning(DiagnosticKind::kNeverAssigned, at.offset, at.length,
                             std::string(o.name) +
                                 " is assigned only before main: every vertex "
                                 "starts again with " +
                                 o.start));
      continue;
    }
    const SourceToken first = tokens.empty() ? SourceToken{} : tokens.front();
    out->push_back(Warning(
        DiagnosticKind::kNeverAssigned, first.offset, first.length,
        std::string("The program never assigns ") + o.name + ": every vertex keeps " + o.start));
  }
}

}  // namespace

void CheckCode(std::string_view, const std::vector<SourceToken>& tokens, const CompiledFacts& facts,
               std::vector<Diagnostic>* out) {
  const Instructions in = Decode(facts);
  CheckReadsBeforeAssignment(in, facts, out);
  CheckOutputs(in, tokens, facts, out);
}

}  // namespace qurve
