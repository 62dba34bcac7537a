#ifndef STREWGEN_PLACEMENT_HANDOFF_RING_H_
#define STREWGEN_PLACEMENT_HANDOFF_RING_H_

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace strewgen {

// Passes a fixed number of buffers, known by their slot numbers, from one
// producer thread to one consumer thread in order. The buffers belong to
// the caller; the ring only says whose turn each one is, so memory stays
// at what the caller allocated however much passes through.
class HandoffRing {
 public:
  explicit HandoffRing(int slots) : slots_(slots) {}
  HandoffRing(const HandoffRing&) = delete;
  HandoffRing& operator=(const HandoffRing&) = delete;

  // Producer: waits for the next free slot and puts its number in *slot.
  // Returns false, at once, when the consumer has stopped.
  bool waitForFree(int* slot);
  // Producer: the slot from waitForFree() is filled and goes to the
  // consumer.
  void publish();
  // Producer: nothing more will be published.
  void finish();

  // Consumer: waits for the next filled slot and puts its number in *slot.
  // Returns false when the producer has finished and every filled slot was
  // taken, or when the consumer has stopped. With `waited`, says whether
  // the slot was not filled yet when asked for.
  bool waitForFilled(int* slot, bool* waited = nullptr);
  // Consumer: the slot from waitForFilled() may be filled again.
  void release();
  // Consumer: takes nothing more; the producer's waits return false.
  void stop();

 private:
  const int slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t published_ = 0;
  int64_t taken_ = 0;
  int64_t released_ = 0;
  bool finished_ = false;
  bool stopped_ = false;
};

// The producer thread of a ring, stopped and joined however its owner
// leaves (a sink or an allocation may throw), so that it never waits on a
// ring that is gone. What the thread throws is kept, and thrown again by
// join().
class RingProducer {
 public:
  explicit RingProducer(HandoffRing* ring) : ring_(ring) {}
  RingProducer(const RingProducer&) = delete;
  RingProducer& operator=(const RingProducer&) = delete;
  ~RingProducer() {
    if (thread_.joinable()) {
      ring_->stop();
      thread_.join();
    }
  }

  // Runs `produce` on a thread of its own and finishes the ring after it,
  // also when it throws. Throws std::system_error when there is no thread
  // to be had.
  template <typename Produce>
  void start(Produce produce) {
    thread_ = std::thread([this, produce] {
      try {
        produce();
      } catch (...) {
        failure_ = std::current_exception();
      }
      ring_->finish();
    });
  }
  bool started() const { return thread_.joinable(); }
  // Stops the ring, waits for the thread and throws what it threw.
  void join() {
    ring_->stop();
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  HandoffRing* ring_;
  std::thread thread_;
  std::exception_ptr failure_;
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_HANDOFF_RING_H_
