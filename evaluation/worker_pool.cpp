/*
 * Runs one job split into numbered parts over the worker threads and the caller. Run publishes the
 * job, sets pending_ to the worker count and advances generation_; each worker wakes on the new
 * generation, runs its part and decrements pending_, while Run runs part 0 and waits for 0. Both
 * waits spin briefly before sleeping on the atomic. The destructor advances the generation with
 * stopping_ set, so workers return without reading job_.
 */
#include "evaluation/worker_pool.h"

#include <chrono>
#include <new>
#include <system_error>

namespace qurve {

namespace {

// How long a side spins for a value to change before it sleeps on it.
constexpr auto kSpinTime = std::chrono::microseconds(50);

// Waits until `value` is no longer `old`.
template <class T>
void AwaitChange(const std::atomic<T>& value, T old) {
  const auto until = std::chrono::steady_clock::now() + kSpinTime;
  for (int i = 1;; ++i) {
    if (value.load(std::memory_order_acquire) != old) return;
    __builtin_ia32_pause();
    // The clock is read only every 64 pauses; past the spin time the loop below blocks instead.
    if (i % 64 == 0 && std::chrono::steady_clock::now() > until) break;
  }
  while (value.load(std::memory_order_acquire) == old) value.wait(old, std::memory_order_acquire);
}

}  // namespace

int ProcessorCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

WorkerPool::WorkerPool(int threads) {
  // Starts at 1 because part 0 is the calling thread: 4 threads make three workers.
  for (int i = 1; i < threads; ++i) {
    try {
      workers_.emplace_back([this, i] { Work(i); });
    } catch (const std::system_error&) {
      break;  // as many as the system gives
    }
  }
  // One entry per part, counted from the workers actually started.
  partSlots_.resize(workers_.size() + 1);
}

SlotArena* WorkerPool::PartSlots(int part) {
  std::unique_ptr<SlotArena>& slots = partSlots_[static_cast<size_t>(part)];
  // every job copies its slots in whole (CopySlots) before it reads them
  if (!slots) slots.reset(new (std::nothrow) SlotArena(SettingsBlock{}));
  return slots.get();
}

WorkerPool::~WorkerPool() {
  stopping_.store(true, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void WorkerPool::Run(const std::function<void(int)>& part) {
  std::lock_guard<std::mutex> one(runMutex_);
  job_ = &part;
  pending_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  part(0);
  // Re-reads after each wake, since several workers may finish between two loads.
  for (int left = pending_.load(std::memory_order_acquire); left != 0;
       left = pending_.load(std::memory_order_acquire))
    AwaitChange(pending_, left);
  job_ = nullptr;
}

void WorkerPool::Finish() {
  // Only the last finisher notifies, as Run waits for 0 alone.
  if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
}

void WorkerPool::Work(int index) {
  uint32_t seen = 0;
  for (;;) {
    AwaitChange(generation_, seen);
    // Reloaded rather than incremented, so the next wait compares against the latest generation.
    seen = generation_.load(std::memory_order_acquire);
    if (stopping_.load(std::memory_order_relaxed)) return;
    (*job_)(index);
    Finish();
  }
}

}  // namespace qurve
