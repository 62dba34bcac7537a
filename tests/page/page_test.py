#!/usr/bin/python3
"""The world page of strewgen-preview --html, in a real browser.

Usage: page_test.py STREWGEN_PREVIEW MAKE_EXAMPLE_MAP [unittest options]

Writes a small world of its own (terrains drawn with several tile ids mixed
cell by cell, transition bands along a border, and a patch of 400 ids, more
than a block's table holds), a rule file and a script with an item of each
kind at known cells, then opens the page in headless Chromium through
Selenium and checks what the screen shows: of the whole map, of an area
that does not start at 0,0, and with more terrains than a byte counts. With STREWGEN_PAGE_SHOTS set to
a folder, the screenshots are kept there to look at.
"""

import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import png_pixels  # noqa: E402

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

PREVIEW = MAKE_MAP = None
WIDTH, HEIGHT = 512, 264

RULES = """\
existing = [{ file = "town.wsc" }]

[terrains]
grass = { tiles = ["3-6", "1048-1051"], colour = "#8DBB5A" }
water = { tiles = [2, "168-170", "1000-1003"], colour = "#2F5FA8" }
many = { tiles = ["2000-2399"], colour = "#A05030" }

[[layer]]
name = "trees"
colour = "#D62728"
  [[layer.rule]]
  tiles = ["grass"]
  chance = 1
  items = [[3305, 1], [3220, 1]]

[[layer]]
name = "rocks"
colour = "#1F77B4"
  [[layer.rule]]
  tiles = ["grass"]
  chance = 1
  items = [[4000, 1]]
"""
COLOURS = {"grass": (0x8D, 0xBB, 0x5A), "water": (0x2F, 0x5F, 0xA8), "many": (0xA0, 0x50, 0x30),
           "trees": (0xD6, 0x27, 0x28), "rocks": (0x1F, 0x77, 0xB4),
           "other": (150, 150, 150), "existing": (250, 250, 250)}

# (x, y, id, altitude) of the script's records, and the existing record.
TREE = (100, 50, 3305, 7)
ROCK = (101, 50, 4000, -3)
OTHER = (102, 50, 9999, 0)
EXISTING = (103, 50, 7, 25)
BARE = (100, 52)
# In the patch of 400 ids, whose block stores its ids whole.
MANY_IDS = (305, 103, 9998, 5)

# The page "dense": a wood of trees on a quarter of its cells, rocks on
# every cell of a patch whose cells' quarter also holds trees, and a rock
# alone. At 2 x 2 cells a pixel, its densest pixels hold 5 items, and its
# density steps are 0.2 items a cell.
WOOD = (40, 40, 120, 120)        # x, y from, to
ROCKS = (160, 40, 200, 80)
LONE_ROCK = (220, 150)


def wooded(x, y):
    return (x * 3 + y * 5) % 4 == 0


# A page of the area 10,20 to 400,200: 391 x 181 cells, one level above
# them whose one block is 196 x 91 pixels. Its items and existing records,
# by their cells on the map.
AREA = (10, 20, 400, 200)
SHARED = [((110, 60, 3305, 4), (111, 60)),   # a tree beside a record: one pixel at 1/2
          ((120, 61, 4000, 2), (120, 61))]   # a rock on a record's cell
FAR_TREE = (390, 180, 3220, 0)   # pixel 190, 80 of the level above
FAR_ROCK = (16, 190, 4000, 1)    # pixel 3, 85


def tile_at(x, y):
    """Grass west of x 256 and water east, each of four ids mixed cell by
    cell, a band of transition ids two cells deep on each side of the
    border, and 400 ids of their own at x 300-319, y 100-119."""
    if 300 <= x < 320 and 100 <= y < 120:
        return 2000 + (y - 100) * 20 + (x - 300)
    mix = (x * 7919 + y * 104729) % 4
    if 254 <= x < 256:
        return 1048 + mix
    if 256 <= x < 258:
        return 1000 + mix
    return (3 + mix) if x < 256 else (2, 168, 169, 170)[mix]


def terrain_at(x, y):
    tile = tile_at(x, y)
    return "many" if tile >= 2000 else "grass" if tile in (3, 4, 5, 6, 1048, 1049, 1050, 1051) \
        else "water"


def altitude_at(x, y):
    return (x + y) % 40 - 20


def shade_at(x, y):
    """The page's shade of relief of cell (x, y): by its height and its rise
    from the cells west and north of it, as the picture shades it."""
    here = altitude_at(x, y)
    west = altitude_at(x - 1, y) if x > 0 else here
    north = altitude_at(x, y - 1) if y > 0 else here
    rise = (here - west) + (here - north)
    return ((here + 128) >> 6) * 3 + (2 if rise > 1 else 0 if rise < -1 else 1)


def shaded(colour, shade):
    percent = 88 + shade // 3 * 4 + (shade % 3 - 1) * 5
    return tuple(min(255, channel * percent // 100) for channel in colour)


def ground(x, y, colour=None):
    """How cell (x, y) with no item shows: its terrain's colour (or
    `colour`) in the cell's shade."""
    return shaded(colour or COLOURS[terrain_at(x, y)], shade_at(x, y))


# The page "masked": the trees' mask, rows from white down, over cells
# 246-255, 10-19 of the grass beside the water, and the rocks' fade from
# the water, none beside it, all from 8 cells.
MASK_AREA = (246, 10, 255, 19)


def fade_keep(x, y):
    """What the rocks' fade keeps on grass cell (x, y), 0 ... 255: by its
    distance to the water from x 256 on."""
    share = min(1.0, (256 - x) / 8)
    return (int(share * 4294967296.0 + 0.5) * 255 + 2 ** 31) >> 32


def mask_keep(x, y):
    """What the trees' mask keeps on cell (x, y), 0 ... 255."""
    inside = MASK_AREA[0] <= x <= MASK_AREA[2] and MASK_AREA[1] <= y <= MASK_AREA[3]
    return 255 - 28 * (y - MASK_AREA[1]) if inside else 255


def mask_shaded(colour, keep):
    """A colour where the masks keep `keep` of 255, as the picture shades
    it: towards (28, 18, 46), seven tenths of the way where they keep none."""
    if keep >= 255:
        return colour
    weight = (65535 - keep * 257) * 7 // 10
    return tuple((c * (65535 - weight) + t * weight + 32767) // 65535
                 for c, t in zip(colour, (28, 18, 46)))


def many_colour(index):
    """The colour of terrain "t<index>" of the page with many terrains."""
    return (index & 255, 0x40 + (index >> 8) * 0x40, 0x99)


def write_map(path):
    out = bytearray()
    for column in range(WIDTH // 8):
        for row in range(HEIGHT // 8):
            out += b"\0\0\0\0"
            for dy in range(8):
                for dx in range(8):
                    x, y = column * 8 + dx, row * 8 + dy
                    out += struct.pack("<Hb", tile_at(x, y), altitude_at(x, y))
    with open(path, "wb") as f:
        f.write(out)


def record(serial, x, y, item, z):
    return ("SECTION WORLDITEM %d\n{\nSERIAL %06d\nID %d\nX %d\nY %d\nZ %d\nTYPE 255\nCOLOR 0\n}\n"
            % (serial, serial, item, x, y, z))


class WorldPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="strewgen-page-")
        # A map name a page must quote with care.
        cls.map_name = 'small "world" <b>&.map'
        write_map(os.path.join(cls.work, cls.map_name))
        with open(os.path.join(cls.work, "rules.toml"), "w") as f:
            f.write(RULES)
        with open(os.path.join(cls.work, "town.wsc"), "w") as f:
            f.write(record(1, EXISTING[0], EXISTING[1], EXISTING[2], EXISTING[3]))
        with open(os.path.join(cls.work, "items.wsc"), "w") as f:
            for serial, (x, y, item, z) in enumerate((TREE, ROCK, OTHER, MANY_IDS)):
                f.write(record(serial, x, y, item, z))
        size = "%dx%d" % (WIDTH, HEIGHT)
        cls.run_preview(["--map-size", size, "-r", "rules.toml", "--html", "page", cls.map_name])

        with open(os.path.join(cls.work, "offset.toml"), "w") as f:
            f.write(RULES.replace("town.wsc", "offset-town.wsc"))
        with open(os.path.join(cls.work, "offset-town.wsc"), "w") as f:
            for serial, (_, (x, y)) in enumerate(SHARED):
                f.write(record(serial, x, y, 7, 0))
        with open(os.path.join(cls.work, "offset.wsc"), "w") as f:
            items = [item for item, _ in SHARED] + [FAR_TREE, FAR_ROCK]
            for serial, (x, y, item, z) in enumerate(items):
                f.write(record(serial, x, y, item, z))
        cls.run_preview(["--map-size", size, "-r", "offset.toml", "-s", "offset.wsc",
                         "-a", "%d,%d,%d,%d" % AREA, "--html", "offset", cls.map_name])

        with open(os.path.join(cls.work, "dense.wsc"), "w") as f:
            items = [(x, y, 3305) for x0, y0, x1, y1 in (WOOD, ROCKS) for y in range(y0, y1)
                     for x in range(x0, x1) if wooded(x, y)]
            items += [(x, y, 4000) for y in range(ROCKS[1], ROCKS[3])
                      for x in range(ROCKS[0], ROCKS[2])] + [LONE_ROCK + (4000,)]
            for serial, (x, y, item) in enumerate(items):
                f.write(record(serial, x, y, item, 0))
        cls.run_preview(["--map-size", size, "-r", "rules.toml", "-s", "dense.wsc",
                         "--html", "dense", cls.map_name])

        with open(os.path.join(cls.work, "rows.png"), "wb") as f:
            f.write(png_pixels.grey(10, 10, lambda x, y: 255 - 28 * y))
        with open(os.path.join(cls.work, "masked.toml"), "w") as f:
            f.write(RULES.replace('name = "trees"\n', 'name = "trees"\nmask = { file = "rows.png", '
                                  'area = [%d, %d, %d, %d] }\n' % MASK_AREA)
                    .replace('name = "rocks"\n', 'name = "rocks"\nfade = { tiles = ["water"], '
                             'curve = [[0, 0], [8, 1]] }\n'))
        cls.run_preview(["--map-size", size, "-r", "masked.toml", "--masks", "--html", "masked",
                         cls.map_name])

        # Each of the ids 2000 to 2299 a terrain of its own.
        terrains = RULES[RULES.index("[terrains]"):RULES.index("many = ")]
        for index in range(300):
            terrains += 't%d = { tiles = [%d], colour = "#%02X%02X%02X" }\n' \
                % ((index, 2000 + index) + many_colour(index))
        with open(os.path.join(cls.work, "terrains.toml"), "w") as f:
            f.write(terrains + RULES[RULES.index("[[layer]]"):].replace('"grass"]', '"grass", "t0"]'))
        cls.run_preview(["--map-size", size, "-r", "terrains.toml", "-s", "offset.wsc",
                         "--html", "terrains", cls.map_name])
        options = Options()
        for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                         "--window-size=1000,700", "--force-device-scale-factor=1"):
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.shots = os.environ.get("STREWGEN_PAGE_SHOTS")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.work)

    @classmethod
    def run_preview(cls, arguments):
        done = subprocess.run([PREVIEW] + arguments, cwd=cls.work, capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done.stdout

    def setUp(self):
        self.driver.set_window_size(1000, 700)

    def narrow(self):
        """A window whose map is narrower than the small areas, so that
        zooming out goes below a pixel a cell."""
        self.driver.set_window_size(600, 700)

    def tearDown(self):
        errors = [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    def page_url(self, folder, view):
        return "file://" + os.path.join(self.work, folder, "index.html") + view

    def wait_until_drawn(self):
        for _ in range(600):
            if self.driver.execute_script(
                    "return document.body.dataset.tiles === 'ready' && "
                    "!document.querySelector('.leaflet-tile:not(.leaflet-tile-loaded)')"):
                return
            time.sleep(0.05)
        self.fail("the tiles were not drawn")

    def open(self, view, folder="page"):
        self.driver.get("about:blank")
        self.driver.get(self.page_url(folder, view))
        self.wait_until_drawn()

    def screen(self, name):
        data = self.driver.get_screenshot_as_png()
        if self.shots:
            with open(os.path.join(self.shots, name + ".png"), "wb") as f:
                f.write(data)
        return png_pixels.decode(data)

    def map_centre(self):
        box = self.driver.find_element(By.ID, "map").rect
        return box["x"] + box["width"] / 2, box["y"] + box["height"] / 2

    def cell_pixel(self, screen, view_x, view_y, zoom, x, y):
        """The screen pixel at the middle of cell (x, y) when the view is
        centred on cell (view_x, view_y) at 2^zoom pixels a cell."""
        cx, cy = self.map_centre()
        size = 2 ** zoom
        return screen[int(cy + (y - view_y) * size)][int(cx + (x - view_x) * size)]

    def point_at(self, view_x, view_y, zoom, x, y, expected=None, any_cell=False):
        """Moves the pointer to the middle of cell (x, y) and waits for the
        cell's text: the expected text, or by default one naming the cell
        (or any cell, where cells are a pixel or less)."""
        element = self.driver.find_element(By.ID, "map")
        size = 2 ** zoom
        # Offsets count from the element's middle, whole pixels.
        ActionChains(self.driver).move_to_element_with_offset(
            element, int(round((x - view_x) * size)), int(round((y - view_y) * size))).perform()
        for _ in range(200):
            text = self.driver.find_element(By.ID, "cell").text
            if text == expected if expected else text.startswith(
                    "cell " if any_cell else "cell %d, %d\n" % (x, y)):
                return text
            time.sleep(0.05)
        self.fail("pointing at %d, %d shows %r" % (x, y, text))

    def area_corner(self):
        """The screen pixel where the area's top left cell begins, when the
        whole area shows: the corner of its first tile."""
        corners = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('.leaflet-tile'), "
            "(tile) => [tile.getBoundingClientRect().left, tile.getBoundingClientRect().top]);")
        return round(min(x for x, _ in corners)), round(min(y for _, y in corners))

    def overview_pixel(self, screen, zoom, x, y, area=(0, 0)):
        """The screen pixel of cell (x, y) below a pixel a cell: the pixel
        of the level above that holds it, counted from the area's corner."""
        left, top = self.area_corner()
        cells = 2 ** -zoom
        return screen[top + (y - area[1]) // cells][left + (x - area[0]) // cells]

    def outlines(self):
        return self.driver.execute_script(
            "return document.querySelectorAll('.leaflet-overlay-pane path').length;")

    def terrain_of(self, text):
        """The terrain name that the pointer's box gives for its cell."""
        line = [l for l in text.split("\n") if l.startswith("tile ")][0]
        return line.split(": ", 1)[1]

    def box(self, name):
        return self.driver.find_element(By.CSS_SELECTOR, 'input[data-kind="%s"]' % name)

    def test_items_and_bare_cells_show_in_their_colours(self):
        self.open("#x=101&y=50&z=4")
        screen = self.screen("items")
        for (x, y, _, _), kind in ((TREE, "trees"), (ROCK, "rocks"), (OTHER, "other"),
                                   (EXISTING, "existing")):
            self.assertEqual(self.cell_pixel(screen, 101, 50, 4, x, y), COLOURS[kind], kind)
        bare = self.terrain_of(self.point_at(101, 50, 4, *BARE))
        self.assertEqual(bare, "grass")
        self.assertEqual(self.cell_pixel(screen, 101, 50, 4, *BARE), ground(*BARE))

    def test_a_layer_box_hides_its_items(self):
        self.open("#x=101&y=50&z=4")
        self.box("trees").click()
        self.wait_until_drawn()
        screen = self.screen("trees-hidden")
        terrain = self.terrain_of(self.point_at(101, 50, 4, TREE[0], TREE[1]))
        self.assertEqual(terrain, terrain_at(*TREE[:2]))
        self.assertEqual(self.cell_pixel(screen, 101, 50, 4, TREE[0], TREE[1]), ground(*TREE[:2]))
        self.assertEqual(self.cell_pixel(screen, 101, 50, 4, ROCK[0], ROCK[1]), COLOURS["rocks"])
        self.box("trees").click()
        self.wait_until_drawn()
        screen = self.screen("trees-shown")
        self.assertEqual(self.cell_pixel(screen, 101, 50, 4, TREE[0], TREE[1]), COLOURS["trees"])

    def test_pointing_at_a_cell_tells_what_lies_there(self):
        self.open("#x=101&y=50&z=4")
        text = self.point_at(101, 50, 4, ROCK[0], ROCK[1])
        self.assertEqual(text.split("\n"), [
            "cell 101, 50", "tile %d: grass" % tile_at(101, 50),
            "item 4000 (rocks), altitude -3"])
        text = self.point_at(101, 50, 4, EXISTING[0], EXISTING[1])
        self.assertEqual(text.split("\n")[2:], ["item 7 (existing), altitude 25"])
        self.open("#x=310&y=110&z=4")
        # In the block whose ids overflow its table.
        text = self.point_at(310, 110, 4, 311, 112)
        self.assertEqual(text.split("\n"), ["cell 311, 112", "tile 2251: many", "no item"])
        text = self.point_at(310, 110, 4, MANY_IDS[0], MANY_IDS[1])
        self.assertEqual(text.split("\n"), [
            "cell 305, 103", "tile 2065: many", "item 9998 (other), altitude 5"])
        self.assertEqual(self.cell_pixel(self.screen("many-ids"), 310, 110, 4, 311, 112),
                         ground(311, 112))

    def test_the_address_opens_and_keeps_the_view(self):
        # On the whole map and on an area that starts at 10,20.
        for folder in ("page", "offset"):
            with self.subTest(folder):
                self.check_address_keeps_the_view(folder)

    def check_address_keeps_the_view(self, folder):
        self.open("#x=200&y=120&z=3", folder)
        self.assertEqual(self.driver.execute_script("return location.hash"), "#x=200&y=120&z=3")
        self.assertEqual(self.point_at(200, 120, 3, 200, 120).split("\n")[0], "cell 200, 120")
        element = self.driver.find_element(By.ID, "map")
        # A hand's drag to the west and north, with time for the page to
        # follow each move.
        ActionChains(self.driver).move_to_element(element).click_and_hold().pause(0.1) \
            .move_by_offset(-40, 0).pause(0.1).move_by_offset(-40, -16).pause(0.1) \
            .move_by_offset(-40, -16).pause(0.1).release().perform()
        address = self.address_after("#x=200&y=120&z=3")
        view = dict(part.split("=") for part in address[1:].split("&"))
        x, y = int(view["x"]), int(view["y"])
        self.assertEqual(view["z"], "3")
        self.assertGreater(x, 205)
        self.assertGreater(y, 120)
        # The cell in the middle of the map is the one the address names,
        # before and after a reload.
        self.assertEqual(self.point_at(x, y, 3, x, y).split("\n")[0], "cell %d, %d" % (x, y))
        self.driver.refresh()
        self.wait_until_drawn()
        self.assertEqual(self.driver.execute_script("return location.hash"), address)
        self.assertEqual(self.point_at(x, y, 3, x, y).split("\n")[0], "cell %d, %d" % (x, y))

    def test_an_area_that_does_not_start_at_the_corner(self):
        # Cells are named by the map's coordinates; just past the last
        # column or row is outside the area.
        self.open("#x=398&y=198&z=4", "offset")
        for x, y in ((398, 198), (400, 200), (400, 20), (10, 200)):
            view_x, view_y = min(x, 398), max(y, 22)
            if (x, y) != (398, 198):
                self.open("#x=%d&y=%d&z=4" % (view_x, view_y), "offset")
            text = self.point_at(view_x, view_y, 4, x, y)
            self.assertEqual(text.split("\n")[1].split(": ")[1], terrain_at(x, y), (x, y))
        self.open("#x=398&y=198&z=4", "offset")
        for x, y in ((401, 198), (398, 201), (401, 201)):
            self.point_at(398, 198, 4, x, y, expected="outside the area")
        self.screen("offset-corner")

    def test_zoomed_out_the_items_keep_their_pixels_and_order(self):
        # At 1/2: a pixel of the level above, whose block is narrower than
        # a tile, for each item; a layer's item over a record that shares
        # its pixel; a layer unticked hides its items there too.
        self.narrow()
        self.open("#x=205&y=110&z=-1", "offset")
        screen = self.screen("offset-half")
        pixel = lambda x, y: self.overview_pixel(screen, -1, x, y, AREA)
        self.assertEqual(pixel(*SHARED[0][1]), COLOURS["trees"])
        self.assertEqual(pixel(*SHARED[1][1]), COLOURS["rocks"])
        self.assertEqual(pixel(*FAR_TREE[:2]), COLOURS["trees"])
        self.assertEqual(pixel(*FAR_ROCK[:2]), COLOURS["rocks"])
        # The terrain round them: the pixels of the row above.
        for x, y in (FAR_TREE[:2], FAR_ROCK[:2]):
            self.assertEqual(pixel(x, y - 2), ground(x - x % 2, y - 2 - y % 2))
        self.box("trees").click()
        self.wait_until_drawn()
        screen = self.screen("offset-half-no-trees")
        self.assertEqual(pixel(*SHARED[0][1]), COLOURS["existing"])
        x, y = FAR_TREE[:2]
        self.assertEqual(pixel(x, y), ground(x - x % 2, y - y % 2))
        self.assertEqual(pixel(*FAR_ROCK[:2]), COLOURS["rocks"])
        # Close up, the rock on the record's cell is drawn over it.
        x, y = SHARED[1][1]
        self.open("#x=%d&y=%d&z=4" % (x, y), "offset")
        self.assertEqual(self.cell_pixel(self.screen("offset-shared"), x, y, 4, x, y),
                         COLOURS["rocks"])
        self.assertEqual(self.point_at(x, y, 4, x, y).split("\n")[2:], [
            "item 4000 (rocks), altitude 2", "item 7 (existing), altitude 0"])

    def test_zoomed_out_the_items_show_as_their_density(self):
        # At 1/2 each pixel's window is 10 x 10 cells: inside the wood, 0.25
        # items a cell, the second step dots 3 of each 16 pixels; inside the
        # rocks' patch, 1.25, the seventh 11 of 16, each in the colour of
        # the kind with the most items on its pixel. The other pixels keep
        # the terrain in their top left cells' shades. At the first step
        # the pixels with items show them and no others: the lone rock on
        # its pixel, none round it.
        self.narrow()
        self.open("#x=150&y=100&z=-1", "dense")
        screen = self.screen("dense-half")
        self.assertIn("a step of 0.2 items a cell",
                      self.driver.find_element(By.ID, "density").text)

        def dots(x0, y0, colour):
            """The dots of a colour in 16 x 16 pixels from cell (x0, y0);
            every other pixel shows the ground."""
            found = 0
            for y in range(y0, y0 + 32, 2):
                for x in range(x0, x0 + 32, 2):
                    pixel = self.overview_pixel(screen, -1, x, y)
                    if pixel == colour:
                        found += 1
                    else:
                        self.assertEqual(pixel, ground(x, y), (x, y))
            return found

        self.assertEqual(dots(64, 64, COLOURS["trees"]), 48)
        self.assertEqual(dots(166, 44, COLOURS["rocks"]), 176)
        x, y = LONE_ROCK
        self.assertEqual(self.overview_pixel(screen, -1, x, y), COLOURS["rocks"])
        for dx, dy in ((-2, 0), (2, 0), (0, -2), (0, 2), (-4, -4), (4, 4)):
            self.assertEqual(self.overview_pixel(screen, -1, x + dx, y + dy),
                             ground(x + dx - x % 2, y + dy - y % 2), (dx, dy))
        # With the rocks unticked, their patch shows its trees at their own
        # density; with the trees too, the ground alone.
        self.box("rocks").click()
        self.wait_until_drawn()
        screen = self.screen("dense-half-no-rocks")
        self.assertEqual(dots(166, 44, COLOURS["trees"]), 48)
        self.assertEqual(self.overview_pixel(screen, -1, x, y), ground(x - x % 2, y - y % 2))
        self.box("trees").click()
        self.wait_until_drawn()
        screen = self.screen("dense-half-none")
        self.assertEqual(dots(64, 64, COLOURS["trees"]), 0)

    def test_the_shading_boxes_shade_the_ground_they_thin(self):
        # Off at first; the masks' box ticked, each cell the masks thin
        # darker by what they keep there, as in the picture, and the panel
        # tells it; the address keeps the box. Zoomed out, a pixel takes its
        # top left cell's. The fade's box shades by its share at the cell's
        # distance; both ticked, by what they keep together.
        x, y = 248, 12
        self.open("#x=250&y=15&z=4", "masked")
        names = [box.get_attribute("data-shading") for box in
                 self.driver.find_elements(By.CSS_SELECTOR, "#shading input")]
        self.assertEqual(names, ["masks", "fade of rocks"])
        masks, fade = (self.driver.find_element(By.ID, "shading-%d" % s) for s in (0, 1))
        self.assertFalse(masks.is_selected() or fade.is_selected())
        self.assertEqual(self.cell_pixel(self.screen("masks-off"), 250, 15, 4, x, y), ground(x, y))
        masks.click()
        self.wait_until_drawn()
        self.wait_for_address("#x=250&y=15&z=4&shade=masks")
        screen = self.screen("masks-on")
        for cx, cy in ((x, y), (255, 19), (246, 10), (256, 15), (248, 20)):
            self.assertEqual(self.cell_pixel(screen, 250, 15, 4, cx, cy),
                             mask_shaded(ground(cx, cy), mask_keep(cx, cy)), (cx, cy))
        self.assertIn("masks: 78 % kept", self.point_at(250, 15, 4, x, y))
        self.assertNotIn("kept", self.point_at(250, 15, 4, 256, 15))
        masks.click()
        fade.click()
        self.wait_until_drawn()
        self.wait_for_address("#x=250&y=15&z=4&shade=fade%20of%20rocks")
        screen = self.screen("fade-on")
        for cx in (244, 248, 252, 255):
            self.assertEqual(self.cell_pixel(screen, 250, 15, 4, cx, 21),
                             mask_shaded(ground(cx, 21), fade_keep(cx, 21)), cx)
        self.assertIn("fade of rocks: 50 % kept", self.point_at(250, 15, 4, 252, 21))
        masks.click()
        self.wait_until_drawn()
        screen = self.screen("both-on")
        together = round(mask_keep(252, 12) * fade_keep(252, 12) / 255)
        self.assertEqual(self.cell_pixel(screen, 250, 15, 4, 252, 12),
                         mask_shaded(ground(252, 12), together))
        self.narrow()
        self.open("#x=250&y=15&z=-1&shade=masks", "masked")
        self.assertTrue(self.driver.find_element(By.ID, "shading-0").is_selected())
        self.assertFalse(self.driver.find_element(By.ID, "shading-1").is_selected())
        screen = self.screen("masks-half")
        for cx, cy in ((x, y), (250, 16), (254, 18)):
            self.assertEqual(self.overview_pixel(screen, -1, cx, cy),
                             mask_shaded(ground(cx, cy), mask_keep(cx, cy)), (cx, cy))

    def test_an_address_without_z_and_the_cell_outline(self):
        # Without a zoom the view opens at a pixel a cell; the pointed
        # cell is outlined from 4 pixels a cell.
        self.open("#x=100&y=50", "offset")
        address = self.address_after("#x=100&y=50")
        self.assertEqual(address, "#x=100&y=50&z=0")
        for zoom, shown in ((0, 0), (1, 0), (1.75, 0), (2, 1), (4, 1)):
            self.open("#x=100&y=50&z=%s" % zoom, "offset")
            self.point_at(100, 50, zoom, 101, 51, any_cell=zoom < 2)
            self.assertEqual(self.outlines(), shown, zoom)

    def test_more_terrains_than_a_byte_counts(self):
        # Zoomed out, each pixel of the patch of ids 2000 and on shows the
        # terrain of its top left cell, the 300 terrains' indices needing
        # two bytes.
        self.narrow()
        self.open("#x=300&y=100&z=-1", "terrains")
        screen = self.screen("many-terrains")
        for y in range(100, 115, 2):
            for x in range(300, 320, 2):
                self.assertEqual(self.overview_pixel(screen, -1, x, y),
                                 ground(x, y, many_colour(tile_at(x, y) - 2000)), (x, y))
        self.open("#x=310&y=105&z=3", "terrains")
        self.assertEqual(self.terrain_of(self.point_at(310, 105, 3, 312, 104)), "t92")

    def totals(self):
        return self.driver.find_element(By.ID, "totals").text.split(";")[0]

    def address_after(self, earlier):
        """The address once the page has changed it from `earlier` (or
        `earlier`, if it does not within five seconds)."""
        for _ in range(100):
            address = self.driver.execute_script("return location.hash")
            if address != earlier:
                return address
            time.sleep(0.05)
        return earlier

    def wait_for_address(self, address):
        for _ in range(100):
            if self.driver.execute_script("return location.hash") == address:
                return
            time.sleep(0.05)
        self.assertEqual(self.driver.execute_script("return location.hash"), address)

    def test_unticked_boxes_are_kept_in_the_address(self):
        # The boxes unticked go into the address and come back with it;
        # the items counted are those shown (the existing records are not
        # items of the script).
        self.open("#x=101&y=50&z=4")
        self.assertEqual(self.totals(), "4 records, 4 items shown")
        for name, address, totals in (
                ("trees", "#x=101&y=50&z=4&off=trees", "4 records, 3 items shown"),
                ("rocks", "#x=101&y=50&z=4&off=trees,rocks", "4 records, 2 items shown"),
                ("existing", "#x=101&y=50&z=4&off=trees,rocks,existing",
                 "4 records, 2 items shown")):
            self.box(name).click()
            self.wait_until_drawn()
            self.wait_for_address(address)
            self.assertEqual(self.totals(), totals)
        self.driver.refresh()
        self.wait_until_drawn()
        self.wait_for_address("#x=101&y=50&z=4&off=trees,rocks,existing")
        boxes = {name: self.box(name).is_selected()
                 for name in ("trees", "rocks", "other", "existing")}
        self.assertEqual(boxes, {"trees": False, "rocks": False, "other": True,
                                 "existing": False})
        screen = self.screen("off-from-the-address")
        for x, y, _, _ in (TREE, ROCK, EXISTING):
            self.assertEqual(self.cell_pixel(screen, 101, 50, 4, x, y), ground(x, y), (x, y))
        self.assertEqual(self.cell_pixel(screen, 101, 50, 4, OTHER[0], OTHER[1]),
                         COLOURS["other"])
        self.assertEqual(self.totals(), "4 records, 2 items shown")
        # An address given by hand: names it does not know are left out.
        self.open("#x=101&y=50&z=4&off=other,none,%E2")
        self.wait_for_address("#x=101&y=50&z=4&off=other")
        self.assertFalse(self.box("other").is_selected())
        self.assertTrue(self.box("trees").is_selected())
        self.driver.execute_script("location.hash = '#x=101&y=50&z=4'")
        self.wait_until_drawn()
        self.assertTrue(self.box("other").is_selected())
        self.assertEqual(self.cell_pixel(self.screen("all-on-again"), 101, 50, 4, OTHER[0],
                                         OTHER[1]), COLOURS["other"])

    def test_the_panel_follows_the_address(self):
        self.open("#x=101&y=50&z=4")
        self.point_at(101, 50, 4, ROCK[0], ROCK[1])
        self.driver.execute_script("location.hash = '#x=%d&y=%d&z=4'" % BARE)
        for _ in range(100):
            text = self.driver.find_element(By.ID, "cell").text
            if not text.startswith("cell 101, 50"):
                break
            time.sleep(0.05)
        self.assertEqual(text.split("\n"), [
            "cell 100, 52", "tile %d: grass" % tile_at(*BARE), "no item"])

    def test_an_address_outside_the_area_opens_inside_it(self):
        # Past the last column and above the first row: the nearest cell
        # inside, at the zoom asked, and the address says so.
        for view, (x, y) in (("#x=99999&y=-5&z=3", (WIDTH - 1, 0)),
                             ("#x=-40&y=%d&z=3" % (HEIGHT + 500), (0, HEIGHT - 1))):
            self.open(view)
            address = self.address_after(view)
            self.assertEqual(address, "#x=%d&y=%d&z=3" % (x, y))
            self.assertEqual(self.point_at(x, y, 3, x, y).split("\n")[0], "cell %d, %d" % (x, y))

    def test_every_zoom_draws_from_the_blocks(self):
        for zoom in range(-2, 5):
            self.open("#x=100&y=50&z=%d" % zoom)
            screen = self.screen("zoom%d" % zoom)
            if zoom >= 2:
                self.assertEqual(self.cell_pixel(screen, 100, 50, zoom, ROCK[0], ROCK[1]),
                                 COLOURS["rocks"], zoom)
            else:
                # A cell is a pixel or less, placed to the nearest pixel;
                # below one, of kinds with as many items on a pixel the one
                # drawn later takes it: at 1/2 the rocks over the trees, at
                # 1/4 "other" over both.
                cx, cy = self.map_centre()
                cx += (ROCK[0] - 100) * 2 ** zoom
                near = {screen[int(cy) + dy][int(cx) + dx] for dx in (-2, -1, 0, 1, 2)
                        for dy in (-2, -1, 0, 1, 2)}
                self.assertIn(COLOURS["rocks" if zoom >= -1 else "other"], near, zoom)
        # Without a view in the address, the whole area, centred.
        self.open("")
        self.assertRegex(self.driver.execute_script("return location.hash"),
                         r"^#x=256&y=132&z=-?[0-9.]+$")

    def test_zooming_out_stops_a_step_past_the_whole_area(self):
        # Past the whole area on one screen by a step at most, in steps of
        # a quarter; on a narrower screen further.
        for size, folder, cells in (((1000, 700), "page", (WIDTH, HEIGHT)),
                                    ((600, 700), "page", (WIDTH, HEIGHT)),
                                    ((1000, 700), "offset", (391, 181))):
            self.driver.set_window_size(*size)
            self.open("#x=200&y=100&z=-8", folder)
            box = self.driver.find_element(By.ID, "map").rect
            fit = min(math.log2(box["width"] / cells[0]), math.log2(box["height"] / cells[1]))
            fit = math.floor(fit * 4) / 4
            address = self.address_after("#x=200&y=100&z=-8")
            self.assertEqual(address, "#x=200&y=100&z=%g" % max(-1, fit - 1), (size, folder))
            self.driver.find_element(By.CSS_SELECTOR, ".leaflet-control-zoom-out").click()
            time.sleep(0.3)
            self.assertEqual(self.driver.execute_script("return location.hash"), address)

    def test_nothing_is_fetched_from_outside_the_folder(self):
        self.driver.get_log("performance")
        self.open("#x=300&y=100&z=-1")
        self.open("#x=300&y=100&z=4")
        folder = self.page_url("page", "").rsplit("/", 1)[0] + "/"
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        urls = [url for url in urls if url != "about:blank"]
        self.assertIn(folder + "leaflet/leaflet.js", urls)
        self.assertIn(folder + "data/0/1-0.js", urls)
        for url in urls:
            self.assertTrue(url.startswith(folder), url)

    def test_the_legend_names_the_map_and_counts_the_kinds(self):
        self.open("")
        self.assertEqual(self.driver.find_element(By.ID, "title").text, self.map_name)
        kinds = self.driver.find_element(By.ID, "kinds").text.split("\n")
        self.assertEqual(kinds, ["trees 1", "rocks 1", "other 2", "existing 1"])

    def test_a_wide_map_at_every_zoom(self):
        # As wide as a map can be: its levels go down to 256 cells a pixel.
        wide = os.path.join(self.work, "wide.map")
        subprocess.run([MAKE_MAP, "--map-size", "65536x64", wide], check=True)
        with open(os.path.join(self.work, "none.wsc"), "w"):
            pass
        self.run_preview(["--map-size", "65536x64", "-s", "none.wsc", "--html", "wide", "wide.map"])
        os.remove(wide)
        self.open("", folder="wide")
        self.screen("wide-whole")
        for zoom in range(-8, 5):
            self.driver.execute_script("location.hash = '#x=40000&y=30&z=%d'" % zoom)
            time.sleep(0.3)
            self.wait_until_drawn()
        self.screen("wide-close")
        text = self.point_at(40000, 30, 4, 40001, 30)
        self.assertTrue(text.startswith("cell 40001, 30\ntile "), text)


if __name__ == "__main__":
    PREVIEW, MAKE_MAP = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
