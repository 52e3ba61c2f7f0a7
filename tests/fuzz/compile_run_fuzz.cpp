// Any formula text, compiled and run through the whole chart pipeline: the
// six buffer sizes (1024..65536, not only multiples of 4) and Friendly
// syntax come from the first bytes, the text from the rest. The default grid
// is small, and a watchdog cancels an evaluation that runs too long, so that
// endless loops end. AddressSanitizer sees the compiler's buffers (heap) and
// the fenced run buffers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "runtime/executor.h"
#include "runtime/status.h"

namespace {

// Cancels the evaluation in progress once it has run for the time allowed.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::milliseconds allowed)
      : thread_([this, allowed] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_cv_.wait_for(lock, allowed, [this] { return done_; }))
            qurve::cancelEvaluation = true;
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
    qurve::cancelEvaluation = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

uint32_t BufferSize(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return 1024 + v % (65536 - 1024 + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qurve;
  constexpr size_t kHeader = 13;
  if (size < kHeader) return 0;
  ResetAllSettings();
  uint32_t* sizes = &bufferSizes.operatorSize;
  for (int i = 0; i < 6; ++i) sizes[i] = BufferSize(data + 2 * i);
  configBlock.flags[0] = data[12] & 1;
  defaultSettings.pgran = 2 + (data[12] >> 1) % 8;
  defaultSettings.qgran = 2 + (data[12] >> 4) % 8;
  ResizeChartFrame(64, 48);

  std::string text(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
  Watchdog watchdog(std::chrono::milliseconds(200));
  RebuildResult r = RebuildChart(text);
  if (r.error == kOk) {
    SetTimeStepCore(1);
    RedrawChart();
  }
  return 0;
}
