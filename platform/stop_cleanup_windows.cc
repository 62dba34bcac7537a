// Ctrl-C and the console closing reach the process on a thread of the
// system's; the listed files were opened to allow deletion, so deleting
// them there makes them go when the process ends.

#include "platform/stop_cleanup.h"

#include <windows.h>

#include "platform/wide_path_windows.h"

#include <atomic>
#include <mutex>
#include <string>

namespace strewgen {

namespace {

constexpr int kSlots = 8;

std::wstring paths[kSlots];
bool inUse[kSlots];
std::mutex listing;
std::atomic<int> holds{0};

BOOL WINAPI removeListed(DWORD) {
  // The handler runs on a thread of its own: it waits for the holds to
  // go (a few steps), then ends the process.
  for (int waited = 0; holds.load() > 0 && waited < 500; ++waited) Sleep(10);
  std::lock_guard<std::mutex> hold(listing);
  for (int i = 0; i < kSlots; ++i) {
    if (inUse[i]) DeleteFileW(paths[i].c_str());
  }
  return FALSE;  // then the system ends the process as it would have
}

// Catches the stops, once; with `listing` held.
void catchStopsOnce() {
  static const bool caught = SetConsoleCtrlHandler(removeListed, TRUE) != 0;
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

StopHold::~StopHold() { holds.fetch_sub(1); }

int removeOnStop(const std::string& path) {
  std::lock_guard<std::mutex> hold(listing);
  catchStopsOnce();
  for (int i = 0; i < kSlots; ++i) {
    if (inUse[i]) continue;
    paths[i] = widePath(path);
    inUse[i] = true;
    return i;
  }
  return -1;
}

void forgetOnStop(int ticket) {
  if (ticket < 0 || ticket >= kSlots) return;
  std::lock_guard<std::mutex> hold(listing);
  inUse[ticket] = false;
}

}  // namespace strewgen
