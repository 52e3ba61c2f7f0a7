// Worker threads for evaluations: made once by the program (they live as
// long as it), then handed to every chart that may use them.
#pragma once

#include <condition_variable>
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

  std::vector<std::thread> workers_;
  std::vector<std::unique_ptr<SlotArena>> partSlots_;  // one per part
  std::mutex runMutex_;  // one job at a time
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(int)>* job_ = nullptr;
  uint64_t generation_ = 0;
  int pending_ = 0;
  bool stopping_ = false;
};

// The processors of the machine, at least 1.
int ProcessorCount();

}  // namespace qurve
