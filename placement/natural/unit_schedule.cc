#include "placement/natural/unit_schedule.h"

#include <algorithm>
#include <utility>

namespace strewgen {

UnitSchedule::UnitSchedule(std::vector<bool> scanned, int slots, int tiles, int chunk,
                           bool oneScanner, int workers)
    : scanned_(std::move(scanned)),
      tiles_(tiles),
      chunk_(chunk),
      oneScanner_(oneScanner),
      workers_(workers),
      flights_(static_cast<size_t>(slots)) {
  skipUnread();
}

UnitSchedule::Work UnitSchedule::next(int worker, const Work& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  switch (done.kind) {
    case Work::kNone:
      break;
    case Work::kRead:
      reading_ = false;
      ++read_;
      skipUnread();
      break;
    case Work::kScan:
      flight(done.unit).finished += done.to - done.from;
      break;
    case Work::kChoose:
      choosing_ = false;
      ++chosen_;
      skipUnread();
      break;
  }
  // What one worker finished may be what the other waits for.
  if (done.kind != Work::kNone) changed_.notify_all();
  Work work;
  changed_.wait(lock, [&] { return stopped_ || chosen_ == scanned_.size() || pick(worker, &work); });
  return work;
}

bool UnitSchedule::pick(int worker, Work* work) {
  if (!choosing_ && chosen_ < read_ && flight(chosen_).finished == tiles_) {
    choosing_ = true;
    *work = {Work::kChoose, chosen_, 0, 0};
    return true;
  }
  // The reads, one after the other, take a good part of the time: with a
  // worker to scan what they read, one goes on as soon as a slot is free.
  // A worker alone reads only what it is to scan next.
  return (workers_ > 1 && pickRead(work)) || pickScan(worker, work) || pickRead(work);
}

bool UnitSchedule::pickRead(Work* work) {
  if (reading_ || read_ == scanned_.size() || read_ - chosen_ == flights_.size()) return false;
  reading_ = true;
  flight(read_) = {};
  *work = {Work::kRead, read_, 0, 0};
  return true;
}

bool UnitSchedule::pickScan(int worker, Work* work) {
  if (oneScanner_ && worker != 0) return false;
  for (size_t unit = chosen_; unit < read_; ++unit) {
    InFlight& f = flight(unit);
    if (f.handed == tiles_) continue;
    *work = {Work::kScan, unit, f.handed, std::min(tiles_, f.handed + chunk_)};
    f.handed = work->to;
    return true;
  }
  return false;
}

void UnitSchedule::workAlone() {
  std::lock_guard<std::mutex> lock(mutex_);
  workers_ = 1;
}

void UnitSchedule::skipUnread() {
  for (; !reading_ && read_ < scanned_.size() && !scanned_[read_] &&
         read_ - chosen_ < flights_.size();
       ++read_) {
    flight(read_) = {tiles_, tiles_};
  }
}

void UnitSchedule::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

}  // namespace strewgen
