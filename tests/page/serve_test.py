#!/usr/bin/python3
"""The live loop of strewgen --serve, in a real browser.

Usage: serve_test.py STREWGEN MAKE_EXAMPLE_MAP [unittest options]

Serves the example rules over the README's 600 x 520 cells of the example
world and opens the page in headless Chromium through Selenium: a save
with a changed chance shows on the open page without a reload, a broken
save shows its fault while the page keeps the last good run, a fixed one
goes on; pointing at a bare cell and at a placed one answers what
strewgen --why answers; Ctrl-C ends the server with the output whole.
With STREWGEN_PAGE_SHOTS set to a folder, the screenshots are kept there.
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import png_pixels  # noqa: E402

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

STREWGEN = MAKE_MAP = None
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
AREA = "3300,1200,3899,1719"
FOREST = (0xD6, 0x27, 0x28)  # the forest layer's colour


def raw_status(port, request):
    """The status of a request sent as it stands, on a connection of its own."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        connection.sendall(request.encode())
        answer = b""
        while True:
            data = connection.recv(65536)
            if not data:
                break
            answer += data
    return int(answer.split(b" ", 2)[1])


def poll_state(url, answers):
    """Asks for the state 20 times, as an open page does, noting each status."""
    for _ in range(20):
        try:
            with urllib.request.urlopen(url + "strewgen/state", timeout=10) as response:
                json.loads(response.read())
                answers.append(response.status)
        except Exception as error:  # noqa: BLE001
            answers.append(repr(error))
        time.sleep(0.05)


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="strewgen-serve-")
        subprocess.run([MAKE_MAP, os.path.join(cls.dir, "world.map")], check=True,
                       stdout=subprocess.DEVNULL)
        examples = os.path.join(SOURCE, "examples")
        with open(os.path.join(examples, "strewgen.toml")) as rules:
            cls.rules = rules.read()
        shutil.copy(os.path.join(examples, "town.wsc"), cls.dir)
        shutil.copytree(os.path.join(examples, "masks"), os.path.join(cls.dir, "masks"))
        cls.save(cls.rules)
        cls.server = subprocess.Popen(
            [STREWGEN, "--serve", "-r", "strewgen.toml", "-a", AREA, "world.map"], cwd=cls.dir,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        cls.url = None
        for line in cls.server.stdout:
            found = re.match(r"serving the page at (http://127\.0\.0\.1:\d+/) \(Ctrl-C ends it\)$",
                             line.rstrip("\n"))
            if found:
                cls.url = found.group(1)
                break
        if cls.url is None:
            raise RuntimeError("no address: " + cls.server.stderr.read())
        # What it prints from now on is read as it comes, so that it never
        # waits on a full pipe.
        cls.printed = []
        cls.reader = threading.Thread(target=lambda: cls.printed.extend(cls.server.stdout))
        cls.reader.start()
        options = Options()
        for argument in ("--headless=new", "--no-sandbox", "--window-size=1400,900",
                         "--force-device-scale-factor=1"):
            options.add_argument(argument)
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.shots = os.environ.get("STREWGEN_PAGE_SHOTS")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        if cls.server.poll() is None:
            cls.server.kill()
            cls.server.wait()
        cls.reader.join()
        cls.server.stdout.close()
        cls.server.stderr.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def save(cls, text):
        # As editors save: a new file renamed over the old one.
        path = os.path.join(cls.dir, "strewgen.toml")
        with open(path + ".new", "w") as out:
            out.write(text)
        os.replace(path + ".new", path)

    def run_strewgen(self, *args):
        return subprocess.run([STREWGEN, *args], cwd=self.dir, capture_output=True, text=True)

    def wait(self, script, seconds=20):
        end = time.time() + seconds
        while time.time() < end:
            value = self.driver.execute_script(script)
            if value:
                return value
            time.sleep(0.05)
        self.fail("waited in vain for: " + script)

    def tiles_ready(self):
        self.wait("return document.body.dataset.tiles === 'ready' && "
                  "!document.querySelector('.leaflet-tile:not(.leaflet-tile-loaded)')")
        time.sleep(0.2)

    def screen(self, name):
        png = self.driver.get_screenshot_as_png()
        if self.shots:
            with open(os.path.join(self.shots, "serve-" + name + ".png"), "wb") as out:
                out.write(png)
        return png_pixels.decode(png)

    def forest_pixels(self, rows):
        # The map only, left of the side panel.
        return sum(1 for row in rows for pixel in row[:len(row) - 300] if tuple(pixel) == FOREST)

    def page_files(self):
        """Each file of the served page: its inode and time of change."""
        found = {}
        for folder, _, names in os.walk(os.path.join(self.dir, "page")):
            for name in names:
                status = os.stat(os.path.join(folder, name))
                found[os.path.join(folder, name)] = (status.st_ino, status.st_mtime_ns)
        return found

    def point_at(self, dx, dy):
        area = self.driver.find_element(By.ID, "map")
        ActionChains(self.driver).move_to_element(area).move_by_offset(dx, dy).perform()
        cell = self.wait("const t = document.getElementById('cell').textContent;"
                         "return t.startsWith('cell ') && t")
        x, y = map(int, re.match(r"cell (\d+), (\d+)", cell).groups())
        why = self.wait("const w = document.getElementById('why');"
                        "return !document.getElementById('why-box').hidden && "
                        "w.dataset.cell === '%d,%d' && w.textContent" % (x, y))
        return x, y, cell, why

    def test_the_loop(self):
        d = self.driver
        d.get(self.url + "#x=3556&y=1300&z=3")
        self.wait("return document.body.dataset.page === 'ready'")
        self.tiles_ready()
        d.execute_script("window.notReloaded = true;")
        before = self.forest_pixels(self.screen("1-first"))
        records = self.wait("return document.getElementById('totals').textContent")

        # The server itself: its own Host alone, nothing outside the page.
        port = int(self.url.rsplit(":", 1)[1].strip("/"))
        own = "127.0.0.1:%d" % port
        for request, status in [
                ("GET / HTTP/1.1\r\nHost: %s\r\n" % own, 200),
                ("GET / HTTP/1.1\r\nHost: attacker.example:%d\r\n" % port, 400),
                ("GET /../strewgen.toml HTTP/1.1\r\nHost: %s\r\n" % own, 404),
                ("GET /%%2e%%2e/strewgen.toml HTTP/1.1\r\nHost: %s\r\n" % own, 404),
                ("GET /page/../../world.map HTTP/1.1\r\nHost: %s\r\n" % own, 404),
                ("GET /data/ HTTP/1.1\r\nHost: %s\r\n" % own, 404),
                # Why here, for cells of the page alone: the pictures are
                # read for those (3017,800 is a masked forest cell outside).
                ("GET /strewgen/why?x=3300&y=1719 HTTP/1.1\r\nHost: %s\r\n" % own, 200),
                ("GET /strewgen/why?x=3017&y=800 HTTP/1.1\r\nHost: %s\r\n" % own, 400),
                ("GET /strewgen/why?x=3300&y=-1 HTTP/1.1\r\nHost: %s\r\n" % own, 400),
                ("PUT /index.html HTTP/1.1\r\nHost: %s\r\nContent-Length: 0\r\n" % own, 405)]:
            self.assertEqual(raw_status(port, request + "Connection: close\r\n\r\n"), status,
                             request)

        # A changed chance: the open page follows, with no reload, while a
        # hundred clients poll the state.
        answers = []
        pollers = [threading.Thread(target=poll_state, args=(self.url, answers))
                   for _ in range(100)]
        for poller in pollers:
            poller.start()
        self.save(self.rules.replace("chance = 12", "chance = 40", 1))
        self.wait("return document.body.dataset.version === '2'")
        for poller in pollers:
            poller.join()
        self.assertEqual(len(answers), 100 * 20)
        self.assertTrue(all(answer == 200 for answer in answers), set(answers))
        self.tiles_ready()
        self.assertTrue(d.execute_script("return window.notReloaded === true"))
        self.assertIn("#x=3556&y=1300&z=3", d.current_url)
        after = self.forest_pixels(self.screen("2-more-trees"))
        self.assertGreater(after, before * 1.15)
        with open(os.path.join(self.dir, "items.wsc"), newline="") as written:
            script = written.read()
        totals = d.find_element(By.ID, "totals").text
        self.assertNotEqual(totals, records)
        self.assertTrue(totals.startswith("%d records," % script.count("SECTION WORLDITEM")))

        # A broken save: its fault over the map, the last good page kept.
        self.save(self.rules + "broken = [\n")
        fault = self.wait("const f = document.getElementById('fault');"
                          "return !f.hidden && f.textContent")
        plain = self.run_strewgen("--check", "-r", "strewgen.toml")
        self.assertEqual(fault, plain.stderr)
        self.assertRegex(fault, r"^strewgen: strewgen\.toml:\d+:\d+: ")
        self.assertEqual(d.execute_script("return document.body.dataset.version"), "2")
        self.screen("3-fault")
        with open(os.path.join(self.dir, "items.wsc"), newline="") as kept:
            self.assertEqual(kept.read(), script)

        # Fixed: the fault goes, the run goes on.
        self.save(self.rules)
        self.wait("return document.body.dataset.version === '3'")
        self.wait("return document.getElementById('fault').hidden")
        self.tiles_ready()
        self.assertTrue(d.execute_script("return window.notReloaded === true"))

        # A save that changes no item: a run, and not one file of the page
        # written again.
        stamps = self.page_files()
        self.save(self.rules + "# a comment\n")
        self.wait("return document.body.dataset.version === '4'")
        self.assertEqual(self.page_files(), stamps)
        end = time.time() + 10
        while "the page follows: version 4\n" not in self.printed and time.time() < end:
            time.sleep(0.05)
        self.assertIn("the page follows: version 4\n", self.printed)

        # Why (not) here: the answer --why gives, for a bare cell and a
        # placed one.
        seen = {}
        for dx, dy in [(0, 0), (8, 0), (0, 8), (16, 8), (24, 16), (-8, 24), (32, 0), (40, 8),
                       (-16, -16), (48, 24), (-24, 32), (56, -8), (64, 16), (-40, 8)]:
            x, y, cell, why = self.point_at(dx, dy)
            placed = "placed: item" in why
            if placed in seen:
                continue
            self.assertEqual(why, self.run_strewgen("--why", "%d,%d" % (x, y), "-r",
                                                    "strewgen.toml", "world.map").stdout)
            self.assertEqual(placed, "item " in cell and "no item" not in cell, cell)
            seen[placed] = (x, y)
            self.screen("4-why-" + ("placed" if placed else "bare"))
            if len(seen) == 2:
                break
        self.assertEqual(len(seen), 2, seen)

        # Ctrl-C: the server ends, the last output whole, nothing left half
        # written.
        self.server.send_signal(signal.SIGINT)
        self.server.wait(timeout=10)
        with open(os.path.join(self.dir, "items.wsc"), newline="") as last:
            text = last.read()
        self.assertTrue(text.endswith("}\r\n"))
        self.assertEqual(text.count("SECTION WORLDITEM"), text.count("}\r\n"))
        left = [name for name in os.listdir(self.dir) if "part" in name or "tmp" in name]
        self.assertEqual(left, [])


if __name__ == "__main__":
    STREWGEN, MAKE_MAP = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
