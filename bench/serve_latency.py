#!/usr/bin/python3
"""The live loop's latency: from a save of the rule file to the open page
showing the new run, in headless Chromium.

Usage: serve_latency.py STREWGEN FOLDER AREA SAVES

FOLDER holds the example files and world.map. strewgen --serve runs there
over AREA (X_MIN,Y_MIN,X_MAX,Y_MAX), the page is opened, and SAVES times
the forest's chance is changed and saved (a new file renamed over the
old, as editors save): each time from the save to the server's line that
the page of the new version is written, to the page showing that version
and to its cells drawn anew. Prints the minimum, median and maximum.
Then the same loop as it goes without the server, as many times: a run,
strewgen-preview --html (beside STREWGEN) and the page loaded afresh
from the disk at the same view, until its cells are drawn.
"""

import os
import re
import signal
import statistics
import subprocess
import sys
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service


def main(strewgen, folder, area, saves):
    rules_path = os.path.join(folder, "strewgen.toml")
    with open(rules_path) as f:
        rules = f.read()
    server = subprocess.Popen([strewgen, "--serve", "-r", "strewgen.toml", "-a", area,
                               "world.map"], cwd=folder, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    url = None
    for line in server.stdout:
        found = re.match(r"serving the page at (\S+)", line)
        if found:
            url = found.group(1)
            break
    # Drained from now on, so that it never waits on a full pipe; the time
    # each new version's page is written is kept.
    written = {}

    def drain():
        for line in server.stdout:
            found = re.match(r"the page follows: version (\d+)", line)
            if found:
                written[int(found.group(1))] = time.time()

    threading.Thread(target=drain, daemon=True).start()
    options = Options()
    for argument in ("--headless=new", "--no-sandbox", "--window-size=1400,900"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    shown, drawn, served = [], [], []
    corners = [int(v) for v in area.split(",")]
    view = "#x=%d&y=%d&z=1" % ((corners[0] + corners[2]) // 2, (corners[1] + corners[3]) // 2)
    try:
        driver.get(url + view)
        wait(driver, "return document.body.dataset.page === 'ready'")
        # The page notes when each version shows and when its cells are all
        # drawn, so that asking does not take the cores from the server.
        driver.execute_script(NOTE_TIMES)
        version = 1
        for i in range(saves):
            text = rules.replace("chance = 12", "chance = %d" % (13 + i % 2), 1)
            with open(rules_path + ".new", "w") as f:
                f.write(text)
            start = time.time()
            os.replace(rules_path + ".new", rules_path)
            version += 1
            times = "return (window.noted['%d'] || {})" % version
            wait(driver, times + ".drawn", pause=0.1)
            noted = driver.execute_script(times)
            served.append(written[version] - start)
            shown.append(noted["shown"] / 1000 - start)
            drawn.append(noted["drawn"] / 1000 - start)
            time.sleep(0.3)
    finally:
        driver.quit()
        server.send_signal(signal.SIGINT)
        server.wait()
        with open(rules_path, "w") as f:
            f.write(rules)
    # Without the server: run, write the page, load it again.
    preview = os.path.join(os.path.dirname(strewgen), "strewgen-preview")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    by_hand = []
    try:
        for i in range(saves):
            start = time.monotonic()
            subprocess.run([strewgen, "-r", "strewgen.toml", "-a", area, "world.map"], cwd=folder,
                           check=True, stdout=subprocess.DEVNULL)
            subprocess.run([preview, "-r", "strewgen.toml", "-a", area, "--html", "by-hand",
                            "world.map"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
            driver.get("about:blank")
            driver.get("file://%s/by-hand/index.html%s" % (os.path.abspath(folder), view))
            wait(driver, "return document.body.dataset.page === 'ready'")
            wait(driver, "return document.body.dataset.tiles === 'ready' && "
                         "!document.querySelector('.leaflet-tile:not(.leaflet-tile-loaded)')")
            by_hand.append(time.monotonic() - start)
    finally:
        driver.quit()
    for name, times in (("page written by the server", served),
                        ("new version shown", shown), ("cells drawn anew", drawn),
                        ("by hand: run, page, load", by_hand)):
        print("  save -> %s: min %.2f s, median %.2f s, max %.2f s (%d times)"
              % (name, min(times), statistics.median(times), max(times), len(times)))


NOTE_TIMES = """
window.noted = {};
const note = () => {
  const version = document.body.dataset.version;
  if (!version) return;
  const times = noted[version] || (noted[version] = {shown: Date.now()});
  if (!times.drawn && document.body.dataset.tiles === 'ready' &&
      !document.querySelector('.leaflet-tile:not(.leaflet-tile-loaded)'))
    times.drawn = Date.now();
};
new MutationObserver(note).observe(document.body, {attributes: true, subtree: true,
    attributeFilter: ['data-version', 'data-tiles', 'class']});
"""


def wait(driver, script, seconds=120, pause=0.01):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if driver.execute_script(script):
            return
        time.sleep(pause)
    raise RuntimeError("waited in vain for: " + script)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4]))
