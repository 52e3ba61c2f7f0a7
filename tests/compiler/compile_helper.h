// Compiles formula text in a fresh workspace and runs it the way an
// evaluation does, for the compiler's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "config/settings.h"
#include "runtime/disassembler.h"
#include "runtime/operators.h"
#include "runtime/slots.h"
#include "runtime/status.h"

namespace qurve::testing {

// The six buffer sizes; the compiler block also keeps a guard zone after
// each of its buffers so that tests can see a write past a buffer's end.
struct Sizes {
  uint32_t operatorSize = 1024;
  uint32_t conversionSize = 1024;
  uint32_t breakSize = 1024;
  uint32_t executableSize = 1024;
  uint32_t dataSize = 1024;
  uint32_t stackSize = 1024;
};

constexpr uint32_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;

class Compiled {
 public:
  // `prepare` may fill the run block before the compiler writes to it.
  explicit Compiled(std::string_view text, const Sizes& sizes = {},
                    const std::function<void(const RunBlock&)>& prepare = {})
      : sizes_(sizes) {
    block_.assign(sizes.operatorSize + sizes.conversionSize + sizes.breakSize + 3 * kGuard,
                  kGuardByte);
    CompilerBlock w;
    w.operatorBuffer = block_.data();
    w.operatorSize = sizes.operatorSize;
    w.conversionBuffer = w.operatorBuffer + sizes.operatorSize + kGuard;
    w.conversionSize = sizes.conversionSize;
    w.breakBuffer = w.conversionBuffer + sizes.conversionSize + kGuard;
    w.breakSize = sizes.breakSize;
    AllocateRunBlock(arena_.get(), sizes.executableSize, sizes.dataSize, sizes.stackSize, &run_);
    if (prepare) prepare(run_);
    // Text with its terminating zero, counted in the length.
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    result_ = CompileProgram(bytes.data(), static_cast<uint32_t>(bytes.size()), w, run_, &executor_,
                             &names_);
  }

  int error() const { return result_.error; }
  uint32_t errorPos() const { return result_.errorPos; }
  const CompileResult& result() const { return result_; }
  const Executor& executor() const { return executor_; }
  const RunBlock& run() const { return run_; }

  std::string Listing() const {
    return Disassemble(*arena_, run_.executable, result_.codeCells, names_);
  }
  // The fixed variables and the working settings of this program's arena.
  FormulaVariables& variables() { return arena_->variables; }
  SettingsBlock& settings() { return arena_->settings; }
  Real80* At(SlotRef ref) const { return SlotAt(arena_.get(), ref); }

  // Whether every guard zone of the compiler block is untouched.
  bool GuardsIntact() const {
    uint32_t ends[3] = {
        sizes_.operatorSize, sizes_.operatorSize + kGuard + sizes_.conversionSize,
        sizes_.operatorSize + sizes_.conversionSize + 2 * kGuard + sizes_.breakSize};
    for (uint32_t end : ends)
      for (uint32_t i = 0; i < kGuard; ++i)
        if (block_[end + i] != kGuardByte) return false;
    return true;
  }

  // The slot of a name the symbol table knew.
  Real80* Slot(std::string_view name) const {
    for (const SlotName& n : names_)
      if (n.name == name) return SlotAt(arena_.get(), n.ref);
    return nullptr;
  }
  long double Value(std::string_view name) const { return ToLongDouble(*Slot(name)); }

  // The setup run, then perVertexRuns per-vertex runs, in the evaluation's
  // numeric mode. Returns the first error, or kOk.
  int Run(int perVertexRuns = 1) {
    SetEvaluationMode();
    int status = Execute(&executor_, true);
    for (int i = 0; i < perVertexRuns && status == kOk; ++i) status = Execute(&executor_, false);
    ResetNumericMode();
    return status;
  }

 private:
  Sizes sizes_;
  std::unique_ptr<SlotArena> arena_ = std::make_unique<SlotArena>(DefaultSettingsBlock());
  std::vector<uint8_t> block_;
  RunBlock run_{};
  Executor executor_{};
  std::vector<SlotName> names_;
  CompileResult result_{};
};

// Every Compiled has an arena of its own: fixed variables zero, settings
// at their defaults.
class CompilerTest : public ::testing::Test {};

// One error case: the text, the code and the position it is reported at.
struct ErrorCase {
  const char* text;
  int code;
  uint32_t pos;
};

inline void PrintTo(const ErrorCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

}  // namespace qurve::testing
