#include "placement/natural/unit_schedule.h"

#include <algorithm>
#include <utility>

namespace strewgen {

UnitSchedule::UnitSchedule(std::vector<bool> scanned, std::vector<int32_t> stepOf,
                           int32_t steps, int slots, int tiles, int chunk, bool oneScanner,
                           int workers)
    : scanned_(std::move(scanned)),
      ordinal_(scanned_.size() + 1),
      stepOf_(std::move(stepOf)),
      steps_(steps),
      tiles_(tiles),
      chunk_(chunk),
      oneScanner_(oneScanner),
      workers_(workers),
      flights_(static_cast<size_t>(slots)) {
  for (size_t i = 0; i < scanned_.size(); ++i) ordinal_[i + 1] = ordinal_[i] + (scanned_[i] ? 1 : 0);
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
      break;
    case Work::kSend:
      sending_ = false;
      ++sent_;
      break;
  }
  // What one worker finished may be what the other waits for.
  if (done.kind != Work::kNone) changed_.notify_all();
  Work work;
  changed_.wait(lock, [&] { return stopped_ || finished() || pick(worker, &work); });
  return work;
}

bool UnitSchedule::pick(int worker, Work* work) {
  // The reads, one after the other, take a good part of the time: with a
  // worker to scan what they read, one goes on as soon as a slot is free.
  // A worker alone reads only what it is to scan next.
  return pickChoice(work) || pickSend(work) || (workers_ > 1 && pickRead(work)) ||
         pickScan(worker, work) || pickRead(work);
}

bool UnitSchedule::pickChoice(Work* work) {
  if (choosing_ || chosen_ == read_ || stepOf_[chosen_] > sent_ + 1 ||
      (scanned_[chosen_] && flight(chosen_).finished != tiles_))
    return false;
  choosing_ = true;
  *work = {.kind = Work::kChoose, .unit = chosen_};
  return true;
}

bool UnitSchedule::pickSend(Work* work) {
  if (sending_ || sent_ == steps_ || (chosen_ < scanned_.size() && stepOf_[chosen_] <= sent_))
    return false;
  sending_ = true;
  *work = {.kind = Work::kSend, .step = sent_};
  return true;
}

bool UnitSchedule::pickRead(Work* work) {
  // The units read and not chosen fill the slots; the step's bound keeps
  // the scans within the rows of candidates the choice holds room for.
  if (reading_ || read_ == scanned_.size() ||
      ordinal_[read_] - ordinal_[chosen_] == flights_.size() ||
      stepOf_[read_] > stepOf_[chosen_] + 1)
    return false;
  reading_ = true;
  flight(read_) = {};
  *work = {.kind = Work::kRead, .unit = read_, .slot = slotOf(read_)};
  return true;
}

bool UnitSchedule::pickScan(int worker, Work* work) {
  if (oneScanner_ && worker != 0) return false;
  for (size_t unit = chosen_; unit < read_; ++unit) {
    if (!scanned_[unit]) continue;
    InFlight& f = flight(unit);
    if (f.handed == tiles_) continue;
    *work = {.kind = Work::kScan, .unit = unit, .slot = slotOf(unit), .from = f.handed,
             .to = std::min(tiles_, f.handed + chunk_)};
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
  while (!reading_ && read_ < scanned_.size() && !scanned_[read_]) ++read_;
}

void UnitSchedule::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

}  // namespace strewgen
