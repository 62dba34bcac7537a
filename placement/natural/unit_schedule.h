#ifndef STREWGEN_PLACEMENT_NATURAL_UNIT_SCHEDULE_H_
#define STREWGEN_PLACEMENT_NATURAL_UNIT_SCHEDULE_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace strewgen {

// Hands the pieces of a natural scan's units to its workers, any of which
// may do any piece, so that neither waits while there is work:
//
// - a unit is read (one at a time, in order), once the unit `slots` before
//   it is chosen, since they share the room it is read into;
// - its tiles are then scanned, a few at a time, by whoever asks;
// - it is chosen once all its tiles are scanned and the unit before it is
//   chosen (one at a time, in order).
//
// A worker that asks is given, first, the next unit to choose; then the
// next unit to read; then the oldest unit's tiles not yet handed out. The
// choice and the reads must each follow their forerunners, so they go
// first. A worker alone reads a unit only when it has nothing else to do:
// it reads, scans and chooses each unit in turn.
class UnitSchedule {
 public:
  struct Work {
    enum Kind : uint8_t { kNone, kRead, kScan, kChoose };
    Kind kind = kNone;
    size_t unit = 0;
    int from = 0, to = 0;  // the tiles of a scan, to - 1 the last
  };

  // `scanned[i]`: whether unit i is read and scanned at all (a unit that
  // is not is ready to choose in its turn). `tiles` a unit, handed out
  // `chunk` at a time; with `oneScanner`, only worker 0 scans (it counts a
  // tally that is no thread's to share). The workers are numbered from 0.
  UnitSchedule(std::vector<bool> scanned, int slots, int tiles, int chunk, bool oneScanner,
               int workers);
  UnitSchedule(const UnitSchedule&) = delete;
  UnitSchedule& operator=(const UnitSchedule&) = delete;

  // Takes back what `worker` did (`done`, kNone at first) and waits for
  // its next piece. kNone: every unit is chosen, or the schedule stopped.
  Work next(int worker, const Work& done);
  // Hands out nothing more (a piece failed, or a worker threw).
  void stop();
  // Worker 0 is left alone (no thread could be had for the others); said
  // before it asks.
  void workAlone();

 private:
  struct InFlight {
    int handed = 0;    // tiles handed out to scan
    int finished = 0;  // tiles scanned
  };
  bool pick(int worker, Work* work);
  bool pickRead(Work* work);
  bool pickScan(int worker, Work* work);
  InFlight& flight(size_t unit) { return flights_[unit % flights_.size()]; }
  // Passes over units with nothing to read, as far as the slots allow.
  void skipUnread();

  const std::vector<bool> scanned_;
  const int tiles_;
  const int chunk_;
  const bool oneScanner_;
  int workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<InFlight> flights_;  // by unit, of the slots in flight
  size_t read_ = 0;    // units read (or with nothing to read)
  size_t chosen_ = 0;  // units chosen
  bool reading_ = false;
  bool choosing_ = false;
  bool stopped_ = false;
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_NATURAL_UNIT_SCHEDULE_H_
