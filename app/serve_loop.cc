#include "app/serve_loop.h"

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/driver.h"
#include "app/named_files.h"
#include "app/resource_faults.h"
#include "map/map_reader.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/stop_cleanup.h"
#include "preview/page/block_leads.h"
#include "preview/page/page_folder.h"
#include "preview/preview_run.h"
#include "rules/layered/toml_rule_reader.h"
#include "serve/file_watch.h"
#include "serve/http_server.h"
#include "serve/page_files.h"
#include "serve/page_state.h"
#include "why/cell_why.h"

namespace strewgen {

namespace {

using std::chrono::milliseconds;

// How often the files are looked at, and how long a save must have
// rested before a run takes it.
constexpr milliseconds kLook{50};
constexpr milliseconds kRest{100};

// A run's progress goes to the console as a run's does (a page's summary
// does not); its faults go there too, and are kept for the page.
class RunConsole : public Console {
 public:
  RunConsole(Console* out, bool quiet) : out_(out), quiet_(quiet) {}
  void print(std::string_view text) override {
    if (!quiet_) out_->print(text);
  }
  void printErrorLine(std::string_view line) override {
    out_->printErrorLine(line);
    faults_.append(line);
    faults_ += '\n';
  }
  const std::string& faults() const { return faults_; }

 private:
  Console* out_;
  bool quiet_;
  std::string faults_;
};

// What the server answers before the first page is written: the fault
// that keeps it back, until a page comes.
constexpr char kWaitingPage[] = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>strewgen: waiting for a run</title></head>
<body><h1>strewgen</h1><p>No page yet: the run failed. Fix the file and save it.</p>
<pre id="fault"></pre>
<script>
(function poll() {
  fetch('strewgen/state').then((r) => r.json()).then((state) => {
    if (state.version > 0) location.reload();
    document.getElementById('fault').textContent = state.fault;
    setTimeout(poll, 400);
  }, () => setTimeout(poll, 1000));
})();
</script></body></html>
)";

class ServeLoop {
 public:
  ServeLoop(const RunOptions& options, Console* console)
      : options_(options),
        console_(console),
        layered_(isLayeredRuleFile(options.rulesPath)),
        area_(clampScanArea(options.requestedArea, options.mapSize)),
        server_([this](std::string_view target) { return answer(target); },
                // A cell's "why" scans its reach of the map.
                [](std::string_view target) { return target.starts_with("/strewgen/why"); }) {}

  int run() {
    std::string error;
    if (!server_.start(options_.serveAddress, options_.servePort, &error)) {
      console_->reportError("--serve", error);
      return kExitFailure;
    }
    // One server a folder: a second one would lose every save, the first
    // holding the script.
    std::string served_by;
    if (!takeServedFolder(kServedPageFolder, address(), &servingMark_, &served_by, &error)) {
      console_->reportError(
          "--serve", served_by.empty()
                         ? error
                         : "the page of this folder is served already, at " + served_by +
                               ": end that server first (Ctrl-C), or serve from another folder");
      return kExitFailure;
    }
    removeOnStop(servingMarkOf(kServedPageFolder));
    if (!server_.warning().empty())
      console_->printErrorLine(console_->programName() + ": warning: --serve: " +
                               server_.warning());
    if (!options_.serveAddress.empty() && !isLoopbackAddress(options_.serveAddress)) {
      console_->printErrorLine(console_->programName() + ": warning: --serve-address: the page is "
                               "served on " + options_.serveAddress +
                               ", not on loopback alone: whoever reaches this machine there "
                               "can read it");
    }
    watch_.watch(watchedFiles());
    std::atomic<bool> abandon{false};
    runOnce(abandon);
    console_->printLine("serving the page at " + address() + " (Ctrl-C ends it)");
    for (;;) {
      std::this_thread::sleep_for(kLook);
      if (!watch_.changed()) continue;
      do {
        watch_.takeIn();
        std::this_thread::sleep_for(kRest);
      } while (watch_.changed());
      // The rule file may name other files now.
      watch_.watch(watchedFiles());
      abandon = false;
      std::atomic<bool> done{false};
      bool published = false;
      std::thread running([&] {
        published = runOnce(abandon);
        done = true;
      });
      while (!done) {
        std::this_thread::sleep_for(kLook / 2);
        if (!abandon && watch_.changed()) abandon = true;
      }
      running.join();
      if (abandon && !published)
        console_->printLine("a newer save came: that run was given up");
    }
  }

 private:
  std::string address() const {
    std::string host = options_.serveAddress.empty() ? "127.0.0.1" : options_.serveAddress;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(server_.port()) + "/";
  }

  // The rule file, each file it names (existing scripts, masks, spacing
  // pictures) and the map.
  std::vector<std::string> watchedFiles() const {
    std::vector<std::string> files = {options_.rulesPath, options_.mapPath};
    LayeredRules rules;
    std::string error;
    if (!layered_ || !readLayeredRuleFile(options_.rulesPath, &rules, &error)) {
      // A faulty file names what it named before.
      for (size_t i = 2; i < watch_.paths().size(); ++i) files.push_back(watch_.paths()[i]);
      return files;
    }
    auto add = [&](const std::string& path) {
      files.push_back(pathBeside(options_.rulesPath, path));
    };
    for (const ExistingScript& script : rules.existing) add(script.path);
    for (const Layer& layer : rules.layers) {
      if (layer.mask) add(layer.mask->path);
      if (layer.spacingPicture) add(layer.spacingPicture->source.path);
      for (const LayerRule& rule : layer.rules)
        if (rule.mask) add(rule.mask->path);
    }
    return files;
  }

  // A run and its page; memory that cannot be had fails the run, as any
  // fault does, and the loop serves on. Returns whether the run's page was
  // published.
  bool runOnce(const std::atomic<bool>& abandon) {
    return tellingResourceFaults(
        console_, [&] { return runAndPublish(abandon); },
        [&](const std::string& line) {
          state_.pageFailed();
          state_.setFault(line + "\n");
          state_.setRunning(false);
          return false;
        });
  }

  // The run writes its records beside the script, the page is written
  // from them beside the page, and only then are both put in place, one
  // after the other, under the lock that the page's readers share; a stop
  // waits from the page's first file to the script put in place (a page
  // takes a second or so): a reader, a stop or a fault finds the script,
  // the page, its version and the answers to "why" of one run.
  bool runAndPublish(const std::atomic<bool>& abandon) {
    state_.setRunning(true);
    RunConsole run_console(console_, false);
    RunConsole page_console(console_, true);
    std::shared_ptr<const LoadedRules> loaded;
    std::optional<StopHold> hold;
    std::unique_lock<std::shared_mutex> publishing(pageMutex_, std::defer_lock);
    bool page_put = false;
    bool page_tried = false;
    std::string folder_gone;
    RunHooks hooks;
    hooks.abandon = &abandon;
    hooks.loaded = [&](std::shared_ptr<const LoadedRules> rules) { loaded = std::move(rules); };
    hooks.beforeCommit = [&](const std::string& written) {
      if (abandon) return false;
      // A stop waits from here until the page and the script are in place
      // (or the page is given up): it then finds one run, and no page
      // half written beside the page.
      hold.emplace();
      if (state_.version() > 0 && pathKind(kServedPageFolder) == PathKind::kMissing) {
        folder_gone = console_->programName() + ": " + std::string(kServedPageFolder) +
                      ": the page's folder was removed while it was served; it was written "
                      "again whole\n";
      }
      PreviewOptions page = pageOptions(written);
      page.htmlCommit = [&](const std::function<bool()>& commit) {
        if (abandon) return false;
        publishing.lock();
        page_put = commit();
        return page_put;
      };
      page_tried = true;
      return runPreview(page, &page_console) == 0;
    };
    const int status = runPlacementOf(options_, &run_console, &hooks);
    if (!page_put) {
      if (page_tried) state_.pageFailed();
      if (!abandon) state_.setFault(run_console.faults() + page_console.faults());
      state_.setRunning(false);
      return false;
    }
    // Published: the page and, unless its replacing failed, the script.
    const int64_t version = state_.pageWritten();
    why_ = std::move(loaded);
    if (status != kExitSuccess || !folder_gone.empty())
      state_.setFault(run_console.faults() + folder_gone);
    publishing.unlock();
    hold.reset();
    state_.setRunning(false);
    if (version > 1) console_->printLine("the page follows: version " + std::to_string(version));
    return true;
  }

  // The page of the run whose records can be read at `script`.
  PreviewOptions pageOptions(const std::string& script) {
    PreviewOptions page;
    page.mapPath = options_.mapPath;
    page.scriptPath = script;
    if (layered_) page.rulesPath = options_.rulesPath;
    page.mapSize = options_.mapSize;
    page.hasArea = true;
    page.area = area_;
    page.htmlFolder = kServedPageFolder;
    page.htmlServing = true;
    // Once there is a page, only the files that changed are written; the
    // open page goes on reading the others meanwhile. The first is written
    // whole, over what an earlier page may have left.
    page.htmlInPlace = state_.version() > 0;
    page.htmlUnchanged = [this](std::string_view path, std::string_view bytes) {
      return state_.sameAsLast(path, bytes);
    };
    page.htmlLeads = &leads_;
    return page;
  }

  HttpReply answer(std::string_view target) {
    std::string path(target.substr(0, target.find('?')));
    if (path == "/strewgen/state") {
      std::string since;
      int64_t version = 0;
      if (queryValue(target, "since", &since)) version = std::atoll(since.c_str());
      return {200, "application/json", state_.json(version)};
    }
    if (path == "/strewgen/why") return why(target);
    // A page is put in place under the lock alone: its files and its
    // version are read of one run.
    std::shared_lock reading(pageMutex_);
    const int64_t version = state_.version();
    if (version == 0 && (path == "/" || path == "/index.html"))
      return {200, "text/html; charset=utf-8", kWaitingPage};
    HttpReply reply = pageFile(kServedPageFolder, target);
    // The world's description says which run it comes from. The version
    // is read first: a page written meanwhile is then at worst reloaded
    // once more, never taken for an older one.
    if (path == "/data/world.js" && reply.status == 200)
      reply.body += "strewgenVersion(" + std::to_string(version) + ");\n";
    return reply;
  }

  // "/strewgen/why?x=X&y=Y": the lines of --why X,Y, from what the run of
  // the page loaded (its rules, existing records and pictures, read for
  // the page's area), and the script put in place with the page.
  HttpReply why(std::string_view target) {
    std::string xs, ys;
    int64_t x = -1, y = -1;
    if (queryValue(target, "x", &xs) && queryValue(target, "y", &ys) && !xs.empty() &&
        !ys.empty() && xs.size() < 7 && ys.size() < 7 &&
        xs.find_first_not_of("0123456789") == std::string::npos &&
        ys.find_first_not_of("0123456789") == std::string::npos) {
      x = std::atoll(xs.c_str());
      y = std::atoll(ys.c_str());
    }
    if (x < 0 || y < 0 || !area_.contains(static_cast<int32_t>(x), static_cast<int32_t>(y)))
      return {400, "text/plain; charset=utf-8", "x and y name no cell of the page\n"};
    if (!layered_) {
      return {200, "text/plain; charset=utf-8",
              "--why explains layered rule files (.toml) only\n"};
    }
    std::shared_lock reading(pageMutex_);
    const std::shared_ptr<const LoadedRules> rules = why_;
    if (!rules) return {503, "text/plain; charset=utf-8", "no run has finished yet\n"};
    ScriptRecords records;
    std::string error;
    const bool written = readRecordsOnCell(options_.outputPath, options_.mapSize,
                                           static_cast<int32_t>(x), static_cast<int32_t>(y),
                                           &records, &error);
    MapReader map(options_.mapSize);
    CellWhy answer;
    if (!map.open(options_.mapPath) ||
        !explainCell(rules->rules, rules->named.existing, rules->named.masks, options_.seed, &map,
                     static_cast<int32_t>(x), static_cast<int32_t>(y), &answer,
                     written ? &records : nullptr))
      return {500, "text/plain; charset=utf-8", options_.mapPath + ": " + map.error() + "\n"};
    std::string text;
    for (const std::string& line : answer.lines) text += line + "\n";
    return {200, "text/plain; charset=utf-8", text};
  }

  const RunOptions& options_;
  Console* console_;
  const bool layered_;
  const ScanArea area_;
  PageState state_;
  BlockLeads leads_;
  FileWatch watch_;
  // Shared by the readers of the page's files and "why"; held alone while
  // a run's page, script and what it loaded (why_) are put in place.
  std::shared_mutex pageMutex_;
  std::shared_ptr<const LoadedRules> why_;  // under pageMutex_
  File servingMark_;  // held while serving: see takeServedFolder()
  HttpServer server_;  // last: it stops first, before what it answers from
};

}  // namespace

int runServe(const RunOptions& options, Console* console) {
  ServeLoop loop(options, console);
  return loop.run();
}

}  // namespace strewgen
