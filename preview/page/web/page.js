// The world page: the map's cells and the items placed on them, drawn on
// demand from the blocks in data/ (see data/world.js for the world they
// describe). Leaflet's flat map has one unit a cell: x to the east, y
// downwards as the negative latitude, both from the area's top left corner.
'use strict';

(function () {
  const kMaxZoom = 4;         // 16 screen pixels a cell
  const kKeptBlocks = 192;    // decoded blocks kept for redrawing
  let world = null;
  let map = null;
  let cellsLayer = null;
  const visible = [];         // per kind: whether its box is ticked
  const shadingOn = [];       // per shading (masks, fades): whether its box is ticked
  const blocks = new Map();   // "level/column/row" -> entry, oldest use first
  let tileTerrain = null;     // tile id -> terrain index + 1
  let terrainShades = null;   // terrain index * kShades + shade -> packed 0xRRGGBB
  let kindColours = null;
  let kindEdges = null;
  let drawOrder = [];         // kinds, bottom first
  // Served by strewgen --serve, the page follows its runs: `version` is
  // the run whose data it shows.
  const served = location.protocol === 'http:' || location.protocol === 'https:';
  let version = 0;

  function packed(hex) { return parseInt(hex.slice(1), 16); }

  // The terrain's relief: one of kShades shades by the cell's height and
  // its slope to the light, as the picture shades it (from 88 % of the
  // colour at the lowest ground to 105 % on high slopes facing the light).
  const kShades = 12;
  function shaded(rgb, shade) {
    const percent = 88 + Math.floor(shade / 3) * 4 + (shade % 3 - 1) * 5;
    const scale = (channel) => Math.min(255, Math.floor(channel * percent / 100));
    return scale(rgb >> 16) << 16 | scale((rgb >> 8) & 255) << 8 | scale(rgb & 255);
  }
  function shadedTerrain(terrain, shade) { return terrainShades[terrain * kShades + shade]; }

  // With a shading's box ticked (the masks, a fade), the ground darker
  // where it keeps fewer items, as the picture shades the masks: towards
  // kMaskShade, seven tenths of the way where none are kept. `keep` is
  // 0 ... 255; with several ticked, what they keep together (the product).
  const kFullMask = 65535;
  const kMaskShade = [28, 18, 46];
  function maskShaded(rgb, keep) {
    if (keep >= 255) return rgb;
    const weight = Math.floor((kFullMask - keep * 257) * 7 / 10);
    const mix = (from, to) =>
      Math.floor((from * (kFullMask - weight) + to * weight + (kFullMask >> 1)) / kFullMask);
    return mix(rgb >> 16, kMaskShade[0]) << 16 | mix((rgb >> 8) & 255, kMaskShade[1]) << 8 |
           mix(rgb & 255, kMaskShade[2]);
  }
  function ground(block, index, terrain) {
    const rgb = shadedTerrain(terrain, block.shades[index]);
    let keep = 255;
    for (let s = 0; s < block.keeps.length; ++s)
      if (shadingOn[s]) keep = Math.round(keep * block.keeps[s][index] / 255);
    return maskShaded(rgb, keep);
  }
  function darker(rgb) {
    const r = rgb >> 16, g = (rgb >> 8) & 255, b = rgb & 255;
    return ((r * 11 >> 4) << 16) | ((g * 11 >> 4) << 8) | (b * 11 >> 4);
  }

  // The scripts' text: each four bytes as five digits of base 85 (Z85's
  // alphabet), most significant first; a last k < 4 bytes as k + 1 digits,
  // read padded with the highest digit.
  const kDigits =
      '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#';
  const kDigitValue = new Uint8Array(128);
  for (let d = 0; d < 85; ++d) kDigitValue[kDigits.charCodeAt(d)] = d;
  function bytesOf(text) {
    const whole = Math.floor(text.length / 5), rest = text.length % 5;
    const bytes = new Uint8Array(whole * 4 + (rest ? rest - 1 : 0));
    let at = 0;
    const group = (from, digits) => {
      let value = 0;
      for (let j = 0; j < 5; ++j)
        value = value * 85 + (j < digits ? kDigitValue[text.charCodeAt(from + j)] : 84);
      return value;
    };
    for (let g = 0; g < whole; ++g) {
      const value = group(5 * g, 5);
      bytes[at++] = value >>> 24;
      bytes[at++] = (value >>> 16) & 255;
      bytes[at++] = (value >>> 8) & 255;
      bytes[at++] = value & 255;
    }
    if (rest) {
      const value = group(5 * whole, rest);
      for (let j = 0; j + 1 < rest; ++j) bytes[at++] = (value >>> (24 - 8 * j)) & 255;
    }
    return bytes;
  }
  async function inflate(text) {
    const stream = new Blob([bytesOf(text)]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  const width = () => world.area[2] - world.area[0] + 1;
  const height = () => world.area[3] - world.area[1] + 1;
  const levelEdge = (cells, level) => (cells + (1 << level) - 1) >> level;
  function blockSize(level, column, row) {
    const b = world.block;
    return [Math.min(b, levelEdge(width(), level) - column * b),
            Math.min(b, levelEdge(height(), level) - row * b)];
  }
  function hasBlock(level, column, row) {
    if (level < 0 || level > world.levels || column < 0 || row < 0) return false;
    const [w, h] = blockSize(level, column, row);
    return w > 0 && h > 0;
  }

  // Ascending indices stored as two-byte differences.
  function readSteps(bytes, at, count) {
    const out = new Uint16Array(count);
    let previous = 0;
    for (let i = 0; i < count; ++i) {
      previous = (previous + (bytes[at + 2 * i] | bytes[at + 2 * i + 1] << 8)) & 0xffff;
      out[i] = previous;
    }
    return out;
  }
  function readCount(bytes, at) {
    return (bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) + bytes[at + 3] * 16777216;
  }
  function readInterleaved(bytes, at, count) {
    const out = new Uint16Array(count);
    for (let i = 0; i < count; ++i) out[i] = bytes[at + 2 * i] | bytes[at + 2 * i + 1] << 8;
    return out;
  }
  function readPlanes(bytes, at, count) {
    const out = new Uint16Array(count);
    for (let i = 0; i < count; ++i) out[i] = bytes[at + i] | bytes[at + count + i] << 8;
    return out;
  }

  // Shades of relief: a plane of heights, then one of slopes, two bits a
  // cell, four cells a byte.
  function readShades(bytes, at, count) {
    const out = new Uint8Array(count);
    const slopes = at + Math.ceil(count / 4);
    for (let i = 0; i < count; ++i) {
      const shift = 2 * (i & 3);
      out[i] = 3 * (bytes[at + (i >> 2)] >> shift & 3) + (bytes[slopes + (i >> 2)] >> shift & 3);
    }
    return out;
  }

  // A level 0 block: tile ids (through the block's table of them, when it
  // has one), then the items, each column a plane.
  function cellBlock(bytes, w, h) {
    const n = w * h;
    const ids = bytes[0] | bytes[1] << 8;
    let tiles, at;
    if (ids === 0) {
      tiles = readPlanes(bytes, 2, n);
      at = 2 + 2 * n;
    } else {
      const table = readInterleaved(bytes, 2, ids);
      at = 2 + 2 * ids;
      tiles = new Uint16Array(n);
      for (let i = 0; i < n; ++i) tiles[i] = table[bytes[at + i]];
      at += n;
    }
    const shades = readShades(bytes, at, n);
    at += 2 * Math.ceil(n / 4);
    const keeps = world.shadings.map((_, s) => bytes.subarray(at + s * n, at + (s + 1) * n));
    at += world.shadings.length * n;
    const count = readCount(bytes, at);
    at += 4;
    const cells = readSteps(bytes, at, count);
    at += 2 * count;
    const itemIds = readPlanes(bytes, at, count);
    at += 2 * count;
    const kinds = readPlanes(bytes, at, count);
    at += 2 * count;
    const altitudes = new Int8Array(bytes.buffer.slice(at, at + count));
    return { w, h, tiles, shades, keeps, count, cells, ids: itemIds, kinds, altitudes };
  }

  // A block of a level above: a terrain and a shade a pixel, then each
  // kind's pixels with how many of its items each holds.
  function overviewBlock(bytes, w, h) {
    const n = w * h;
    const terrains = world.terrainBytes === 1 ? bytes.subarray(0, n) : readPlanes(bytes, 0, n);
    let at = world.terrainBytes * n;
    const shades = readShades(bytes, at, n);
    at += 2 * Math.ceil(n / 4);
    const keeps = world.shadings.map((_, s) => bytes.subarray(at + s * n, at + (s + 1) * n));
    at += world.shadings.length * n;
    const pixels = [], counts = [];
    for (let kind = 0; kind < world.kinds.length; ++kind) {
      const count = readCount(bytes, at);
      at += 4;
      pixels.push(readSteps(bytes, at, count));
      at += 2 * count;
      counts.push(readPlanes(bytes, at, count));
      at += 2 * count;
    }
    return { w, h, terrains, shades, keeps, pixels, counts };
  }

  // Loads a block's script once; the promise gives the decoded block.
  function load(level, column, row) {
    const key = level + '/' + column + '/' + row;
    let entry = blocks.get(key);
    if (entry) {
      blocks.delete(key);
      blocks.set(key, entry);
      return entry.promise;
    }
    entry = {};
    entry.promise = new Promise((resolve, reject) => {
      entry.resolve = resolve;
      entry.reject = reject;
    });
    blocks.set(key, entry);
    const script = document.createElement('script');
    script.src = 'data/' + level + '/' + column + '-' + row + '.js' +
                 (served ? '?v=' + version : '');
    script.onload = () => script.remove();
    script.onerror = () => {
      script.remove();
      blocks.delete(key);
      entry.reject(new Error('cannot read ' + script.src));
    };
    document.head.appendChild(script);
    for (const [old, kept] of blocks) {
      if (blocks.size <= kKeptBlocks) break;
      if (kept.done) blocks.delete(old);
    }
    return entry.promise;
  }

  window.strewgenBlock = function (level, column, row, text) {
    const entry = blocks.get(level + '/' + column + '/' + row);
    if (!entry) return;
    const [w, h] = blockSize(level, column, row);
    inflate(text).then((bytes) => {
      entry.done = true;
      entry.resolve(level === 0 ? cellBlock(bytes, w, h) : overviewBlock(bytes, w, h));
    }, entry.reject);
  };

  function put(data, offset, rgb) {
    data[offset] = rgb >> 16;
    data[offset + 1] = (rgb >> 8) & 255;
    data[offset + 2] = rgb & 255;
    data[offset + 3] = 255;
  }
  function fill(data, x, y, size, rgb) {
    for (let dy = 0; dy < size; ++dy)
      for (let dx = 0; dx < size; ++dx) put(data, ((y + dy) * 256 + x + dx) * 4, rgb);
  }

  // Sums over the window of 2r + 1 x 2r + 1 values round each of w x h
  // values (cut at the edges), into out: running sums along the rows, then
  // down the columns.
  function windowSums(values, w, h, r, out, across) {
    for (let y = 0; y < h; ++y) {
      let sum = 0;
      const row = y * w;
      for (let x = 0; x < Math.min(r, w); ++x) sum += values[row + x];
      for (let x = 0; x < w; ++x) {
        if (x + r < w) sum += values[row + x + r];
        if (x - r - 1 >= 0) sum -= values[row + x - r - 1];
        across[row + x] = sum;
      }
    }
    for (let x = 0; x < w; ++x) {
      let sum = 0;
      for (let y = 0; y < Math.min(r, h); ++y) sum += across[y * w + x];
      for (let y = 0; y < h; ++y) {
        if (y + r < h) sum += across[(y + r) * w + x];
        if (y - r - 1 >= 0) sum -= across[(y - r - 1) * w + x];
        out[y * w + x] = sum;
      }
    }
  }

  // A tile below 1 pixel a cell: one block of a level above, a pixel each.
  // Its items show as their density over the terrain, as the picture
  // draws it: each pixel counts the ticked kinds' items of a window round
  // it at least kWindowCells cells across, and the density's step dots
  // that many of the window's pixels in an even pattern (a 4 x 4 ordered
  // dither), the pixels between keeping the terrain. A dot takes the
  // colour of the kind with the most items on its pixel, or in its
  // window where its pixel has none. At the first step, where items lie
  // sparse, the pixels with items show them and no others: a lone item
  // shows where it lies, alone.
  const kWindowCells = 8;
  const kDensityLevels = 8;
  const kDitherOrder = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5];
  const kPainted = [0, 2, 3, 5, 6, 8, 9, 11, 12];
  function drawOverview(image, block, level, column, row) {
    const data = image.data, w = block.w, h = block.h, n = w * h;
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x)
        put(data, (y * 256 + x) * 4, ground(block, y * w + x, block.terrains[y * w + x]));
    let r = 0;
    while (((2 * r + 1) << level) < kWindowCells) ++r;
    const own = new Uint32Array(n), ownMost = new Uint32Array(n), ownKind = new Int32Array(n);
    const near = new Uint32Array(n), nearMost = new Uint32Array(n), nearKind = new Int32Array(n);
    const counts = new Uint32Array(n), sums = new Uint32Array(n), across = new Uint32Array(n);
    let any = false;
    for (const kind of drawOrder) {
      const pixels = block.pixels[kind], many = block.counts[kind];
      if (!visible[kind] || pixels.length === 0) continue;
      any = true;
      counts.fill(0);
      for (let i = 0; i < pixels.length; ++i) {
        const p = pixels[i], c = many[i];
        counts[p] = c;
        own[p] += c;
        // Ties go to the kind drawn later, as they did over each other.
        if (c >= ownMost[p]) {
          ownMost[p] = c;
          ownKind[p] = kind;
        }
      }
      windowSums(counts, w, h, r, sums, across);
      for (let p = 0; p < n; ++p) {
        const c = sums[p];
        if (c === 0) continue;
        near[p] += c;
        if (c >= nearMost[p]) {
          nearMost[p] = c;
          nearKind[p] = kind;
        }
      }
    }
    if (!any) return;
    // The cells of each pixel's window, along and down.
    const edge = 1 << level;
    const cellsAcross = new Uint32Array(w), cellsDown = new Uint32Array(h);
    for (let x = 0; x < w; ++x) cellsAcross[x] = Math.min(edge, width() - (column * 256 + x) * edge);
    for (let y = 0; y < h; ++y) cellsDown[y] = Math.min(edge, height() - (row * 256 + y) * edge);
    const windowAcross = new Uint32Array(w), windowDown = new Uint32Array(h);
    windowSums(cellsAcross, w, 1, r, windowAcross, new Uint32Array(w));
    windowSums(cellsDown, h, 1, r, windowDown, new Uint32Array(h));
    const step = world.densityStep;
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) {
        const p = y * w + x;
        if (near[p] === 0) continue;
        // The step whose range ((k - 1) * step, k * step] holds the
        // density, in millionths of an item a cell.
        const scaled = near[p] * 1000000, unit = windowAcross[x] * windowDown[y] * step;
        let k = 1;
        while (k < kDensityLevels && scaled > k * unit) ++k;
        if (k === 1 ? own[p] === 0 : kDitherOrder[(y & 3) * 4 + (x & 3)] >= kPainted[k]) continue;
        put(data, (y * 256 + x) * 4, kindColours[own[p] ? ownKind[p] : nearKind[p]]);
      }
    }
  }

  // A tile of 1 to 16 pixels a cell: part of a level 0 block. From 4 pixels
  // a cell an item is a square of its colour inside a darker edge.
  function drawCells(image, block, zoom, tx, ty) {
    const data = image.data;
    const p = 1 << zoom, span = 256 >> zoom;
    const left = (tx % (1 << zoom)) * span, top = (ty % (1 << zoom)) * span;
    const right = Math.min(block.w, left + span), bottom = Math.min(block.h, top + span);
    for (let y = top; y < bottom; ++y) {
      for (let x = left; x < right; ++x) {
        const terrain = tileTerrain[block.tiles[y * block.w + x]];
        fill(data, (x - left) * p, (y - top) * p, p,
             ground(block, y * block.w + x, terrain ? terrain - 1 : 0));
      }
    }
    for (const kind of drawOrder) {
      if (!visible[kind]) continue;
      for (let i = 0; i < block.count; ++i) {
        if (block.kinds[i] !== kind) continue;
        const x = block.cells[i] % block.w, y = Math.floor(block.cells[i] / block.w);
        if (x < left || x >= right || y < top || y >= bottom) continue;
        const px = (x - left) * p, py = (y - top) * p;
        if (p >= 4) {
          fill(data, px, py, p, kindEdges[kind]);
          for (let dy = 1; dy < p - 1; ++dy)
            for (let dx = 1; dx < p - 1; ++dx) put(data, ((py + dy) * 256 + px + dx) * 4, kindColours[kind]);
        } else {
          fill(data, px, py, p, kindColours[kind]);
        }
      }
    }
  }

  async function drawTile(canvas, coords) {
    const zoom = coords.z;
    const level = zoom < 0 ? -zoom : 0;
    const column = zoom < 0 ? coords.x : coords.x >> zoom;
    const row = zoom < 0 ? coords.y : coords.y >> zoom;
    if (!hasBlock(level, column, row)) return;
    const block = await load(level, column, row);
    const context = canvas.getContext('2d');
    const image = context.createImageData(256, 256);
    if (zoom < 0) drawOverview(image, block, level, column, row);
    else drawCells(image, block, zoom, coords.x, coords.y);
    context.putImageData(image, 0, 0);
  }

  const CellsLayer = L.GridLayer.extend({
    createTile(coords, done) {
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 256;
      drawTile(canvas, coords).then(() => done(null, canvas), (error) => {
        console.error(error.message);
        done(error, canvas);
      });
      return canvas;
    },
  });

  // What lies on the cell under the pointer.
  let pointed = '';
  async function describe(x, y) {
    const box = document.getElementById('cell');
    const key = x + ',' + y;
    pointed = key;
    if (x < 0 || y < 0 || x >= width() || y >= height()) {
      box.textContent = 'outside the area';
      return;
    }
    const b = world.block;
    const block = await load(0, Math.floor(x / b), Math.floor(y / b));
    if (pointed !== key) return;
    const bx = x % b, by = y % b;
    const tile = block.tiles[by * block.w + bx];
    const terrain = tileTerrain[tile];
    const lines = ['cell ' + (x + world.area[0]) + ', ' + (y + world.area[1]),
                   'tile ' + tile + ': ' + (terrain ? world.terrains[terrain - 1][0] : '')];
    world.shadings.forEach((name, s) => {
      const keep = block.keeps[s][by * block.w + bx];
      if (keep < 255) lines.push(name + ': ' + Math.round(keep * 100 / 255) + ' % kept');
    });
    const cell = by * block.w + bx;
    let items = 0;
    for (let i = 0; i < block.count; ++i) {
      if (block.cells[i] !== cell) continue;
      ++items;
      const kind = world.kinds[block.kinds[i]][0];
      lines.push('item ' + block.ids[i] + ' (' + kind + '), altitude ' + block.altitudes[i]);
    }
    if (!items) lines.push('no item');
    box.textContent = lines.join('\n');
    explain(x + world.area[0], y + world.area[1]);
  }

  // Why the cell got what it got: from the server, once the pointer rests
  // on it; from the disk, the command line that tells it.
  // A click keeps the answer of its cell (`pinned`, in the map's cells)
  // until the next click.
  let explaining = null;
  let pinned = null;
  let asked = '';
  function explain(x, y, now) {
    if (pinned && !now) return;
    const why = document.getElementById('why');
    const box = document.getElementById('why-box');
    clearTimeout(explaining);
    const key = x + ',' + y;
    if (!served) {
      if (!world.why) return;
      why.textContent = world.why[0] + key + world.why[1];
      why.dataset.cell = key;
      box.hidden = false;
      return;
    }
    asked = key;
    explaining = setTimeout(() => {
      fetch('strewgen/why?x=' + x + '&y=' + y, { cache: 'no-store' })
        .then((response) => response.text())
        .then((text) => {
          if (asked !== key) return;
          why.textContent = text;
          why.dataset.cell = key;
          box.hidden = false;
        }, () => {});
    }, now ? 0 : 150);
  }

  // The view in the address: #x=X&y=Y&z=Z, the cell at the centre and
  // log2 of the screen pixels a cell, then &off=A,B for the kinds whose
  // boxes are unticked (each name URI-encoded), and &shade=C,D for the
  // shadings whose boxes are ticked (unticked at first).
  function addressParts() {
    const parts = {};
    for (const part of location.hash.replace(/^#/, '').split('&')) {
      const at = part.indexOf('=');
      if (at > 0) parts[part.slice(0, at)] = part.slice(at + 1);
    }
    return parts;
  }
  function viewInAddress() {
    const view = {};
    const parts = addressParts();
    for (const name of ['x', 'y', 'z']) {
      const value = parts[name];
      if (value !== undefined && value !== '' && isFinite(value)) view[name] = Number(value);
    }
    return 'x' in view && 'y' in view ? view : null;
  }
  // The names in the address after &part= (URI-encoded, between commas).
  function namesInAddress(part) {
    const list = addressParts()[part];
    const names = new Set();
    if (!list) return names;
    for (const name of list.split(',')) {
      try {
        names.add(decodeURIComponent(name));
      } catch (error) {
        // A name cut short by hand: no kind has it.
      }
    }
    return names;
  }
  // An address outside the area (a cell of another page, a typing slip)
  // is brought to the nearest cell inside it, so the view never opens on
  // nothing. Returns the cell it centres (from the area's corner), or null
  // when the address names none.
  function showAddressedView() {
    const view = viewInAddress();
    if (!view) return null;
    const zoom = Math.max(map.getMinZoom(), Math.min(kMaxZoom, view.z !== undefined ? view.z : 0));
    const x = Math.max(world.area[0], Math.min(world.area[2], view.x)) - world.area[0];
    const y = Math.max(world.area[1], Math.min(world.area[3], view.y)) - world.area[1];
    map.setView([-(y + 0.5), x + 0.5], zoom);
    return [Math.floor(x), Math.floor(y)];
  }
  function keepViewInAddress() {
    const centre = map.getCenter();
    const x = Math.floor(centre.lng) + world.area[0];
    const y = Math.floor(-centre.lat) + world.area[1];
    const zoom = Math.round(map.getZoom() * 100) / 100;
    const off = world.kinds.filter((_, kind) => !visible[kind])
                    .map(([name]) => encodeURIComponent(name));
    const on = world.shadings.filter((_, s) => shadingOn[s]).map(encodeURIComponent);
    history.replaceState(null, '', '#x=' + x + '&y=' + y + '&z=' + zoom +
                                       (off.length ? '&off=' + off.join(',') : '') +
                                       (on.length ? '&shade=' + on.join(',') : ''));
  }

  // The boxes as the address has them; the items counted are those shown.
  function showKindsInAddress() {
    const hidden = namesInAddress('off');
    let changed = false;
    world.kinds.forEach(([name], kind) => {
      const shown = !hidden.has(name);
      if (visible[kind] === shown) return;
      visible[kind] = shown;
      document.getElementById('kind-' + kind).checked = shown;
      changed = true;
    });
    const ticked = namesInAddress('shade');
    world.shadings.forEach((name, s) => {
      if (shadingOn[s] === ticked.has(name)) return;
      shadingOn[s] = ticked.has(name);
      document.getElementById('shading-' + s).checked = shadingOn[s];
      changed = true;
    });
    showTotals();
    return changed;
  }
  function showTotals() {
    const a = world.area;
    let shown = 0;
    world.kinds.forEach(([, , count], kind) => {
      if (visible[kind] && kind !== world.existingKind) shown += count;
    });
    document.getElementById('totals').textContent =
        world.records + ' records, ' + shown + ' items shown; area ' +
        a[0] + ',' + a[1] + ',' + a[2] + ',' + a[3] + ' (' + width() + ' x ' + height() + ' cells)';
  }

  function cellOf(latlng) { return [Math.floor(latlng.lng), Math.floor(-latlng.lat)]; }

  function swatch(hex) {
    const span = document.createElement('span');
    span.className = 'swatch';
    span.style.background = hex;
    return span;
  }
  function row(table, cells) {
    const tr = table.insertRow();
    for (const [content, className] of cells) {
      const td = tr.insertCell();
      if (className) td.className = className;
      if (content instanceof Node) td.appendChild(content);
      else td.textContent = content;
    }
    return tr;
  }

  // The legend beside the map: a box for each kind of item, the terrains.
  function buildLegend() {
    document.getElementById('title').textContent = world.title;
    document.title = world.title + ' - strewgen world page';
    const kinds = document.getElementById('kinds');
    world.kinds.forEach(([name, hex, count], kind) => {
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = true;
      box.id = 'kind-' + kind;
      box.dataset.kind = name;
      box.addEventListener('change', () => {
        visible[kind] = box.checked;
        showTotals();
        keepViewInAddress();
        cellsLayer.redraw();
      });
      const label = document.createElement('label');
      label.htmlFor = box.id;
      label.textContent = name;
      row(kinds, [[box], [swatch(hex)], [label], [String(count), 'count']]);
    });
    document.getElementById('density').textContent =
        'Below a pixel a cell, the items show as dots over the terrain, the more the denser ' +
        'they lie: a step of ' + world.densityStep / 1000000 + ' items a cell, up to ' +
        kDensityLevels + ' steps.';
    world.shadings.forEach((name, s) => {
      shadingOn.push(false);
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.id = 'shading-' + s;
      box.dataset.shading = name;
      box.addEventListener('change', () => {
        shadingOn[s] = box.checked;
        keepViewInAddress();
        cellsLayer.redraw();
      });
      const label = document.createElement('label');
      label.htmlFor = box.id;
      label.textContent = name;
      row(document.getElementById('shading'), [[box], [label]]);
    });
    for (const id of ['shading-title', 'shading-hint'])
      document.getElementById(id).hidden = world.shadings.length === 0;
    const terrains = document.getElementById('terrains');
    row(terrains, [[''], ['terrain'], ['cells', 'count'], ['items', 'count']]);
    for (const index of world.legend) {
      const [label, hex, cells, items] = world.terrains[index];
      row(terrains, [[swatch(hex)], [label], [String(cells), 'count'], [String(items), 'count']]);
    }
  }

  // What the page draws with, from the world's description.
  async function takeWorld() {
    tileTerrain = await (async () => {
      const bytes = await inflate(world.tiles);
      return readPlanes(bytes, 0, 65536);
    })();
    terrainShades = new Uint32Array(world.terrains.length * kShades);
    world.terrains.forEach(([, hex], terrain) => {
      for (let shade = 0; shade < kShades; ++shade)
        terrainShades[terrain * kShades + shade] = shaded(packed(hex), shade);
    });
    kindColours = world.kinds.map(([, hex]) => packed(hex));
    kindEdges = kindColours.map(darker);
    world.kinds.forEach(() => visible.push(true));
    drawOrder = world.kinds.map((_, kind) => kind);
    if (world.existingKind >= 0) {
      drawOrder.splice(world.existingKind, 1);
      drawOrder.unshift(world.existingKind);
    }
  }

  async function start() {
    await takeWorld();
    buildLegend();
    showKindsInAddress();

    const bounds = L.latLngBounds([[-height(), 0], [0, width()]]);
    map = L.map('map', {
      crs: L.CRS.Simple,
      minZoom: -world.levels,
      maxZoom: kMaxZoom,
      zoomSnap: 0.25,
      // Tiles show at once: a fading tile's cells would show false colours.
      fadeAnimation: false,
      attributionControl: false,
    });
    cellsLayer = new CellsLayer({
      bounds,
      minZoom: -world.levels,
      maxZoom: kMaxZoom,
      minNativeZoom: -world.levels,
      maxNativeZoom: kMaxZoom,
      noWrap: true,
      updateWhenZooming: false,
      keepBuffer: 1,
    });
    cellsLayer.on('loading', () => { document.body.dataset.tiles = 'loading'; });
    cellsLayer.on('load', () => { document.body.dataset.tiles = 'ready'; });
    cellsLayer.addTo(map);
    // Zooming out stops one step past the whole area on one screen (or at
    // the level of the fewest cells a pixel, if sooner).
    const fitMinZoom = () => {
      map.setMinZoom(Math.max(-world.levels, Math.min(kMaxZoom, map.getBoundsZoom(bounds)) - 1));
    };
    fitMinZoom();
    map.on('resize', fitMinZoom);
    map.on('moveend', keepViewInAddress);
    if (!showAddressedView()) map.fitBounds(bounds);
    // An address changed by hand: its view, its boxes, and its cell in the
    // panel in place of the one pointed at before.
    window.addEventListener('hashchange', () => {
      if (showKindsInAddress()) cellsLayer.redraw();
      const cell = showAddressedView();
      if (cell) describe(cell[0], cell[1]);
      keepViewInAddress();
    });
    // The cell pointed at, outlined from 4 screen pixels a cell.
    const outline = L.rectangle([[0, 0], [0, 0]], {
      color: '#ffffff', weight: 1, fill: false, interactive: false,
    });
    // Below a pixel a cell the pointer crosses many blocks: their cells
    // are read once it rests.
    let resting = null;
    map.on('mousemove', (e) => {
      const [x, y] = cellOf(e.latlng);
      clearTimeout(resting);
      if (map.getZoom() >= 0) describe(x, y);
      else resting = setTimeout(() => describe(x, y), 120);
      outline.setBounds([[-y, x], [-(y + 1), x + 1]]);
      if (map.getZoom() >= 2) outline.addTo(map);
      else outline.remove();
    });
    map.on('mouseout', () => outline.remove());
    map.on('click', (e) => {
      const [x, y] = cellOf(e.latlng);
      if (x < 0 || y < 0 || x >= width() || y >= height()) return;
      pinned = pinned ? null : [x, y];
      explain(x + world.area[0], y + world.area[1], true);
    });
    document.body.dataset.page = 'ready';
    if (served) follow();
  }

  // A new run's description: the legend and the counts anew, the boxes
  // ticked as the address says, and the blocks it changed drawn again.
  async function refresh() {
    for (const id of ['kinds', 'shading', 'terrains']) document.getElementById(id).replaceChildren();
    visible.length = 0;
    shadingOn.length = 0;
    await takeWorld();
    buildLegend();
    showKindsInAddress();
    cellsLayer.redraw();
    if (pointed) {
      const [x, y] = pointed.split(',').map(Number);
      pointed = '';
      describe(x, y);
    }
    if (pinned) explain(pinned[0] + world.area[0], pinned[1] + world.area[1], true);
    document.body.dataset.version = version;
  }

  // Asks the server, a few times a second, which run it has: a newer one
  // drops the blocks it changed and reloads the world's description; the
  // last run's fault, if it failed, shows over the map (the page stays as
  // the last good run left it).
  let reloading = false;
  function follow() {
    fetch('strewgen/state?since=' + version, { cache: 'no-store' })
      .then((response) => response.json())
      .then((state) => {
        const fault = document.getElementById('fault');
        fault.textContent = state.fault;
        fault.hidden = state.fault === '';
        document.body.dataset.running = state.running;
        if (state.version !== version && !reloading) {
          for (const path of state.changed) {
            const block = /^data\/(\d+)\/(\d+)-(\d+)\.js$/.exec(path);
            if (block) blocks.delete(block[1] + '/' + block[2] + '/' + block[3]);
          }
          // The description ends by telling its version; one that cannot
          // be read is asked for again.
          reloading = true;
          const script = document.createElement('script');
          script.src = 'data/world.js?v=' + state.version;
          script.onload = script.onerror = () => {
            script.remove();
            reloading = false;
          };
          document.head.appendChild(script);
        }
        // More often while a run is under way, whose page comes soon.
        setTimeout(follow, state.running ? 50 : 200);
      }, () => setTimeout(follow, 1000));
  }

  window.strewgenWorld = function (description) {
    world = description;
    (map ? refresh() : start()).catch((error) => console.error(error.message));
  };
  // The server's word of the run a description it sends comes from.
  window.strewgenVersion = function (number) { version = number; };
})();
