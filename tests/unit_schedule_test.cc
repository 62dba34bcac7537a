#include "placement/natural/unit_schedule.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace strewgen {
namespace {

using Work = UnitSchedule::Work;

// Two workers do what a schedule hands them, with a pause now and then,
// and note every piece as it starts and ends; the notes must show each
// unit read after the one before it, scanned once whole after its read,
// chosen after its scans and its forerunner's choice, and never more
// units read than chosen plus the slots.
struct Log {
  struct Unit {
    bool read = false, chosen = false;
    std::vector<int> scannedBy;  // by tile
  };
  Log(size_t count, int tiles) : units(count) {
    for (Unit& unit : this->units) unit.scannedBy.assign(static_cast<size_t>(tiles), -1);
  }
  std::mutex mutex;
  std::vector<Unit> units;
  size_t read = 0, chosen = 0;
  bool reading = false, choosing = false;
  std::vector<std::string> faults;
  void fault(const std::string& what) { faults.push_back(what); }
};

void work(UnitSchedule* schedule, Log* log, const std::vector<bool>& scanned, int slots,
          int worker, unsigned pauseEvery) {
  Work done;
  unsigned turn = 0;
  for (;;) {
    const Work piece = schedule->next(worker, done);
    if (piece.kind == Work::kNone) return;
    {
      std::lock_guard<std::mutex> lock(log->mutex);
      Log::Unit& unit = log->units[piece.unit];
      switch (piece.kind) {
        case Work::kRead:
          if (log->reading || piece.unit != log->read || !scanned[piece.unit])
            log->fault("read out of turn");
          if (piece.unit >= log->chosen + static_cast<size_t>(slots)) log->fault("read too far");
          log->reading = true;
          break;
        case Work::kScan:
          if (!unit.read || unit.chosen || !scanned[piece.unit]) log->fault("scan out of turn");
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
          log->choosing = true;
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
        // Units with nothing to read count as read in their turn.
        for (++log->read; log->read < scanned.size() && !scanned[log->read]; ++log->read)
          log->units[log->read].read = true;
      } else if (piece.kind == Work::kChoose) {
        log->choosing = false;
        log->units[piece.unit].chosen = true;
        ++log->chosen;
        while (log->read < scanned.size() && !scanned[log->read]) {
          log->units[log->read].read = true;
          ++log->read;
        }
      }
    }
    done = piece;
  }
}

TEST(UnitSchedule, EveryPieceInTurnWhoeverDoesIt) {
  constexpr int kTiles = 16;
  struct Case {
    const char* name;
    std::vector<bool> scanned;
    int slots, chunk;
    bool oneScanner;
    int workers;
  };
  std::vector<bool> mixed(600);
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = i % 7 != 3 && i % 11 != 0;
  const Case cases[] = {
      {"all read, two workers", std::vector<bool>(600, true), 5, 4, false, 2},
      {"some units with nothing to read", mixed, 5, 4, false, 2},
      {"one slot, whole units", mixed, 1, kTiles, false, 2},
      {"one worker", mixed, 3, 4, false, 1},
      {"a tally: one scanner", mixed, 3, 3, true, 2},
      {"nothing to read at all", std::vector<bool>(40, false), 3, 4, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitSchedule schedule(c.scanned, c.slots, kTiles, c.chunk, c.oneScanner, c.workers);
    Log log(c.scanned.size(), kTiles);
    std::thread other;
    if (c.workers == 2) other = std::thread(work, &schedule, &log, c.scanned, c.slots, 1, 3u);
    work(&schedule, &log, c.scanned, c.slots, 0, 5u);
    if (other.joinable()) other.join();
    EXPECT_EQ(log.faults, std::vector<std::string>{});
    EXPECT_EQ(log.chosen, c.scanned.size());
    for (size_t u = 0; u < c.scanned.size(); ++u) {
      for (const int by : log.units[u].scannedBy) {
        if (!c.scanned[u]) {
          EXPECT_EQ(by, -1);
        } else if (c.oneScanner) {
          EXPECT_EQ(by, 0);
        } else {
          EXPECT_NE(by, -1);
        }
      }
    }
  }
}

// One worker alone reads, scans and chooses each unit in turn, as a traced
// run needs.
TEST(UnitSchedule, ALoneWorkerTakesUnitsOneByOne) {
  UnitSchedule schedule({true, false, true}, 3, 4, 2, false, 1);
  std::vector<std::array<int, 4>> seen;  // kind, unit, from, to
  Work done;
  for (;;) {
    const Work piece = schedule.next(0, done);
    if (piece.kind == Work::kNone) break;
    seen.push_back({piece.kind, static_cast<int>(piece.unit), piece.from, piece.to});
    done = piece;
  }
  constexpr int kRead = Work::kRead, kScan = Work::kScan, kChoose = Work::kChoose;
  EXPECT_EQ(seen, (std::vector<std::array<int, 4>>{{kRead, 0, 0, 0},
                                                   {kScan, 0, 0, 2},
                                                   {kScan, 0, 2, 4},
                                                   {kChoose, 0, 0, 0},
                                                   {kChoose, 1, 0, 0},
                                                   {kRead, 2, 0, 0},
                                                   {kScan, 2, 0, 2},
                                                   {kScan, 2, 2, 4},
                                                   {kChoose, 2, 0, 0}}));
}

// A failed piece stops the schedule: the worker waiting for the other's
// read, and every later ask, get nothing more.
TEST(UnitSchedule, StopEndsEveryWait) {
  UnitSchedule schedule(std::vector<bool>(10, true), 3, 4, 4, false, 2);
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
