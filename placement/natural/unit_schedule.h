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
// - a unit with anything to read is read (one at a time, in order) into a
//   slot, a room of its own, once fewer than all the slots hold units read
//   and not yet chosen, and no more than one step after the unit next to
//   choose;
// - its tiles are then scanned, a few at a time, by whoever asks;
// - it is chosen once all its tiles are scanned and the unit before it is
//   chosen (one at a time, in order), and no more than one step after the
//   last step whose items went out;
// - a step's items go out (one step at a time, in order) once all the
//   units of that step and those before are chosen.
//
// A unit with nothing to read takes no slot: it is ready to choose in its
// turn. A worker that asks is given, first, the next unit to choose; then
// the next step's items to send; then the next unit to read; then the
// oldest unit's tiles not yet handed out. The choices, the sending and the
// reads must each follow their forerunners, so they go first. A worker
// alone reads a unit only when it has nothing else to do: it reads, scans
// and chooses each unit in turn, and sends each step's items once chosen.
class UnitSchedule {
 public:
  struct Work {
    enum Kind : uint8_t { kNone, kRead, kScan, kChoose, kSend };
    Kind kind = kNone;
    size_t unit = 0;       // read, scanned or chosen
    int slot = 0;          // the unit is read into, for a read or a scan
    int32_t step = 0;      // whose items are sent
    int from = 0, to = 0;  // the tiles of a scan, to - 1 the last
  };

  // `scanned[i]`: whether unit i is read and scanned at all; `stepOf[i]`
  // its step, in order from 0, and below `steps`, the steps whose items
  // are sent. `tiles` a unit, handed out `chunk` at a time; with
  // `oneScanner`, only worker 0 scans (it counts a tally that is no
  // thread's to share). The workers are numbered from 0.
  UnitSchedule(std::vector<bool> scanned, std::vector<int32_t> stepOf, int32_t steps, int slots,
               int tiles, int chunk, bool oneScanner, int workers);
  UnitSchedule(const UnitSchedule&) = delete;
  UnitSchedule& operator=(const UnitSchedule&) = delete;

  // Takes back what `worker` did (`done`, kNone at first) and waits for
  // its next piece. kNone: every unit is chosen and every step sent, or
  // the schedule stopped.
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
  bool finished() const { return chosen_ == scanned_.size() && sent_ == steps_; }
  bool pick(int worker, Work* work);
  bool pickChoice(Work* work);
  bool pickSend(Work* work);
  bool pickRead(Work* work);
  bool pickScan(int worker, Work* work);
  int slotOf(size_t unit) const { return static_cast<int>(ordinal_[unit] % flights_.size()); }
  InFlight& flight(size_t unit) { return flights_[static_cast<size_t>(slotOf(unit))]; }
  // Passes over units with nothing to read.
  void skipUnread();

  const std::vector<bool> scanned_;
  std::vector<size_t> ordinal_;  // by unit: the units with anything to read before it
  const std::vector<int32_t> stepOf_;
  const int32_t steps_;
  const int tiles_;
  const int chunk_;
  const bool oneScanner_;
  int workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<InFlight> flights_;  // by slot
  size_t read_ = 0;    // units read (or with nothing to read)
  size_t chosen_ = 0;  // units chosen
  int32_t sent_ = 0;   // steps whose items went out
  bool reading_ = false;
  bool choosing_ = false;
  bool sending_ = false;
  bool stopped_ = false;
};

}  // namespace strewgen

#endif  // STREWGEN_PLACEMENT_NATURAL_UNIT_SCHEDULE_H_
