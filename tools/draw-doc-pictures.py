#!/usr/bin/python3
"""Draws the pictures of the README and the manual from the current
examples, with the tools of a build, so that they show what the tools and
the example rules do today.

Usage: draw-doc-pictures.py BUILD_DIR WORLD_MAP [OUT_DIR]
       draw-doc-pictures.py --check BUILD_DIR WORLD_MAP

WORLD_MAP is the example world (build/make_example_map writes it). The
pictures go to OUT_DIR (default: doc/). With --check, they are drawn in a
folder of their own and compared with those in doc/: the status is 1 and
the pictures that differ are named when any does (draw them anew with the
first form and commit them).

Each picture is made in a fresh folder holding the example files
(examples/), by the commands beside it below. The world page's pictures
are screenshots of headless Chromium through Selenium (Debian's
python3-selenium, in the system's Python), one of the page opened from the
disk and one served by strewgen --serve; where they are checked, only the
map's cells count, not the text's letters.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import png_pixels

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, "examples")
EXAMPLE_FILES = ["strewgen.txt", "strewgen.toml", "palette.txt", "town.wsc", "masks/forest.png"]

# The example area of the README's classic and natural pictures.
AREA = (3300, 1200, 3899, 1719)


def painted_rules(rules):
    """doc/varied-density.md's rule file of a painted spacing and a fade:
    the example's, up to its first layer, then the layers the page shows."""
    with open(os.path.join(ROOT, "doc", "varied-density.md")) as f:
        page = f.read()
    block = page[page.index("example's `[terrains]`):"):]
    block = block[block.index("```toml\n") + 8:]
    return rules[:rules.index("\n[[layer]]") + 1] + "\n" + block[:block.index("```")]


def run(folder, *command):
    done = subprocess.run(list(command), cwd=folder, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (" ".join(command), done.returncode, done.stdout,
                                             done.stderr))
    return done.stdout


def read_png(path):
    with open(path, "rb") as f:
        return png_pixels.decode(f.read())


def write_png(path, rows):
    with open(path, "wb") as f:
        f.write(png_pixels.encode(rows))


def shrunk(rows, factor):
    """Each factor x factor square of pixels as their mean colour."""
    out = []
    width = len(rows[0]) // factor
    for y in range(0, len(rows) - factor + 1, factor):
        band = rows[y:y + factor]
        line = []
        for x in range(width):
            r = g = b = 0
            for row in band:
                for pixel in row[x * factor:(x + 1) * factor]:
                    r += pixel[0]
                    g += pixel[1]
                    b += pixel[2]
            n = factor * factor
            line.append(((r + n // 2) // n, (g + n // 2) // n, (b + n // 2) // n))
        out.append(line)
    return out


def fresh_folder(work, name, world):
    folder = os.path.join(work, name)
    os.makedirs(os.path.join(folder, "masks"))
    for file in EXAMPLE_FILES:
        shutil.copy(os.path.join(EXAMPLES, file), os.path.join(folder, file))
    os.symlink(world, os.path.join(folder, "world.map"))
    return folder


def without_lines(text, starts):
    """The rule file's text without the lines that begin (after their
    indent) with any of `starts`."""
    return "".join(line for line in text.splitlines(True)
                   if not line.lstrip().startswith(tuple(starts)))


def draw(build, world, out, work):
    strewgen = os.path.join(build, "strewgen")
    preview = os.path.join(build, "strewgen-preview")
    area = [str(v) for v in AREA]
    area_option = ",".join(area)
    pictures = {}

    # The README's first run, as tools/run-example.sh makes it.
    folder = fresh_folder(work, "preview", world)
    run(folder, strewgen, "world.map", "3328", "1280", "3583", "1535")
    run(folder, preview, "--palette", "palette.txt", "world.map")
    pictures["example-preview.png"] = os.path.join(folder, "preview.png")

    # The example area with the classic rules, with the layered ones,
    # with its masks shown, without its mask, as the bare terrain, and
    # without near, clumps like a layer and the existing records' ids.
    folder = fresh_folder(work, "area", world)
    run(folder, strewgen, "-o", "classic.wsc", "world.map", *area)
    run(folder, preview, "-p", "palette.txt", "-s", "classic.wsc", "-o", "classic.png",
        "world.map", *area)
    run(folder, strewgen, "-r", "strewgen.toml", "-o", "natural.wsc", "world.map", *area)
    run(folder, preview, "-r", "strewgen.toml", "-s", "natural.wsc", "-o", "natural.png",
        "world.map", *area)
    run(folder, preview, "-r", "strewgen.toml", "--masks", "-s", "natural.wsc", "-o",
        "masks.png", "world.map", *area)
    run(folder, preview, "--plain", "-r", "strewgen.toml", "-a", area_option, "-o", "base.png",
        "world.map")
    with open(os.path.join(folder, "strewgen.toml")) as f:
        rules = f.read()
    with open(os.path.join(folder, "unmasked.toml"), "w") as f:
        f.write(without_lines(rules, ['mask = "masks/forest.png"']))
    run(folder, strewgen, "-r", "unmasked.toml", "-o", "unmasked.wsc", "world.map", *area)
    run(folder, preview, "-r", "unmasked.toml", "-s", "unmasked.wsc", "-o", "unmasked.png",
        "world.map", *area)
    with open(os.path.join(folder, "apart.toml"), "w") as f:
        f.write(without_lines(rules, ["near =", "clumps = { like"]).replace(
            'existing = [{ file = "town.wsc", ids = [7, 8, 2880, 2908] }]',
            'existing = [{ file = "town.wsc" }]'))
    run(folder, strewgen, "-r", "apart.toml", "-o", "apart.wsc", "world.map", *area)
    run(folder, preview, "-r", "apart.toml", "-s", "apart.wsc", "-o", "apart.png",
        "world.map", *area)
    for name in ("classic", "natural", "masks", "base", "unmasked", "apart"):
        pictures["example-%s.png" % name] = os.path.join(folder, name + ".png")

    # doc/varied-density.md's painted spacing and fade.
    folder = fresh_folder(work, "painted", world)
    with open(os.path.join(folder, "painted.toml"), "w") as f:
        f.write(painted_rules(rules))
    painted_area = "3300,1150,3599,1409"
    run(folder, strewgen, "-r", "painted.toml", "-a", painted_area, "world.map")
    run(folder, preview, "-r", "painted.toml", "-a", painted_area, "-o", "painted.png",
        "world.map")
    pictures["example-varied-density.png"] = os.path.join(folder, "painted.png")

    # The whole world with the example rules, scaled down four times, a
    # part of it at full size with the legend, and its world page.
    folder = fresh_folder(work, "world", world)
    run(folder, strewgen, "-r", "strewgen.toml", "-o", "world.wsc", "world.map",
        "0", "0", "6143", "4095")
    run(folder, preview, "-r", "strewgen.toml", "-s", "world.wsc", "-o", "world.png",
        "world.map", "0", "0", "6143", "4095")
    whole = read_png(os.path.join(folder, "world.png"))
    write_png(os.path.join(folder, "world-small.png"), shrunk(whole, 4))
    right = len(whole[0])
    write_png(os.path.join(folder, "world-detail.png"),
              [row[right - 900:right] for row in whole[:640]])
    pictures["example-world.png"] = os.path.join(folder, "world-small.png")
    pictures["example-world-detail.png"] = os.path.join(folder, "world-detail.png")
    run(folder, preview, "-r", "strewgen.toml", "-s", "world.wsc", "--html", "page", "world.map")
    pictures["example-page.png"] = screenshot(folder)

    # The README's painting loop: the served page over the example area,
    # answering why a tree stands where it does.
    folder = fresh_folder(work, "served", world)
    pictures["example-why.png"] = served_screenshot(folder, strewgen, area_option)

    for name, path in pictures.items():
        shutil.copy(path, os.path.join(out, name))
    return sorted(pictures)


# The world page at 8 screen pixels a cell over the forest, pointing at
# the tree nearest the view's centre.
PAGE_VIEW = (3470, 1390, 3)
TREE_IDS = {3277, 3283, 3290, 3305}
PAGE_WINDOW = (1000, 700)


def nearest_tree(script):
    best = None
    with open(script) as f:
        record = {}
        for line in f:
            parts = line.split()
            if len(parts) == 2 and parts[0] in ("ID", "X", "Y"):
                record[parts[0]] = int(parts[1])
            if line.startswith("}"):
                if record.get("ID") in TREE_IDS:
                    d = abs(record["X"] - PAGE_VIEW[0]) + abs(record["Y"] - PAGE_VIEW[1])
                    if d >= 4 and (best is None or d < best[0]):
                        best = (d, record["X"], record["Y"])
                record = {}
    return best[1], best[2]


def browser(window):
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service

    options = Options()
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                     "--window-size=%d,%d" % window, "--force-device-scale-factor=1",
                     "--hide-scrollbars"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_window_size(*window)
    return driver


def point_at(driver, view, cell_xy):
    """Opens nothing; waits for the page's cells, then points at a cell of
    the view (x, y, z) and waits for the box to tell it."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By

    def drawn():
        return driver.execute_script(
            "return document.body.dataset.tiles === 'ready' && "
            "!document.querySelector('.leaflet-tile:not(.leaflet-tile-loaded)')")
    for _ in range(600):
        if drawn():
            break
        time.sleep(0.05)
    x, y, z = view
    box = driver.find_element(By.ID, "map").rect
    cell = 2 ** z
    # The view's centre is the middle of its centre cell.
    px = box["width"] / 2 + (cell_xy[0] - x) * cell
    py = box["height"] / 2 + (cell_xy[1] - y) * cell
    ActionChains(driver).move_to_element_with_offset(
        driver.find_element(By.ID, "map"), int(px - box["width"] / 2),
        int(py - box["height"] / 2)).perform()
    want = "cell %d, %d" % cell_xy
    for _ in range(100):
        if driver.find_element(By.ID, "cell").text.startswith(want):
            break
        time.sleep(0.05)


def screenshot(folder):
    driver = browser(PAGE_WINDOW)
    try:
        x, y, z = PAGE_VIEW
        driver.get("file://%s/page/index.html#x=%d&y=%d&z=%d" % (folder, x, y, z))
        point_at(driver, PAGE_VIEW, nearest_tree(os.path.join(folder, "world.wsc")))
        time.sleep(0.3)
        path = os.path.join(folder, "page.png")
        driver.save_screenshot(path)
        return path
    finally:
        driver.quit()


# The served page at 8 screen pixels a cell, pointing at a tree that keeps
# the undergrowth off its cell.
WHY_VIEW = (3540, 1300, 3)
WHY_CELL = (3556, 1300)
WHY_WINDOW = (1200, 760)


def served_screenshot(folder, strewgen, area):
    server = subprocess.Popen([strewgen, "--serve", "-r", "strewgen.toml", "-a", area,
                               "world.map"], cwd=folder, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    driver = None
    try:
        url = None
        for line in server.stdout:
            if line.startswith("serving the page at "):
                url = line.split()[4]
                break
        if url is None:
            raise RuntimeError("strewgen --serve printed no address")
        driver = browser(WHY_WINDOW)
        x, y, z = WHY_VIEW
        driver.get("%s#x=%d&y=%d&z=%d" % (url, x, y, z))
        point_at(driver, WHY_VIEW, WHY_CELL)
        for _ in range(200):
            if driver.execute_script("return document.getElementById('why').dataset.cell") \
                    == "%d,%d" % WHY_CELL:
                break
            time.sleep(0.05)
        time.sleep(0.3)
        path = os.path.join(folder, "why.png")
        driver.save_screenshot(path)
        return path
    finally:
        if driver is not None:
            driver.quit()
        server.send_signal(signal.SIGINT)
        server.wait()
        server.stdout.close()


def page_cells_differ(a, b):
    """Whether two screenshots of the page differ in the map's cells, the
    cell box and the legend's letters aside."""
    rows_a, rows_b = read_png(a), read_png(b)
    if len(rows_a) != len(rows_b) or len(rows_a[0]) != len(rows_b[0]):
        return True
    # The map ends where the legend's column begins; the cell box lies in
    # its bottom left corner.
    map_right = len(rows_a[0]) - 290
    box_top, box_right = len(rows_a) - 120, 440
    for y, (row_a, row_b) in enumerate(zip(rows_a, rows_b)):
        start = box_right if y >= box_top else 0
        if row_a[start:map_right] != row_b[start:map_right]:
            return True
    return False


def main(arguments):
    check = arguments[:1] == ["--check"]
    if check:
        arguments = arguments[1:]
    if len(arguments) not in (2, 3) or (check and len(arguments) != 2):
        sys.exit(__doc__)
    build, world = os.path.abspath(arguments[0]), os.path.abspath(arguments[1])
    doc = os.path.join(ROOT, "doc")
    work = tempfile.mkdtemp(prefix="strewgen-doc-pictures-")
    try:
        out = os.path.join(work, "drawn") if check else os.path.abspath(
            arguments[2] if len(arguments) == 3 else doc)
        os.makedirs(out, exist_ok=True)
        names = draw(build, world, out, work)
        if not check:
            print("drew %s in %s" % (", ".join(names), out))
            return 0
        stale = []
        for name in names:
            drawn, kept = os.path.join(out, name), os.path.join(doc, name)
            if not os.path.exists(kept):
                stale.append(name + " (missing)")
            elif name in ("example-page.png", "example-why.png"):
                if page_cells_differ(drawn, kept):
                    stale.append(name)
            else:
                with open(drawn, "rb") as f, open(kept, "rb") as g:
                    if f.read() != g.read():
                        stale.append(name)
        if stale:
            print("these pictures of doc/ are not what the tools draw today: %s\n"
                  "draw them anew: python3 tools/draw-doc-pictures.py build WORLD_MAP"
                  % ", ".join(stale))
            return 1
        print("the %d pictures of doc/ are current" % len(names))
        return 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
