#!/usr/bin/python3
"""The served loop of strewgen --serve under faults, without a browser.

Usage: serve_faults_test.py STREWGEN WORLD_MAP [unittest options]

Serves the example rules over the README's 600 x 520 cells of the example
world (WORLD_MAP, copied) and checks that the script on disk, the page's
files, the state's version and every "why" answer always belong to one
run: when the page cannot be written, when its folder is removed, when a
faulty save lands while a run is under way, while readers poll every
block, and when the server is stopped by a signal just as a run ends.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

STREWGEN = WORLD = None
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
AREA = "3300,1200,3899,1719"
# A tree of the forest layer, whose rule's chance the saves change.
TREE_CELL = (3556, 1300)
CHANCE = "chance = 12"


class Served:
    """strewgen --serve in a folder of the example files of its own."""

    def __init__(self, folder, rules):
        self.dir = folder
        self.rules = rules
        self.save(rules)
        self.process = subprocess.Popen(
            [STREWGEN, "--serve", "-r", "strewgen.toml", "-a", AREA, "world.map"], cwd=folder,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.url = None
        for line in self.process.stdout:
            found = re.match(r"serving the page at (http://127\.0\.0\.1:\d+/)", line)
            if found:
                self.url = found.group(1)
                break
        if self.url is None:
            raise RuntimeError("no address: " + self.process.stderr.read())
        self.printed = []
        self.errors = []
        self.readers = [
            threading.Thread(target=lambda: self.printed.extend(self.process.stdout)),
            threading.Thread(target=lambda: self.errors.extend(self.process.stderr))]
        for reader in self.readers:
            reader.start()

    def save(self, text):
        # As editors save: a new file renamed over the old one.
        path = os.path.join(self.dir, "strewgen.toml")
        with open(path + ".new", "w") as out:
            out.write(text)
        os.replace(path + ".new", path)

    def get(self, path):
        with urllib.request.urlopen(self.url + path, timeout=20) as response:
            return response.status, response.read()

    def state(self):
        return json.loads(self.get("strewgen/state")[1])

    def wait_for(self, test, seconds=30):
        end = time.time() + seconds
        while time.time() < end:
            state = self.state()
            if test(state):
                return state
            time.sleep(0.05)
        raise AssertionError("waited in vain; the state is %r" % self.state())

    def settled(self):
        """The state once no run is under way and no save is waiting."""
        time.sleep(0.5)
        return self.wait_for(lambda state: not state["running"])

    def stop(self, how=signal.SIGINT):
        if self.process.poll() is None:
            self.process.send_signal(how)
            self.process.wait(timeout=20)
        for reader in self.readers:
            reader.join()
        self.process.stdout.close()
        self.process.stderr.close()

    def records_of_page(self):
        with open(os.path.join(self.dir, "page", "data", "world.js")) as world:
            return int(re.search(r'"records":(\d+)', world.read()).group(1))

    def records_of_script(self):
        with open(os.path.join(self.dir, "items.wsc"), newline="") as script:
            return script.read().count("SECTION WORLDITEM")

    def script_bytes(self):
        with open(os.path.join(self.dir, "items.wsc"), "rb") as script:
            return script.read()

    def page_files(self):
        """Each file of the page folder: its bytes."""
        found = {}
        page = os.path.join(self.dir, "page")
        for folder, _, names in os.walk(page):
            for name in names:
                with open(os.path.join(folder, name), "rb") as data:
                    found[os.path.relpath(os.path.join(folder, name), page)] = data.read()
        return found


class ServeFaultsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="strewgen-serve-faults-")
        shutil.copy(WORLD, os.path.join(self.dir, "world.map"))
        examples = os.path.join(SOURCE, "examples")
        with open(os.path.join(examples, "strewgen.toml")) as rules:
            self.rules = rules.read()
        self.assertIn(CHANCE, self.rules)
        shutil.copy(os.path.join(examples, "town.wsc"), self.dir)
        shutil.copytree(os.path.join(examples, "masks"), os.path.join(self.dir, "masks"))
        self.served = Served(self.dir, self.rules)
        self.served.wait_for(lambda state: state["version"] == 1)

    def tearDown(self):
        self.served.stop(signal.SIGKILL)
        shutil.rmtree(self.dir, ignore_errors=True)

    def with_chance(self, percent):
        return self.rules.replace(CHANCE, "chance = %d" % percent, 1)

    def assert_one_run(self):
        served = self.served
        self.assertEqual(served.records_of_page(), served.records_of_script())
        self.assertFalse([name for name in os.listdir(os.path.join(self.dir, "page"))
                          if "part" in name or "spill" in name])

    def why_chance(self):
        status, body = self.served.get("strewgen/why?x=%d&y=%d" % TREE_CELL)
        self.assertEqual(status, 200)
        found = re.search(r"layer \"forest\", rule 1 .*\n  slope 3, at most 4: passes\n"
                          r"  chance (\d+) %", body.decode())
        self.assertIsNotNone(found, body.decode())
        return int(found.group(1))

    def test_a_page_that_cannot_be_written_keeps_the_script_and_page_of_the_last_run(self):
        served = self.served
        script, page = served.script_bytes(), served.page_files()
        # Something that is not a page where the page is written first.
        os.mkdir(os.path.join(self.dir, "page.part"))
        served.save(self.with_chance(40))
        state = served.wait_for(lambda state: state["fault"] != "")
        self.assertEqual(state["version"], 1)
        self.assertIn("page.part", state["fault"])
        self.assertIn("did not write", state["fault"])
        self.assertEqual(served.script_bytes(), script)
        self.assertEqual(served.page_files(), page)
        self.assertEqual(self.why_chance(), 12)
        # Once it is gone, the next save is written whole.
        os.rmdir(os.path.join(self.dir, "page.part"))
        served.save(self.with_chance(41))
        state = served.wait_for(lambda state: state["version"] == 2)
        self.assertEqual(state["fault"], "")
        self.assertNotEqual(served.script_bytes(), script)
        self.assert_one_run()
        self.assertEqual(self.why_chance(), 41)

    def test_a_page_folder_removed_is_told_and_written_again(self):
        served = self.served
        shutil.rmtree(os.path.join(self.dir, "page"))
        served.save(self.with_chance(30))
        state = served.wait_for(lambda state: state["version"] == 2)
        self.assertIn("page: the page's folder was removed while it was served", state["fault"])
        self.assert_one_run()
        self.assertTrue(os.path.isfile(os.path.join(self.dir, "page", "index.html")))
        self.assertEqual(served.get("index.html")[0], 200)
        # The next run clears the fault.
        served.save(self.with_chance(31))
        state = served.wait_for(lambda state: state["version"] == 3)
        self.assertEqual(state["fault"], "")

    def test_a_faulty_save_during_a_run_leaves_page_script_and_answers_of_one_run(self):
        served = self.served
        broken = self.rules + "broken = [\n"
        last_chance = 12
        def faults():
            return sum(1 for line in served.errors if "end-of-file" in line)

        for trial, delay in enumerate([0.0, 0.1, 0.25, 0.4, 0.6, 0.9]):
            percent = 13 + trial
            before, told = served.state()["version"], faults()
            served.save(self.with_chance(percent))
            time.sleep(delay)
            served.save(broken)
            # Until the run of the broken save has told its fault.
            state = served.wait_for(lambda state: faults() > told and not state["running"])
            self.assertIn("end-of-file", state["fault"])
            self.assert_one_run()
            # The run of the save was published whole, or given up whole.
            if state["version"] > before:
                last_chance = percent
            self.assertEqual(self.why_chance(), last_chance)
        follows = [int(found.group(1)) for line in served.printed
                   for found in [re.match(r"the page follows: version (\d+)$", line)] if found]
        # Each version published is told once, in order.
        self.assertEqual(follows, sorted(set(follows)))

    def test_a_second_server_or_page_of_the_folder_is_refused(self):
        served = self.served
        page, script = served.page_files(), served.script_bytes()
        second = subprocess.run(
            [STREWGEN, "--serve", "-r", "strewgen.toml", "-a", AREA, "world.map"], cwd=self.dir,
            capture_output=True, text=True, timeout=30)
        self.assertEqual(second.returncode, 1)
        self.assertEqual(second.stdout, "")
        self.assertEqual(second.stderr,
                         "strewgen: --serve: the page of this folder is served already, at %s: "
                         "end that server first (Ctrl-C), or serve from another folder\n"
                         % served.url)
        preview = subprocess.run(
            [os.path.join(os.path.dirname(STREWGEN), "strewgen-preview"), "--html", "page",
             "world.map"], cwd=self.dir, capture_output=True, text=True, timeout=60)
        self.assertEqual(preview.returncode, 1)
        self.assertEqual(preview.stderr,
                         "strewgen-preview: page: is the page that strewgen --serve serves at "
                         "%s: a page written into it would mix with the served one; give "
                         "another folder, or end that server first\n" % served.url)
        self.assertEqual(served.page_files(), page)
        # The first serves on: a save still reaches its page and script.
        served.save(self.with_chance(33))
        served.wait_for(lambda state: state["version"] == 2)
        self.assertNotEqual(served.script_bytes(), script)
        self.assert_one_run()
        # Once it is stopped, the folder is free again.
        served.stop(signal.SIGTERM)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "page.serving")))
        self.served = Served(self.dir, self.with_chance(33))
        self.served.wait_for(lambda state: state["version"] == 1)

    def test_readers_never_get_a_file_cut_short(self):
        served = self.served
        blocks = [path for path in served.page_files() if path.startswith("data/")]
        self.assertGreater(len(blocks), 10)
        problems = []
        done = threading.Event()

        def read_all():
            while not done.is_set():
                for path in blocks:
                    try:
                        status, body = served.get(path)
                    except urllib.error.HTTPError as error:
                        problems.append((path, error.code))
                        continue
                    if status != 200 or not body.endswith(b");\n"):
                        problems.append((path, status, body[-20:]))

        readers = [threading.Thread(target=read_all) for _ in range(4)]
        for reader in readers:
            reader.start()
        for percent in (20, 30, 40, 50):
            version = served.state()["version"]
            served.save(self.with_chance(percent))
            served.wait_for(lambda state, v=version: state["version"] > v)
        done.set()
        for reader in readers:
            reader.join()
        self.assertEqual(problems, [])
        self.assert_one_run()

    def test_a_stop_during_or_just_after_a_run_leaves_script_and_page_of_one_run(self):
        # A stop at times from the save on, through the run, its page and
        # their putting in place, and just after its "finished!".
        for trial, delay in enumerate([0.15, 0.3, 0.45, 0.6, 0.8, 1.0, None, None]):
            served = self.served
            before = len(served.printed)
            served.save(self.with_chance(20 + trial))
            if delay is None:
                end = time.time() + 30
                while not any("finished!" in line for line in served.printed[before:]):
                    self.assertLess(time.time(), end)
                    time.sleep(0.001)
            else:
                time.sleep(delay)
            served.stop(signal.SIGINT if trial % 2 == 0 else signal.SIGTERM)
            self.assert_one_run()
            left = [name for name in os.listdir(self.dir)
                    if "part" in name or "spill" in name or "tmp" in name or "serving" in name]
            self.assertEqual(left, [])
            # Served again from here, for the next trial.
            self.served = Served(self.dir, self.with_chance(20 + trial))
            self.served.wait_for(lambda state: state["version"] == 1)


if __name__ == "__main__":
    STREWGEN, WORLD = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
