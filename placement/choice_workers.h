#ifndef STREWGEN_PLACEMENT_CHOICE_WORKERS_H_
#define STREWGEN_PLACEMENT_CHOICE_WORKERS_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace strewgen {

// A helper thread for work that splits in two: run(job) calls job(0) on
// the calling thread and job(1) on the helper, and returns once both are
// done, so that whatever job(1) wrote is then the caller's to read. With
// one worker, or when no thread can be started, job(0) and job(1) run in
// turn on the calling thread: the jobs must not depend on running at the
// same time.
class ChoiceWorkers {
 public:
  explicit ChoiceWorkers(int workers);
  ~ChoiceWorkers();
  ChoiceWorkers(const ChoiceWorkers&) = delete;
  ChoiceWorkers& operator=(const ChoiceWorkers&) = delete;

  // Whether the two parts run at the same time.
  bool parallel() const { return helper_.joinable(); }
  void run(const std::function<void(int worker)>& job);

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(int)>* job_ = nullptr;
  uint64_t given_ = 0;     // jobs handed to the helper
  uint64_t finished_ = 0;  // and done by it
  bool stopping_ = false;
  std::thread helper_;
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_CHOICE_WORKERS_H_
