/*
 * Keeps one helper thread asleep between jobs. Under the mutex, run() posts a job and raises
 * given_, and serve() raises finished_ once its part is done, so equal counts mean the helper is
 * idle.
 */
#include "placement/choice_workers.h"

#include <system_error>

namespace strewgen {

ChoiceWorkers::ChoiceWorkers(int workers) {
  if (workers < 2) return;
  try {
    helper_ = std::thread([this] { serve(); });
  } catch (const std::system_error&) {
    // No thread to spare: the caller does both parts.
  }
}

ChoiceWorkers::~ChoiceWorkers() {
  if (!helper_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  helper_.join();
}

void ChoiceWorkers::run(const std::function<void(int)>& job) {
  if (!helper_.joinable()) {
    job(0);
    job(1);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the same lock as the count, so serve() never sees the new count with the old
    // pointer.
    job_ = &job;
    ++given_;
  }
  wake_.notify_one();
  job(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return finished_ == given_; });
  job_ = nullptr;
}

void ChoiceWorkers::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || finished_ != given_; });
    // A job posted before the stop still runs, because equal counts alone end the loop.
    if (finished_ == given_) return;  // stopping, nothing left
    const std::function<void(int)>* job = job_;
    lock.unlock();
    (*job)(1);
    lock.lock();
    ++finished_;
    done_.notify_one();
  }
}

}  // namespace strewgen
