#include "placement/natural/unit_schedule.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace strewgen {
namespace {

using Work = UnitSchedule::Work;

// Two workers do what a schedule hands them, with a pause now and then,
// and note every piece as it starts and ends; the notes must show each
// unit read after the one before it, into a slot no other unit read and
// not chosen holds, no more than one step after the unit next to choose;
// scanned once whole after its read, from its slot; chosen after its scans
// and its forerunner's choice, at most one step after the steps sent; and
// each step sent in turn once all its units are chosen.
struct Log {
  struct Unit {
    bool read = false, chosen = false;
    int slot = -1;
    std::vector<int> scannedBy;  // by tile
  };
  Log(size_t count, int tiles) : units(count) {
    for (Unit& unit : this->units) unit.scannedBy.assign(static_cast<size_t>(tiles), -1);
  }
  std::mutex mutex;
  std::vector<Unit> units;
  size_t read = 0, chosen = 0;
  int32_t sent = 0;
  bool reading = false, choosing = false, sending = false;
  std::vector<std::string> faults;
  void fault(const std::string& what) { faults.push_back(what); }
  // Units with nothing to read count as read in their turn: at the start,
  // and after each read.
  void passUnread(const std::vector<bool>& scanned) {
    while (!reading && read < scanned.size() && !scanned[read]) units[read++].read = true;
  }
};

struct Plan {
  std::vector<bool> scanned;
  std::vector<int32_t> stepOf;
  int32_t steps;
  int slots;
};

void work(UnitSchedule* schedule, Log* log, const Plan& plan, int worker, unsigned pauseEvery) {
  const std::vector<bool>& scanned = plan.scanned;
  Work done;
  unsigned turn = 0;
  for (;;) {
    const Work piece = schedule->next(worker, done);
    if (piece.kind == Work::kNone) return;
    {
      std::lock_guard<std::mutex> lock(log->mutex);
      Log::Unit& unit = log->units[piece.kind == Work::kSend ? 0 : piece.unit];
      switch (piece.kind) {
        case Work::kRead: {
          if (log->reading || piece.unit != log->read || !scanned[piece.unit])
            log->fault("read out of turn");
          int held = 1;
          for (size_t u = log->chosen; u < piece.unit; ++u) {
            if (!scanned[u]) continue;
            ++held;
            if (log->units[u].slot == piece.slot) log->fault("slot taken");
          }
          if (held > plan.slots || piece.slot < 0 || piece.slot >= plan.slots)
            log->fault("read too far");
          if (plan.stepOf[piece.unit] > plan.stepOf[log->chosen] + 1)
            log->fault("read steps ahead");
          unit.slot = piece.slot;
          log->reading = true;
          break;
        }
        case Work::kScan:
          if (!unit.read || unit.chosen || !scanned[piece.unit]) log->fault("scan out of turn");
          if (piece.slot != unit.slot) log->fault("scan from another slot");
          for (int t = piece.from; t < piece.to; ++t) {
            if (unit.scannedBy[static_cast<size_t>(t)] != -1) log->fault("tile scanned twice");
            unit.scannedBy[static_cast<size_t>(t)] = worker;
          }
          break;
        case Work::kChoose:
          if (log->choosing || piece.unit != log->chosen) log->fault("chosen out of turn");
          if (scanned[piece.unit] && !unit.read) log->fault("chosen unread");
          for (const int by : unit.scannedBy)
            if (scanned[piece.unit] && by == -1) log->fault("chosen unscanned");
          if (plan.stepOf[piece.unit] > log->sent + 1) log->fault("chosen before the sending");
          log->choosing = true;
          break;
        case Work::kSend:
          if (log->sending || piece.step != log->sent) log->fault("sent out of turn");
          if (log->chosen < scanned.size() && plan.stepOf[log->chosen] <= piece.step)
            log->fault("sent before chosen");
          log->sending = true;
          break;
        case Work::kNone:
          break;
      }
    }
    if (pauseEvery != 0 && ++turn % pauseEvery == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    {
      std::lock_guard<std::mutex> lock(log->mutex);
      if (piece.kind == Work::kRead) {
        log->reading = false;
        log->units[piece.unit].read = true;
        ++log->read;
        log->passUnread(scanned);
      } else if (piece.kind == Work::kChoose) {
        log->choosing = false;
        log->units[piece.unit].chosen = true;
        ++log->chosen;
      } else if (piece.kind == Work::kSend) {
        log->sending = false;
        ++log->sent;
      }
    }
    done = piece;
  }
}

TEST(UnitSchedule, EveryPieceInTurnWhoeverDoesIt) {
  constexpr int kTiles = 16;
  struct Case {
    const char* name;
    Plan plan;
    int chunk;
    bool oneScanner;
    int workers;
  };
  // Steps of 12 units, the last 6 of each with nothing to read, as when a
  // trailing layer's candidates are all scanned with the first layers'.
  std::vector<bool> mixed(600), halves(600);
  std::vector<int32_t> steps_of_6(600), steps_of_12(600), steps_of_1(40);
  for (size_t i = 0; i < mixed.size(); ++i) {
    mixed[i] = i % 7 != 3 && i % 11 != 0;
    halves[i] = i % 12 < 6;
    steps_of_6[i] = static_cast<int32_t>(i / 6);
    steps_of_12[i] = static_cast<int32_t>(i / 12);
  }
  for (size_t i = 0; i < steps_of_1.size(); ++i) steps_of_1[i] = static_cast<int32_t>(i);
  const Case cases[] = {
      {"all read, two workers", {std::vector<bool>(600, true), steps_of_6, 100, 5}, 4, false, 2},
      {"some units with nothing to read", {mixed, steps_of_6, 102, 5}, 4, false, 2},
      {"half of each step with nothing to read", {halves, steps_of_12, 50, 3}, 4, false, 2},
      {"a unit a step", {std::vector<bool>(40, true), steps_of_1, 41, 3}, 4, false, 2},
      {"one slot, whole units", {mixed, steps_of_6, 100, 1}, kTiles, false, 2},
      {"one worker", {mixed, steps_of_6, 100, 3}, 4, false, 1},
      {"a tally: one scanner", {mixed, steps_of_12, 50, 3}, 3, true, 2},
      {"nothing to read at all", {std::vector<bool>(40, false), steps_of_1, 43, 3}, 4, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Plan& plan = c.plan;
    UnitSchedule schedule(plan.scanned, plan.stepOf, plan.steps, plan.slots, kTiles, c.chunk,
                          c.oneScanner, c.workers);
    Log log(plan.scanned.size(), kTiles);
    log.passUnread(plan.scanned);
    // A schedule that hands out a piece wrongly may leave both workers
    // waiting for good: a watchdog stops it, and says so.
    std::mutex ended_mutex;
    std::condition_variable ended_changed;
    bool ended = false;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> lock(ended_mutex);
      if (ended_changed.wait_for(lock, std::chrono::seconds(10), [&] { return ended; })) return;
      schedule.stop();
      std::lock_guard<std::mutex> log_lock(log.mutex);
      log.fault("stalled");
    });
    std::thread other;
    if (c.workers == 2) other = std::thread(work, &schedule, &log, std::cref(plan), 1, 3u);
    work(&schedule, &log, plan, 0, 5u);
    if (other.joinable()) other.join();
    {
      std::lock_guard<std::mutex> lock(ended_mutex);
      ended = true;
    }
    ended_changed.notify_all();
    watchdog.join();
    EXPECT_EQ(log.faults, std::vector<std::string>{});
    EXPECT_EQ(log.chosen, plan.scanned.size());
    EXPECT_EQ(log.sent, plan.steps);
    // Every tile of a unit read was scanned, by worker 0 alone for a
    // tally; no other.
    int wrong = 0;
    for (size_t u = 0; u < plan.scanned.size(); ++u) {
      for (const int by : log.units[u].scannedBy) {
        if (!plan.scanned[u] ? by != -1 : c.oneScanner ? by != 0 : by == -1) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// One worker alone reads, scans and chooses each unit in turn, as a traced
// run needs, and sends each step once its units are chosen.
TEST(UnitSchedule, ALoneWorkerTakesUnitsOneByOne) {
  UnitSchedule schedule({true, false, true}, {0, 0, 1}, 3, 3, 4, 2, false, 1);
  std::vector<std::array<int, 5>> seen;  // kind, unit or step, slot, from, to
  Work done;
  for (;;) {
    const Work piece = schedule.next(0, done);
    if (piece.kind == Work::kNone) break;
    seen.push_back({piece.kind, static_cast<int>(piece.kind == Work::kSend ? piece.step : piece.unit),
                    piece.slot, piece.from, piece.to});
    done = piece;
  }
  constexpr int kRead = Work::kRead, kScan = Work::kScan, kChoose = Work::kChoose;
  constexpr int kSend = Work::kSend;
  EXPECT_EQ(seen, (std::vector<std::array<int, 5>>{{kRead, 0, 0, 0, 0},
                                                   {kScan, 0, 0, 0, 2},
                                                   {kScan, 0, 0, 2, 4},
                                                   {kChoose, 0, 0, 0, 0},
                                                   {kChoose, 1, 0, 0, 0},
                                                   {kSend, 0, 0, 0, 0},
                                                   {kRead, 2, 1, 0, 0},
                                                   {kScan, 2, 1, 0, 2},
                                                   {kScan, 2, 1, 2, 4},
                                                   {kChoose, 2, 0, 0, 0},
                                                   {kSend, 1, 0, 0, 0},
                                                   {kSend, 2, 0, 0, 0}}));
}

// A failed piece stops the schedule: the worker waiting for the other's
// read, and every later ask, get nothing more.
TEST(UnitSchedule, StopEndsEveryWait) {
  UnitSchedule schedule(std::vector<bool>(10, true), std::vector<int32_t>(10, 0), 1, 3, 4, 4,
                        false, 2);
  const Work read = schedule.next(0, Work{});
  ASSERT_EQ(read.kind, Work::kRead);
  std::atomic<int> kind{-1};
  std::thread waiting([&] { kind = schedule.next(1, Work{}).kind; });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  schedule.stop();
  waiting.join();
  EXPECT_EQ(kind, Work::kNone);
  EXPECT_EQ(schedule.next(0, read).kind, Work::kNone);
}

}  // namespace
}  // namespace strewgen
