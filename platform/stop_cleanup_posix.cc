// The listed files are removed by a signal handler, so the list is plain
// memory that the handler may read at any moment: fixed slots whose path
// is complete before the slot is marked in use.

#include "platform/stop_cleanup.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace strewgen {

namespace {

constexpr int kSlots = 8;
constexpr size_t kPathBytes = 4096;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

char paths[kSlots][kPathBytes];
std::atomic<bool> inUse[kSlots];
std::mutex listing;  // between threads that list files, never the handler
// How many StopHolds are alive, and the signal that came meanwhile.
std::atomic<int> holds{0};
std::atomic<int> pending{0};

void removeListed(int signal_number) {
  // Noted before the holds are looked at, so that a hold let go meanwhile
  // finds it.
  pending.store(signal_number);
  if (holds.load() > 0) return;
  for (int i = 0; i < kSlots; ++i) {
    if (inUse[i].load()) unlink(paths[i]);
  }
  // Then end as the signal would have ended the process.
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Catches the stop signals that still end the process; one that is
// ignored (a run under nohup) stays ignored.
void catchStops() {
  for (int signal_number : kStopSignals) {
    struct sigaction now;
    if (sigaction(signal_number, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
    struct sigaction handler = {};
    handler.sa_handler = removeListed;
    sigemptyset(&handler.sa_mask);
    for (int blocked : kStopSignals) sigaddset(&handler.sa_mask, blocked);
    sigaction(signal_number, &handler, nullptr);
  }
}

// Catches the stops, once; with `listing` held.
void catchStopsOnce() {
  static const bool caught = (catchStops(), true);
  (void)caught;
}

}  // namespace

StopHold::StopHold() {
  {
    std::lock_guard<std::mutex> hold(listing);
    catchStopsOnce();
  }
  holds.fetch_add(1);
}

StopHold::~StopHold() {
  if (holds.fetch_sub(1) != 1) return;
  const int signal_number = pending.exchange(0);
  if (signal_number != 0) removeListed(signal_number);
}

int removeOnStop(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  std::lock_guard<std::mutex> hold(listing);
  catchStopsOnce();
  for (int i = 0; i < kSlots; ++i) {
    if (inUse[i].load()) continue;
    memcpy(paths[i], path.c_str(), path.size() + 1);
    inUse[i].store(true);
    return i;
  }
  return -1;
}

void forgetOnStop(int ticket) {
  if (ticket < 0 || ticket >= kSlots) return;
  std::lock_guard<std::mutex> hold(listing);
  inUse[ticket].store(false);
}

}  // namespace strewgen
