// Worker threads for evaluations: made once by the program (they live as
// long as it), then handed to every chart that may use them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/slots.h"

namespace qurve {

class WorkerPool {
 public:
  // `threads` in all, the calling thread included (so 1 makes no thread);
  // fewer when the system gives fewer.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The threads a job runs on, the calling thread included.
  int size() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs part(0) .. part(size() - 1), each once, on the workers and on the
  // calling thread, and returns when every part has. One job at a time: a
  // call while another runs waits for it.
  void Run(const std::function<void(int part)>& part);

  // Slots of the part's own, kept from one job to the next (made at first
  // use; null without the memory). Only the part itself may use them.
  SlotArena* PartSlots(int part);

 private:
  void Work(int index);
  void Finish();

  std::vector<std::thread> workers_;
  std::vector<std::unique_ptr<SlotArena>> partSlots_;  // one per part
  std::mutex runMutex_;                                // one job at a time
  // A job starts when `generation_` moves on (the job published before it),
  // and is over when `pending_` reaches 0. Both are waited on by spinning a
  // little first, then by the futex of std::atomic::wait: a thread woken
  // from its sleep takes tens of microseconds to run again, more than a
  // short job, while the other side is usually about to arrive.
  const std::function<void(int)>* job_ = nullptr;
  std::atomic<uint32_t> generation_{0};
  std::atomic<int> pending_{0};
  std::atomic<bool> stopping_{false};
};

// The processors of the machine, at least 1.
int ProcessorCount();

}  // namespace qurve
