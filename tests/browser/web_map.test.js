// The web maps vantorel-map wrote for a capture of the simulated game, in
// Debian's chromium. One, with lossless tiles, is read back pixel by pixel:
// the coordinates it shows under the cursor must be where the ground under
// the cursor says it is. The other, with the default tiles and a markers
// file, is used as a map maker would: links, going to a point, the grid,
// markers, pins, measuring, the wheel, the keyboard, a phone, and served by
// a web server of another user over plain http.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const webMap = process.env.VANTOREL_WEB_MAP;
const lossless = process.env.VANTOREL_WEB_MAP_LOSSLESS;
const twoCaptures = process.env.VANTOREL_WEB_MAP_TWO;
const output = process.env.VANTOREL_BROWSER_OUTPUT || path.join(os.tmpdir(), 'vantorel-browser-output');
const browserPath = process.env.VANTOREL_CHROMIUM || '/usr/bin/chromium';
const mapTool = process.env.VANTOREL_MAP_TOOL;
// A name on the local network: plain http to it is not a secure context.
const kLanName = 'vantorel.test';

// The simulated ground (sim/game/ground_truth.h): within a block of 64 units
// red rises with x and green with z; blue names the block.
const kBlock = 64;
const kColourStep = kBlock / 255;

function wrapBlock(block) {
  const index = Math.trunc(block) % 16;
  return index < 0 ? index + 16 : index;
}

// Where a ground colour lies, taking the block nearest `expected`.
function decodeGround(rgb, expectedX, expectedZ) {
  const axis = (value, expected) => {
    const inside = (value / 255) * kBlock;
    let start = Math.floor(expected / kBlock) * kBlock;
    if (start + inside - expected > kBlock / 2) start -= kBlock;
    if (expected - (start + inside) > kBlock / 2) start += kBlock;
    return { value: start + inside, start };
  };
  const x = axis(rgb[0], expectedX);
  const z = axis(rgb[1], expectedZ);
  const name = wrapBlock(Math.floor(x.start / kBlock + 0.5)) * 16 + wrapBlock(Math.floor(z.start / kBlock + 0.5));
  return { x: x.value, z: z.value, blockMatches: rgb[2] === name };
}

function readCursor(text) {
  const match = /x: (-?[\d.]+), z: (-?[\d.]+)/.exec(text);
  assert.ok(match, `no coordinates in "${text}"`);
  return { x: Number(match[1]), z: Number(match[2]) };
}

function readManifest(folder) {
  const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'map.json'), 'utf8'));
  const levels = manifest.pyramids[0].maps.map((name) => manifest.maps.find((m) => m.name === name));
  return { manifest, levels };
}

function apply(m, a, b) {
  return [m[0] * a + m[1] * b + m[2], m[3] * a + m[4] * b + m[5]];
}

function parseHash(hash) {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  return { map: params.get('map'), x: Number(params.get('x')), z: Number(params.get('z')),
    zoom: Number(params.get('zoom')) };
}

// PNGs decoded by the page's own canvas (no PNG library needed), then
// `body` run in the page with `read(name, x, y)` giving a pixel's RGB,
// `decoded` the images and `arg`.
async function withImages(page, images, body, arg) {
  return page.evaluate(async ({ images, source, arg }) => {
    const decoded = {};
    for (const [name, data] of Object.entries(images)) {
      const image = new Image();
      image.src = 'data:image/png;base64,' + data;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      decoded[name] = { width: image.width, height: image.height,
        pixels: context.getImageData(0, 0, image.width, image.height).data };
    }
    const read = (name, x, y) => {
      const d = decoded[name];
      const i = (y * d.width + x) * 4;
      return [d.pixels[i], d.pixels[i + 1], d.pixels[i + 2]];
    };
    // eslint-disable-next-line no-new-func
    return new Function('read', 'decoded', 'arg', source)(read, decoded, arg);
  }, { images: Object.fromEntries(Object.entries(images).map(([k, v]) => [k, v.toString('base64')])), source: body, arg });
}

// The colours of pixels of a screenshot.
async function pixelsOf(page, png, points) {
  return withImages(page, { png }, 'return arg.map(([x, y]) => read("png", x, y));', points);
}

async function pixelOf(page, png, x, y) {
  return (await pixelsOf(page, png, [[x, y]]))[0];
}

// The current zoom's tiles all loaded and faded in fully, and no zoom
// animation running: a screenshot taken earlier blends tiles or levels.
// (Leaflet may keep the previous zoom's tiles underneath for a while.)
async function tilesSettled(page) {
  await page.waitForFunction(() => {
    // Past the last level the last level's tiles are enlarged.
    const view = window.vantorelView;
    const zoom = Math.max(view.pyramid.minZoom, Math.min(Math.round(view.map.getZoom()), view.pyramid.maxZoom));
    const tiles = Array.from(document.querySelectorAll('img.leaflet-tile'))
      .filter((t) => new RegExp(`/tiles/\\d+/${zoom}/`).test(t.src));
    return tiles.length > 0 &&
      tiles.every((t) => t.complete && t.classList.contains('leaflet-tile-loaded') &&
        (t.style.opacity === '' || t.style.opacity === '1')) &&
      !document.querySelector('.leaflet-zoom-anim');
  }, null, { timeout: 60000 });
}

// The file of the tile shown at a screen point: of the tiles there, the one
// in the level Leaflet stacks on top.
async function tileShownAt(page, x, y) {
  return page.evaluate(({ x, y }) => {
    let best = null;
    for (const tile of document.querySelectorAll('img.leaflet-tile-loaded')) {
      const box = tile.getBoundingClientRect();
      if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) continue;
      const level = Number(tile.parentElement.style.zIndex || 0);
      if (!best || level > best.level) best = { level, src: tile.src };
    }
    return best ? best.src : null;
  }, { x, y });
}

// Where the first level's image lies on screen and how many CSS px one of
// its pixels takes.
async function imagePlacement(page) {
  return page.evaluate(() => {
    const map = window.vantorelView.map;
    const origin = map.latLngToContainerPoint([0, 0]);
    return { left: origin.x, top: origin.y, scale: Math.pow(2, map.getZoom()), zoom: map.getZoom() };
  });
}

// The world point at a continuous screen position, from the manifest alone.
function worldAtScreen(levels, placement, sx, sy) {
  return apply(levels[0].pixelToWorld, (sx - placement.left) / placement.scale, (sy - placement.top) / placement.scale);
}

// No pan or zoom animation running. Leaflet starts an animated zoom on the
// next animation frame, so two frames pass before looking.
async function viewSettled(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.waitForFunction(() => {
    const map = window.vantorelView && window.vantorelView.map;
    return map && !map._animatingZoom && !document.querySelector('.leaflet-zoom-anim') &&
      !(map._panAnim && map._panAnim._inProgress);
  });
}

let browser;
const launchArgs = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-proxy-server',
  `--host-resolver-rules=MAP ${kLanName} 127.0.0.1`];

test.before(async () => {
  assert.ok(webMap && lossless && twoCaptures,
    'VANTOREL_WEB_MAP, VANTOREL_WEB_MAP_LOSSLESS and VANTOREL_WEB_MAP_TWO must name folders vantorel-map built');
  for (const folder of [webMap, lossless, twoCaptures]) {
    assert.ok(fs.existsSync(path.join(folder, 'index.html')), `${folder}/index.html is missing`);
  }
  fs.rmSync(output, { recursive: true, force: true });
  fs.mkdirSync(output, { recursive: true });
  console.log(`screenshots go to ${output}`);
  browser = await chromium.launch({ executablePath: browserPath, headless: true, args: launchArgs });
});

test.after(async () => {
  if (browser) await browser.close();
});

// A page of its own context; every request and page error recorded.
async function open(url, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1, ...options });
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  await page.waitForFunction(() => window.vantorelView && window.vantorelView.map);
  return { context, page, requests, errors };
}

// Runs `body` on a page of its own; the page must raise no error.
async function onPage(url, options, body) {
  if (typeof options === 'function') [options, body] = [{}, options];
  const opened = await open(url, options);
  try {
    await body(opened);
    assert.deepStrictEqual(opened.errors, []);
  } finally {
    await opened.context.close();
  }
}

// Whether the view is the whole image, as on load and after "home".
async function showsWholeMap(page) {
  await viewSettled(page);
  return page.evaluate(() => {
    const view = window.vantorelView;
    return view.map.getBounds().contains(view.imageBounds) &&
      view.map.getBoundsZoom(view.imageBounds) === view.map.getZoom();
  });
}

function fileUrl(folder, hash = '') {
  return 'file://' + path.join(folder, 'index.html') + hash;
}

test('the web map shows where the ground under the cursor lies', async () => {
  const { levels } = readManifest(lossless);
  assert.ok(levels.length >= 2, 'the capture needs two levels of detail');
  const { context, page, requests, errors } = await open(fileUrl(lossless));
  try {
    // The first level at its own resolution: zoom 0.
    await page.evaluate(() => {
      const first = window.vantorelView.levels[0];
      window.vantorelView.map.setView([-first.height / 2, first.width / 2], 0, { animate: false });
    });
    await tilesSettled(page);
    const firstPixel = levels[0].cellSize / levels[0].tileSide;
    const tolerance0 = Math.max(firstPixel, kColourStep);
    // Five places on the map's image, clear of the zoom buttons (top left),
    // the scale bar (bottom left) and the panel (top right).
    const area = await page.evaluate(() => {
      const view = window.vantorelView;
      const first = view.levels[0];
      const topLeft = view.map.latLngToContainerPoint([0, 0]);
      const bottomRight = view.map.latLngToContainerPoint([-first.height, first.width]);
      const panel = document.getElementById('panel').getBoundingClientRect();
      return {
        left: Math.max(topLeft.x, 60), right: Math.min(bottomRight.x, panel.left - 10),
        top: Math.max(topLeft.y, 10), bottom: Math.min(bottomRight.y, window.innerHeight - 50),
      };
    });
    assert.ok(area.right - area.left > 20 && area.bottom - area.top > 20, `no room on the map: ${JSON.stringify(area)}`);
    const places = [[0.2, 0.3], [0.5, 0.5], [0.8, 0.75], [0.35, 0.8], [0.75, 0.2]].map(([fx, fy]) =>
      [Math.floor(area.left + fx * (area.right - area.left)), Math.floor(area.top + fy * (area.bottom - area.top))]);
    for (const [i, [x, y]] of places.entries()) {
      await page.mouse.move(x, y);
      const shown = readCursor(await page.textContent('#cursor'));
      const shot = await page.screenshot({ path: path.join(output, `cursor-${i + 1}.png`) });
      const rgb = await pixelOf(page, shot, x, y);
      const ground = decodeGround(rgb, shown.x, shown.z);
      const detail = `at screen ${x},${y}: shown ${shown.x}, ${shown.z}; ground ${ground.x.toFixed(3)}, ` +
        `${ground.z.toFixed(3)} (rgb ${rgb.slice(0, 3)})`;
      console.log(`zoom 0 ${detail}`);
      assert.ok(ground.blockMatches, `wrong block ${detail}`);
      // The shown value is rounded to 0.01.
      assert.ok(Math.abs(ground.x - shown.x) <= tolerance0 + 0.005, `x off ${detail}`);
      assert.ok(Math.abs(ground.z - shown.z) <= tolerance0 + 0.005, `z off ${detail}`);
      const cell = await page.textContent('#cell');
      assert.match(cell, /row \d+, column \d+ \(grid_\d+_\d+\)/, cell);
    }
    const scale = await page.textContent('#scale');
    assert.match(scale, /\d+ world units/, scale);

    // Past the first level: the zoom-in button shows the second level's own
    // tiles, not the first level's enlarged.
    await page.click('.leaflet-control-zoom-in');
    await page.waitForFunction(() => window.vantorelView.map.getZoom() === 1);
    await tilesSettled(page);
    for (const [x, y] of places) {
      const shownTile = await tileShownAt(page, x, y);
      assert.match(shownTile || '', /\/tiles\/0\/1\/\d+\/\d+\.png$/, `tile shown at ${x},${y}: ${shownTile}`);
    }
    assert.match(await page.textContent('#level'), new RegExp(`tiles of ${levels[1].name}`));
    const secondPixel = levels[1].cellSize / levels[1].tileSide;
    const tolerance1 = Math.max(secondPixel, kColourStep);
    const [zx, zy] = places[1];
    await page.mouse.move(zx, zy);
    const shown = readCursor(await page.textContent('#cursor'));
    const shot = await page.screenshot({ path: path.join(output, 'zoom-1.png') });
    const ground = decodeGround(await pixelOf(page, shot, zx, zy), shown.x, shown.z);
    console.log(`zoom 1 at screen ${zx},${zy}: shown ${shown.x}, ${shown.z}; ground ${ground.x.toFixed(3)}, ` +
      `${ground.z.toFixed(3)}`);
    assert.ok(ground.blockMatches);
    assert.ok(Math.abs(ground.x - shown.x) <= tolerance1 + 0.005, `x off at zoom 1`);
    assert.ok(Math.abs(ground.z - shown.z) <= tolerance1 + 0.005, `z off at zoom 1`);

    // A click copies the point and says so, once the time for a second
    // click has passed.
    await page.mouse.click(zx, zy);
    await page.waitForFunction(() => /copied/.test(document.getElementById('copied').textContent));
    const copied = await page.textContent('#copied');
    console.log(copied);
    assert.strictEqual(copied, `copied: ${shown.x.toFixed(2)}, ${shown.z.toFixed(2)}`);
    assert.deepStrictEqual(errors, []);
  } finally {
    await context.close();
  }
  // Everything came from the file system.
  const remote = requests.filter((url) => !url.startsWith('file://') && !url.startsWith('data:'));
  assert.deepStrictEqual(remote, []);
});

test('the page names the level, its captures and their images', async () => {
  const { manifest, levels } = readManifest(webMap);
  await onPage(fileUrl(webMap), async ({ page }) => {
    await tilesSettled(page);
    const title = `Vantorel - ${manifest.level}`;
    assert.strictEqual(await page.title(), title);
    assert.strictEqual(await page.textContent('h1'), title);
    const option = await page.textContent('#pyramid option');
    assert.ok(option.includes(`${levels[0].cells} x ${levels[0].cells} cells of ${levels[0].cellSize} units`), option);
    assert.ok(option.includes(levels[0].captured.slice(0, 10)), option);
    const links = await page.$$eval('#downloads a', (as) => as.map((a) => a.getAttribute('href')));
    assert.deepStrictEqual(links, levels.map((m) => m.image));
    // From file:// "download" is ignored and the image would replace the
    // map: the links open a new tab and say so.
    const targets = await page.$$eval('#downloads a', (as) => as.map((a) => [a.target, a.title]));
    for (const [target, title] of targets) {
      assert.strictEqual(target, '_blank');
      assert.match(title, /new tab/);
    }
    // The tiles are the manifest's format.
    const tile = await page.$eval('img.leaflet-tile', (t) => t.src);
    assert.ok(tile.endsWith(manifest.tileExtension), tile);
    await page.screenshot({ path: path.join(output, 'desktop.png') });
  });
});

test('the selector names each capture and keeps the world point in view when switching', async () => {
  const { manifest } = readManifest(twoCaptures);
  assert.strictEqual(manifest.pyramids.length, 2);
  const first = manifest.maps.find((m) => m.name === manifest.pyramids[0].maps[0]);
  const other = manifest.maps.find((m) => m.name === manifest.pyramids[1].maps[0]);
  const x = first.bounds.minX + (first.bounds.maxX - first.bounds.minX) * 0.3;
  const z = first.bounds.minZ + (first.bounds.maxZ - first.bounds.minZ) * 0.6;
  await onPage(fileUrl(twoCaptures, `#map=${first.name}&x=${x.toFixed(2)}&z=${z.toFixed(2)}&zoom=0`),
    async ({ page }) => {
      await viewSettled(page);
      const options = await page.$$eval('#pyramid option', (all) => all.map((o) => o.textContent));
      assert.strictEqual(options.length, 2);
      for (const [i, text] of options.entries()) {
        const m = manifest.maps.find((map) => map.name === manifest.pyramids[i].maps[0]);
        assert.ok(text.startsWith(`${manifest.level}: ${m.cells} x ${m.cells} cells of ${m.cellSize} units`), text);
        assert.ok(text.includes(m.captured.slice(0, 16).replace('T', ' ')), text);
      }
      await page.selectOption('#pyramid', '1');
      await page.waitForFunction((name) => location.hash.startsWith(`#map=${name}&`), other.name);
      await viewSettled(page);
      const now = await page.evaluate(() => {
        const view = window.vantorelView;
        return { centre: view.worldAt(view.map.getCenter()), zoom: view.map.getZoom(), first: view.levels[0].name };
      });
      assert.strictEqual(now.first, other.name);
      assert.strictEqual(now.zoom, 0, 'the same scale on a capture of the same pixels per unit');
      assert.ok(Math.abs(now.centre[0] - x) <= 0.01 && Math.abs(now.centre[1] - z) <= 0.01,
        `switched to ${now.centre}, was at ${x}, ${z}`);
    });
});

test('the readout is the world point at the centre of the CSS pixel under the cursor', async () => {
  const { levels } = readManifest(webMap);
  await onPage(fileUrl(webMap), async ({ page }) => {
    for (const zoom of [0, 1]) {
      await page.evaluate((zoom) => {
        const first = window.vantorelView.levels[0];
        window.vantorelView.map.setView([-first.height / 2, first.width / 2], zoom, { animate: false });
      }, zoom);
      await viewSettled(page);
      const placement = await imagePlacement(page);
      for (const [x, y] of [[400, 300], [641, 457], [900, 620]]) {
        await page.mouse.move(x, y);
        const shown = readCursor(await page.textContent('#cursor'));
        const [wx, wz] = worldAtScreen(levels, placement, x + 0.5, y + 0.5);
        const detail = `zoom ${zoom} at ${x},${y}: shown ${shown.x}, ${shown.z}; expected ${wx}, ${wz}`;
        assert.ok(Math.abs(shown.x - wx) <= 0.01 && Math.abs(shown.z - wz) <= 0.01, detail);
      }
    }
  });
});

test('the view lives in the address: restored on load, kept as it moves, and after a reload', async () => {
  const { levels } = readManifest(webMap);
  const b = levels[0].bounds;
  const x = Number((b.minX + (b.maxX - b.minX) * 0.4).toFixed(2));
  const z = Number((b.minZ + (b.maxZ - b.minZ) * 0.6).toFixed(2));
  await onPage(fileUrl(webMap, `#map=${levels[0].name}&x=${x}&z=${z}&zoom=1`), async ({ page }) => {
    await viewSettled(page);
    assert.strictEqual(await page.evaluate(() => window.vantorelView.map.getZoom()), 1);
    // The screen's centre shows the linked point, within a screen pixel.
    const placement = await imagePlacement(page);
    const size = page.viewportSize();
    await page.mouse.move(size.width / 2, size.height / 2);
    const shown = readCursor(await page.textContent('#cursor'));
    const pixel = 1 / Math.abs(levels[0].worldToPixel[0]) / placement.scale;
    assert.ok(Math.abs(shown.x - x) <= pixel && Math.abs(shown.z - z) <= pixel,
      `linked ${x}, ${z}; centre shows ${shown.x}, ${shown.z}`);

    // A drag moves the view; the address follows.
    const before = await page.evaluate(() => location.hash);
    await page.mouse.move(600, 400);
    await page.mouse.down();
    await page.mouse.move(500, 350, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction((before) => location.hash !== before, before);
    await viewSettled(page);
    const moved = parseHash(await page.evaluate(() => location.hash));
    assert.strictEqual(moved.map, levels[0].name);
    const expected = await page.evaluate(() => {
      const view = window.vantorelView;
      return view.worldAt(view.map.getCenter());
    });
    assert.ok(Math.abs(moved.x - expected[0]) <= 0.006 && Math.abs(moved.z - expected[1]) <= 0.006,
      `hash ${JSON.stringify(moved)} against the centre ${expected}`);
    assert.ok(Math.abs(moved.x - x) > 1, 'the drag moved the view');

    // A reload comes back to the same view.
    await page.reload();
    await page.waitForFunction(() => window.vantorelView && window.vantorelView.map);
    await viewSettled(page);
    const again = await page.evaluate(() => {
      const view = window.vantorelView;
      return { centre: view.worldAt(view.map.getCenter()), zoom: view.map.getZoom() };
    });
    assert.strictEqual(again.zoom, moved.zoom);
    assert.ok(Math.abs(again.centre[0] - moved.x) <= 0.01 && Math.abs(again.centre[1] - moved.z) <= 0.01,
      `after the reload ${again.centre}, linked ${moved.x}, ${moved.z}`);

    // A link pasted into the address of the open page.
    const pasted = `#map=${levels[0].name}&x=${b.minX + 10}&z=${b.minZ + 10}&zoom=0`;
    await page.evaluate((hash) => { location.hash = hash; }, pasted);
    await page.waitForFunction(() => window.vantorelView.map.getZoom() === 0);
  });

  // An unknown or malformed hash: the whole map, quietly.
  for (const hash of ['#map=nowhere&x=1&z=2&zoom=0', '#map=map1&x=abc&z=2&zoom=0', '#x=1', '#%%%', '#map=map1&x=1&z=2']) {
    await onPage(fileUrl(webMap, hash), async ({ page }) => {
      assert.ok(await showsWholeMap(page), `${hash}: not the whole map`);
    });
  }
});

test('go to a point, come home, and the map cannot be dragged away', async () => {
  const { levels } = readManifest(webMap);
  const b = levels[0].bounds;
  await onPage(fileUrl(webMap), async ({ page }) => {
    await viewSettled(page);
    const centre = async () => {
      await viewSettled(page);
      return page.evaluate(() => window.vantorelView.worldAt(window.vantorelView.map.getCenter()));
    };
    const x = b.minX + (b.maxX - b.minX) * 0.3;
    const z = b.minZ + (b.maxZ - b.minZ) * 0.7;
    // The forms people type, and what a click copies.
    for (const text of [`${x.toFixed(0)}, ${z.toFixed(0)}`, `${x.toFixed(0)} ${z.toFixed(0)}`,
      `${x.toFixed(2)}, ${z.toFixed(2)}`]) {
      await page.fill('#goto-point', text);
      await page.press('#goto-point', 'Enter');
      const [cx, cz] = await centre();
      const want = text.split(/[ ,]+/).map(Number);
      assert.ok(Math.abs(cx - want[0]) <= 0.01 && Math.abs(cz - want[1]) <= 0.01, `${text}: centre ${cx}, ${cz}`);
      // The readout follows the centre it went to.
      const shown = readCursor(await page.textContent('#cursor'));
      assert.ok(Math.abs(shown.x - want[0]) <= 0.01 && Math.abs(shown.z - want[1]) <= 0.01, `${text}: readout`);
    }
    await page.fill('#goto-point', 'north gate');
    await page.press('#goto-point', 'Enter');
    assert.match(await page.textContent('#copied'), /not a point/);

    // Four long drags towards the bottom right: the image's edge stops at
    // the middle of the screen.
    await page.click('.leaflet-control-zoom-in');
    await viewSettled(page);
    const dragFourTimes = async (from, to) => {
      for (let i = 0; i < 4; ++i) {
        await page.mouse.move(...from);
        await page.mouse.down();
        await page.mouse.move(...to, { steps: 8 });
        await page.mouse.up();
        await viewSettled(page);
      }
    };
    await dragFourTimes([200, 150], [1100, 750]);
    const placement = await imagePlacement(page);
    const size = page.viewportSize();
    assert.ok(placement.left <= size.width / 2 + 1 && placement.top <= size.height / 2 + 1,
      `the image's corner went to ${placement.left}, ${placement.top}`);
    // The other way, under the panel: the far corner stops at the middle
    // too, left of the panel, so some of the image stays in the free part.
    await dragFourTimes([900, 700], [100, 100]);
    const far = await page.evaluate(() => {
      const view = window.vantorelView;
      const corner = view.map.latLngToContainerPoint(view.imageBounds.getSouthEast());
      return { right: corner.x, bottom: corner.y, panelLeft: document.getElementById('panel').getBoundingClientRect().left };
    });
    assert.ok(far.right >= size.width / 2 - 1 && far.bottom >= size.height / 2 - 1 && far.right < far.panelLeft,
      `the image's far corner went to ${far.right}, ${far.bottom} (the panel from ${far.panelLeft})`);

    // Home fits the whole image again.
    await page.click('.home-button');
    assert.ok(await showsWholeMap(page), 'home shows the whole map');
  });
});

test('the grid names each cell where it is', async () => {
  const { levels } = readManifest(webMap);
  await onPage(fileUrl(webMap), async ({ page }) => {
    await page.check('#grid-switch');
    // The second level at twice its own pixels: cells wide enough for labels.
    const fine = levels[1];
    await page.evaluate(({ x, z }) => {
      const view = window.vantorelView;
      view.map.setView(view.toLatLng(x, z), 2, { animate: false });
    }, { x: fine.firstCell.x + 1 * fine.cellSize, z: fine.firstCell.z + 2 * fine.cellSize });
    await viewSettled(page);
    await tilesSettled(page);
    const label = page.locator('.grid-label span', { hasText: /^grid_2_1$/ });
    const box = await label.boundingBox();
    assert.ok(box, 'no label grid_2_1 in view');
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    await page.mouse.move(cx, cy);
    assert.match(await page.textContent('#cell'), new RegExp(`cell of ${fine.name}: row 2, column 1 `));
    const placement = await imagePlacement(page);
    const [wx, wz] = worldAtScreen(levels, placement, cx, cy);
    assert.ok(Math.abs(wx - (fine.firstCell.x + fine.cellSize)) < fine.cellSize / 4 &&
      Math.abs(wz - (fine.firstCell.z + 2 * fine.cellSize)) < fine.cellSize / 4, `label at ${wx}, ${wz}`);
    assert.ok(await page.locator('.capture-outline').count() === 1, 'the outline of the capture');
    await page.screenshot({ path: path.join(output, 'grid.png') });
    // The whole map shows the first level's grid.
    await page.click('.home-button');
    await viewSettled(page);
    assert.strictEqual(await page.locator('.grid-label').count(), levels[0].cells * levels[0].cells);
    // Zoomed out to where a cell is narrower than its label: no labels.
    await page.evaluate(() => window.vantorelView.map.setZoom(window.vantorelView.pyramid.minZoom, { animate: false }));
    await viewSettled(page);
    const cellPx = await page.evaluate(() => {
      const view = window.vantorelView;
      const first = view.levels[0];
      return first.tileSide * Math.pow(2, view.map.getZoom());
    });
    assert.ok(cellPx < 96, `cells of ${cellPx} px at the smallest zoom`);
    assert.strictEqual(await page.locator('.grid-label').count(), 0);
    assert.strictEqual(await page.locator('.capture-outline').count(), 1);
    await page.uncheck('#grid-switch');
    assert.strictEqual(await page.locator('.capture-outline').count(), 0);
  });
});

test('markers show their labels as text; a dropped pin is kept and exported', async () => {
  const { manifest, levels } = readManifest(webMap);
  await onPage(fileUrl(webMap), async ({ page }) => {
    await viewSettled(page);
    const labels = await page.$$eval('.marker-label', (all) => all.map((l) => l.textContent));
    assert.deepStrictEqual(labels.sort(), manifest.markers.map((m) => m.label).sort());
    assert.ok(labels.some((l) => l.startsWith('<img')), 'the markup label is shown as text');
    assert.strictEqual(await page.locator('img:not(.leaflet-tile)').count(), 0, 'an img element was made');
    assert.strictEqual(await page.evaluate(() => window.__hacked), undefined);

    await page.click('#pin-tool');
    const placement = await imagePlacement(page);
    await page.mouse.click(500, 420);
    await page.waitForFunction(() => document.getElementById('pin-count').textContent === '1 pin');
    const [px, pz] = worldAtScreen(levels, placement, 500.5, 420.5);
    const download = page.waitForEvent('download');
    await page.click('#export-pins');
    const file = await (await download).path();
    const pins = JSON.parse(fs.readFileSync(file, 'utf8'));
    assert.strictEqual(pins.length, 1);
    assert.strictEqual(pins[0].label, 'pin 1');
    assert.ok(Math.abs(pins[0].x - px) <= 0.006 && Math.abs(pins[0].z - pz) <= 0.006, JSON.stringify(pins));
    // A pin drops nothing into the clipboard.
    assert.strictEqual(await page.evaluate(() => window.vantorelView.copies), 0);
    await page.reload();
    await page.waitForFunction(() => document.getElementById('pin-count').textContent === '1 pin');
    await page.click('#clear-pins');
    assert.strictEqual(await page.textContent('#pin-count'), 'no pins');
  });
});

test('the measure tool adds up a path in world units and copies nothing', async () => {
  const { levels } = readManifest(webMap);
  await onPage(fileUrl(webMap), async ({ page }) => {
    await viewSettled(page);
    await page.click('#measure-tool');
    const placement = await imagePlacement(page);
    const points = [[300, 300], [700, 300], [700, 600]];
    for (const [i, [x, y]] of points.entries()) {
      await page.mouse.click(x, y);
      await page.waitForFunction((n) => document.getElementById('measure').textContent.startsWith(`path of ${n} `),
        i + 1);
    }
    const world = points.map(([x, y]) => worldAtScreen(levels, placement, x + 0.5, y + 0.5));
    let length = 0;
    for (let i = 1; i < world.length; ++i) length += Math.hypot(world[i][0] - world[i - 1][0], world[i][1] - world[i - 1][1]);
    const text = await page.textContent('#measure');
    const shown = Number(/: ([\d.]+) world units/.exec(text)[1]);
    assert.ok(Math.abs(shown - length) <= 0.01, `${text}, expected ${length}`);
    assert.strictEqual(await page.evaluate(() => window.vantorelView.copies), 0);
    await page.click('#measure-tool');
    assert.strictEqual(await page.locator('#measure').isHidden(), true);
  });
});

test('one wheel step is one zoom level; a double-click zooms and copies nothing', async () => {
  await onPage(fileUrl(webMap), async ({ page }) => {
    await viewSettled(page);
    for (const step of [100, 120]) {
      const before = await page.evaluate(() => window.vantorelView.map.getZoom());
      await page.mouse.move(640, 400);
      await page.evaluate(() => {
        window.vantorelView.zoomEnds = 0;
        window.vantorelView.map.once('zoomend', () => { window.vantorelView.zoomEnds += 1; });
      });
      await page.mouse.wheel(0, -step);
      await page.waitForFunction(() => window.vantorelView.zoomEnds === 1);
      await viewSettled(page);
      assert.strictEqual(await page.evaluate(() => window.vantorelView.map.getZoom()), before + 1, `${step} px`);
    }
    await page.click('.home-button');
    await viewSettled(page);
    const before = await page.evaluate(() => window.vantorelView.map.getZoom());
    await page.mouse.dblclick(500, 400);
    await page.waitForFunction((z) => window.vantorelView.map.getZoom() === z + 1, before);
    // A single click after it copies its own point; had the double-click
    // copied, its copy would have come first.
    await viewSettled(page);
    await page.mouse.click(700, 500);
    await page.waitForFunction(() => /copied/.test(document.getElementById('copied').textContent));
    assert.strictEqual(await page.evaluate(() => window.vantorelView.copies), 1);
  });
});

test('with the keyboard alone the readout follows the centre', async () => {
  await onPage(fileUrl(webMap), async ({ page }) => {
    await viewSettled(page);
    const firstZoom = await page.evaluate(() => window.vantorelView.map.getZoom());
    await page.keyboard.press('Tab');
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'map');
    for (const key of ['ArrowRight', 'ArrowRight', 'ArrowDown', '+']) {
      await page.keyboard.press(key);
      await viewSettled(page);
      const expected = await page.evaluate(() => window.vantorelView.worldAt(window.vantorelView.map.getCenter()));
      const shown = readCursor(await page.textContent('#cursor'));
      assert.ok(Math.abs(shown.x - expected[0]) <= 0.006 && Math.abs(shown.z - expected[1]) <= 0.006,
        `${key}: ${shown.x}, ${shown.z} against the centre ${expected}`);
    }
    assert.strictEqual(await page.evaluate(() => window.vantorelView.map.getZoom()), firstZoom + 1, '"+" zoomed in');
  });
});

test('on a phone: laid out for its width, big enough to touch and read', async () => {
  const { levels } = readManifest(webMap);
  await onPage(fileUrl(webMap), {
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  }, async ({ page }) => {
    await tilesSettled(page);
    assert.strictEqual(await page.evaluate(() => window.innerWidth), 390, 'laid out at the phone\'s width');
    assert.strictEqual(await page.locator('#overview .overview-map').isHidden(), true, 'the overview starts folded');
    const small = await page.evaluate(() => {
      const found = [];
      const controls = document.querySelectorAll('#panel button, #panel select:not([hidden]), #panel input, ' +
        '#panel a, .leaflet-bar a');
      for (const control of controls) {
        const box = control.getBoundingClientRect();
        if (box.width === 0) continue;
        if (box.width < 40 || box.height < 40) found.push(`${control.id || control.className || control.textContent}: ` +
          `${box.width} x ${box.height}`);
      }
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.textContent.trim() || !node.parentElement.getClientRects().length) continue;
        const size = parseFloat(getComputedStyle(node.parentElement).fontSize);
        if (size < 14) found.push(`"${node.textContent.trim()}" at ${size}px`);
      }
      return found;
    });
    assert.deepStrictEqual(small, []);
    // A tap on "+" zooms in and reads the centre, not the point under it.
    const firstZoom = await page.evaluate(() => window.vantorelView.map.getZoom());
    await page.tap('.leaflet-control-zoom-in');
    await page.waitForFunction((z) => window.vantorelView.map.getZoom() === z + 1, firstZoom);
    await viewSettled(page);
    const expected = await page.evaluate(() => window.vantorelView.worldAt(window.vantorelView.map.getCenter()));
    const shown = readCursor(await page.textContent('#cursor'));
    assert.ok(Math.abs(shown.x - expected[0]) <= 0.006 && Math.abs(shown.z - expected[1]) <= 0.006,
      `after the tap ${shown.x}, ${shown.z}; centre ${expected}`);
    await tilesSettled(page);
    await page.screenshot({ path: path.join(output, 'phone.png') });

    // At a fractional zoom tile edges fall between device pixels; no line of
    // the page's background may show between them. The control, with
    // Leaflet's blending of tile edges turned off, shows that one would be
    // seen.
    const depth = await seamDepthAtFractionalZoom(page, 3);
    const control = await seamDepthAtFractionalZoom(page, 3, 'img.leaflet-tile { mix-blend-mode: normal !important; }');
    console.log(`seam between tiles at zoom 0.73 on a phone: ${depth.toFixed(1)} levels darker; ` +
      `without blended edges ${control.toFixed(1)}`);
    assert.ok(depth < 6, `a line shows between tiles: ${depth.toFixed(1)} levels darker than beside it`);
    assert.ok(control > 10, `the control shows no line either (${control.toFixed(1)}): the check sees nothing`);
  });
});

// How much darker (summed over R, G, B, averaged along the edge) the
// device pixels at a vertical tile edge are than the pixels 4 device px to
// either side, at zoom 0.73, on the part of the map the panel leaves free.
async function seamDepthAtFractionalZoom(page, ratio, style) {
  if (style) await page.addStyleTag({ content: style });
  await page.evaluate(() => {
    const view = window.vantorelView;
    view.map.options.zoomSnap = 0;
    view.map.setView(view.imageBounds.getCenter(), 0.73, { animate: false });
  });
  await viewSettled(page);
  await tilesSettled(page);
  const edge = await page.evaluate(() => {
    const panel = document.getElementById('panel').getBoundingClientRect();
    const free = document.getElementById('map').getBoundingClientRect();
    // A panel floating over the map's top is skipped; one below it is not over it.
    const freeTop = panel.top < free.top + free.height / 2 ? Math.max(free.top, panel.bottom) : free.top;
    const freeBottom = Math.min(free.bottom, panel.top > free.top + free.height / 2 ? panel.top : free.bottom);
    const boxes = Array.from(document.querySelectorAll('img.leaflet-tile-loaded'), (t) => t.getBoundingClientRect());
    for (const box of boxes) {
      const top = Math.max(box.top, freeTop) + 10;
      const bottom = Math.min(box.bottom, freeBottom) - 10;
      // An edge between two tiles, not the image's own.
      const neighbour = boxes.some((b) => Math.abs(b.left - box.right) < 0.01 && Math.abs(b.top - box.top) < 0.01);
      if (neighbour && box.right > 20 && box.right < window.innerWidth - 20 && bottom - top > 60) {
        return { x: box.right, top, bottom };
      }
    }
    return null;
  });
  assert.ok(edge, 'no tile edge in view clear of the panel');
  const x = Math.round(edge.x * ratio);
  const rows = [];
  for (let y = Math.round(edge.top * ratio); y < Math.round(edge.bottom * ratio); y += 3) rows.push(y);
  const offsets = [-4, 4, -1, 0, 1];
  const pixels = await pixelsOf(page, await page.screenshot(),
    rows.flatMap((y) => offsets.map((dx) => [x + dx, y])));
  const sum = (p) => p[0] + p[1] + p[2];
  let total = 0;
  for (let i = 0; i < rows.length; ++i) {
    const [left, right, ...edgePixels] = pixels.slice(i * offsets.length, (i + 1) * offsets.length).map(sum);
    total += (left + right) / 2 - Math.min(...edgePixels);
  }
  return total / rows.length;
}

// Serves `folder` over http as the user nobody; resolves to its port.
function serveAsNobody(folder) {
  const server = childProcess.spawn('runuser', ['-u', 'nobody', '--', '/usr/bin/python3', '-u', '-m', 'http.server',
    '0', '--bind', '127.0.0.1', '--directory', folder], { stdio: ['ignore', 'pipe', 'pipe'] });
  const port = new Promise((resolve, reject) => {
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const match = / port (\d+)/.exec(text);
      if (match) resolve(Number(match[1]));
    });
    server.stderr.on('data', (chunk) => { text += chunk; });
    server.on('exit', (code) => reject(new Error(`the server ended (${code}): ${text}`)));
  });
  return { server, port };
}

test('served by another user over plain http from a LAN name, it loads and copying keeps the keys', async () => {
  // runuser needs root: this test runs the web server as the user nobody, so
  // it must run as root, and fails plainly when not.
  assert.strictEqual(process.getuid(), 0,
    'this test serves the map with "runuser -u nobody", which needs root: run it as root');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-served-'));
  // mkdtemp makes a folder only its owner may enter; the copy inside gets
  // its modes from the build (cp keeps them, less the umask 022).
  fs.chmodSync(scratch, 0o755);
  const copy = path.join(scratch, 'web-map');
  childProcess.execFileSync('sh', ['-c', 'umask 022 && cp -r "$0" "$1"', webMap, copy]);
  const { server, port } = serveAsNobody(copy);
  try {
    const url = `http://${kLanName}:${await port}/index.html`;
    const failed = [];
    const { context, page, errors } = await open(url);
    page.on('response', (response) => { if (response.status() >= 400) failed.push(`${response.status()} ${response.url()}`); });
    try {
      assert.strictEqual(await page.evaluate(() => window.isSecureContext), false, 'a LAN name over http');
      await tilesSettled(page);
      assert.deepStrictEqual(failed, []);
      await page.mouse.click(640, 420);
      await page.waitForFunction(() => /^(copied|could not copy): /.test(document.getElementById('copied').textContent));
      assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'map', 'the map kept the focus');
      const before = await page.evaluate(() => window.vantorelView.map.getCenter());
      await page.keyboard.press('ArrowRight');
      await page.waitForFunction((lng) => window.vantorelView.map.getCenter().lng !== lng, before.lng);
      assert.deepStrictEqual(errors, []);
      // Served, the page reads map.json; alike, it says nothing of map.js.
      assert.strictEqual(await page.evaluate(() => window.vantorelView.manifestFile), 'map.json');
      assert.strictEqual(await page.locator('#source-note').isHidden(), true);
    } finally {
      await context.close();
    }
    // An edited map.json is what a served page shows, and it says map.js differs.
    const manifestPath = path.join(copy, 'map.json');
    const edited = JSON.parse(fs.readFileSync(manifestPath, 'utf8'));
    edited.level = 'Edited';
    fs.writeFileSync(manifestPath, JSON.stringify(edited));
    const again = await open(`http://${kLanName}:${await port}/index.html`);
    try {
      assert.strictEqual(await again.page.title(), 'Vantorel - Edited');
      assert.match(await again.page.textContent('#source-note'), /uses map\.json; map\.js differs/);
    } finally {
      await again.context.close();
    }
  } finally {
    server.kill();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});

test('figures: requests and bytes of the first view', async () => {
  // The first view's budgets: requests and bytes of every file it reads.
  const budgets = { 1280: { requests: 16, bytes: 500e3 }, 3840: { requests: 100, bytes: 1.5e6 } };
  for (const [width, height] of [[1280, 800], [3840, 2160]]) {
    const { context, page, requests } = await open(fileUrl(webMap), { viewport: { width, height } });
    try {
      await tilesSettled(page);
      const files = requests.filter((url) => url.startsWith('file://'));
      const bytes = files.reduce((sum, url) => sum + fs.statSync(decodeURIComponent(new URL(url).pathname)).size, 0);
      const tiles = files.filter((url) => /\/tiles\//.test(url));
      const tileBytes = tiles.reduce((sum, url) => sum + fs.statSync(decodeURIComponent(new URL(url).pathname)).size, 0);
      console.log(`figures: first view at ${width}x${height}: ${files.length} requests, ${bytes} bytes ` +
        `(${tiles.length} tiles, ${tileBytes} bytes)`);
      assert.ok(files.length <= budgets[width].requests, `${width}x${height}: ${files.length} requests`);
      assert.ok(bytes <= budgets[width].bytes, `${width}x${height}: ${bytes} bytes`);
    } finally {
      await context.close();
    }
  }
});

// A point of the first level's area at fractions of its width and depth.
function pointAt(levels, fx, fz) {
  const b = levels[0].bounds;
  return [b.minX + (b.maxX - b.minX) * fx, b.minZ + (b.maxZ - b.minZ) * fz];
}

async function zoomOf(page) {
  return page.evaluate(() => window.vantorelView.map.getZoom());
}

// The world point at the map's centre, as the page keeps it.
async function centreOf(page) {
  await viewSettled(page);
  return page.evaluate(() => window.vantorelView.centreWorld());
}

test('links pasted into the open page and go-to land exactly, at every zoom', async () => {
  const { levels, manifest } = readManifest(webMap);
  const pyramid = manifest.pyramids[0];
  const [x1, z1] = pointAt(levels, 0.55, 0.38);
  const start = `#map=${levels[0].name}&x=${x1.toFixed(2)}&z=${z1.toFixed(2)}&zoom=${pyramid.maxZoom + 1}`;
  await onPage(fileUrl(webMap, start), async ({ page }) => {
    await viewSettled(page);
    // Near a corner, at the coarsest zoom: the limits of the zoom it left
    // must not hold the view back.
    for (const [fx, fz, zoom] of [[0.21, 0.77, 0], [0.04, 0.96, pyramid.minZoom], [0.9, 0.1, pyramid.maxZoom]]) {
      const [x, z] = pointAt(levels, fx, fz).map((v) => Number(v.toFixed(2)));
      const hash = `#map=${levels[0].name}&x=${x.toFixed(2)}&z=${z.toFixed(2)}&zoom=${zoom}`;
      await page.evaluate((hash) => { location.hash = hash; }, hash);
      await page.waitForFunction((zoom) => window.vantorelView.map.getZoom() === zoom, zoom);
      const [cx, cz] = await centreOf(page);
      const mapCentre = await page.evaluate(() => window.vantorelView.worldAt(window.vantorelView.map.getCenter()));
      assert.ok(Math.abs(cx - x) <= 0.005 && Math.abs(cz - z) <= 0.005, `${hash}: centre ${cx}, ${cz}`);
      assert.ok(Math.abs(mapCentre[0] - x) <= 0.01 && Math.abs(mapCentre[1] - z) <= 0.01,
        `${hash}: the map's own centre ${mapCentre}`);
      assert.strictEqual(await page.evaluate(() => location.hash), hash, 'the address keeps the pasted place');
    }

    // Go-to at the coarsest zoom keeps the typed point, not a pixel's.
    await page.evaluate((zoom) => window.vantorelView.map.setZoom(zoom, { animate: false }), pyramid.minZoom);
    const [gx, gz] = pointAt(levels, 0.83, 0.45).map((v) => Math.round(v));
    const cases = [
      { text: `${gx + 0.5}, ${gz + 0.25}`, want: [gx + 0.5, gz + 0.25] },
      { text: `x: ${gx}, z: ${gz}`, want: [gx, gz] },
      { text: `x: ${gx + 0.13}, z: ${gz - 0.07}`, want: [gx + 0.13, gz - 0.07] },
      { text: `(${gx - 3} ${gz + 3})`, want: [gx - 3, gz + 3] },
    ];
    for (const { text, want } of cases) {
      // A failure first: the next success must clear its message.
      await page.fill('#goto-point', 'north gate');
      await page.press('#goto-point', 'Enter');
      assert.match(await page.textContent('#copied'), /not a point/);
      await page.fill('#goto-point', text);
      await page.press('#goto-point', 'Enter');
      const [cx, cz] = await centreOf(page);
      assert.ok(Math.abs(cx - want[0]) < 1e-9 && Math.abs(cz - want[1]) < 1e-9, `${text}: centre ${cx}, ${cz}`);
      const linked = parseHash(await page.evaluate(() => location.hash));
      assert.deepStrictEqual([linked.x, linked.z, linked.zoom], [Number(want[0].toFixed(2)), Number(want[1].toFixed(2)),
        pyramid.minZoom], `${text}: the address`);
      assert.strictEqual((await page.textContent('#copied')).trim(), '', `${text}: the old message stays`);
      const shown = readCursor(await page.textContent('#cursor'));
      assert.deepStrictEqual([shown.x, shown.z], [Number(want[0].toFixed(2)), Number(want[1].toFixed(2))]);
    }

    // Far outside: said, and the nearest point of the map.
    const b = levels[0].bounds;
    await page.fill('#goto-point', `${b.maxX + 5000}, ${b.minZ - 5000}`);
    await page.press('#goto-point', 'Enter');
    const [ox, oz] = await centreOf(page);
    assert.ok(Math.abs(ox - b.maxX) < 1e-9 && Math.abs(oz - b.minZ) < 1e-9, `outside: went to ${ox}, ${oz}`);
    assert.match(await page.textContent('#copied'), /outside the map.*nearest point/);
  });
});

test('a trackpad\'s small wheel steps add up to one level; zooming near an edge keeps the point under the cursor', async () => {
  const { levels } = readManifest(webMap);
  await onPage(fileUrl(webMap), async ({ page }) => {
    await viewSettled(page);
    const before = await zoomOf(page);
    await page.mouse.move(500, 400);
    // One 5-px step: no zoom (two frames let a zoom start).
    await page.mouse.wheel(0, -5);
    await viewSettled(page);
    assert.strictEqual(await zoomOf(page), before, 'a single 5 px step zoomed');
    // Twenty in a row: 100 px, one mouse notch, one level (the step before
    // may or may not count: 100 or 105 px).
    for (let i = 0; i < 20; ++i) await page.mouse.wheel(0, -5);
    await page.waitForFunction((z) => window.vantorelView.map.getZoom() === z + 1, before);
    await viewSettled(page);
    assert.strictEqual(await zoomOf(page), before + 1, 'twenty 5 px steps');

    // The image's left edge 200 px left of the middle at a fine zoom: two
    // notches out near it, each keeping the world point under the cursor.
    await page.evaluate(() => {
      const view = window.vantorelView;
      const zoom = view.pyramid.maxZoom + 1;
      view.map.setView([-view.levels[0].height / 2, 200 / Math.pow(2, zoom)], zoom, { animate: false });
    });
    await viewSettled(page);
    const edge = await page.evaluate(() => window.vantorelView.map.latLngToContainerPoint([0, 0]).x);
    const cursor = [Math.round(edge + 40), 400];
    await page.mouse.move(cursor[0], cursor[1]);
    let placement = await imagePlacement(page);
    const under = worldAtScreen(levels, placement, cursor[0], cursor[1]);
    for (let i = 0; i < 2; ++i) {
      const zoom = await zoomOf(page);
      await page.mouse.wheel(0, 100);
      await page.waitForFunction((z) => window.vantorelView.map.getZoom() === z - 1, zoom);
      await viewSettled(page);
      placement = await imagePlacement(page);
      const now = worldAtScreen(levels, placement, cursor[0], cursor[1]);
      const pixel = 1 / Math.abs(levels[0].worldToPixel[0]) / placement.scale;
      console.log(`zoom ${placement.zoom} near the edge: under the cursor ${now[0].toFixed(2)}, ${now[1].toFixed(2)}; ` +
        `was ${under[0].toFixed(2)}, ${under[1].toFixed(2)}`);
      assert.ok(Math.abs(now[0] - under[0]) <= pixel && Math.abs(now[1] - under[1]) <= pixel,
        `zoom ${placement.zoom}: ${now} under the cursor, was ${under}`);
    }
  });
});

// A copy of a built map to damage; removed with the returned function.
function copyOfMap(folder) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-copy-'));
  const copy = path.join(scratch, 'web-map');
  fs.cpSync(folder, copy, { recursive: true });
  return { copy, remove: () => fs.rmSync(scratch, { recursive: true, force: true }) };
}

function rewriteManifestScript(copy, change) {
  const text = fs.readFileSync(path.join(copy, 'map.js'), 'utf8');
  const data = JSON.parse(text.replace(/^window\.VANTOREL_MAP = /, '').replace(/;\s*$/, ''));
  change(data);
  fs.writeFileSync(path.join(copy, 'map.js'), `window.VANTOREL_MAP = ${JSON.stringify(data)};\n`);
}

test('a missing or damaged file says so on the page, naming it', async () => {
  const cases = [
    { name: 'no map.js', damage: (copy) => fs.rmSync(path.join(copy, 'map.js')), file: 'map.js' },
    { name: 'map.js cut short', file: 'map.js', damage: (copy) => {
      const file = path.join(copy, 'map.js');
      fs.writeFileSync(file, fs.readFileSync(file, 'utf8').slice(0, 300));
    } },
    { name: 'no pyramids', file: 'map.js', text: /"pyramids"/,
      damage: (copy) => rewriteManifestScript(copy, (data) => { delete data.pyramids; }) },
    { name: 'a transform of 5 numbers', file: 'map.js', text: /"worldToPixel"/,
      damage: (copy) => rewriteManifestScript(copy, (data) => { data.maps[0].worldToPixel.pop(); }) },
    { name: 'no leaflet/', file: 'leaflet/leaflet.js', damage: (copy) => fs.rmSync(path.join(copy, 'leaflet'),
      { recursive: true }) },
    { name: 'no tiles/', file: 'tiles/', damage: (copy) => fs.rmSync(path.join(copy, 'tiles'), { recursive: true }) },
  ];
  for (const { name, damage, file, text } of cases) {
    const { copy, remove } = copyOfMap(webMap);
    try {
      damage(copy);
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      try {
        const page = await context.newPage();
        await page.goto(fileUrl(copy));
        await page.waitForSelector('#failure:not([hidden])', { timeout: 20000 });
        const message = await page.textContent('#failure');
        console.log(`${name}: ${message}`);
        assert.ok(message.includes(file), `${name}: "${message}" does not name ${file}`);
        assert.match(message, /vantorel-map build/, name);
        if (text) assert.match(message, text, name);
        const box = await page.locator('#failure').boundingBox();
        assert.ok(box && box.width > 100 && box.height > 30, `${name}: the message is not in view`);
      } finally {
        await context.close();
      }
    } finally {
      remove();
    }
  }
});

// How much of the screen the panel covers, whether anything scrolls
// sideways, and where the centre cross and the whole image lie against it.
async function panelLayout(page) {
  return page.evaluate(() => {
    const width = window.innerWidth;
    const height = window.innerHeight;
    const panel = document.getElementById('panel').getBoundingClientRect();
    const overlap = (a0, a1, b0, b1) => Math.max(0, Math.min(a1, b1) - Math.max(a0, b0));
    const covered = overlap(panel.left, panel.right, 0, width) * overlap(panel.top, panel.bottom, 0, height);
    const view = window.vantorelView;
    const map = view.map;
    const mapBox = map.getContainer().getBoundingClientRect();
    const cross = document.getElementById('centre-mark').getBoundingClientRect();
    const corner = (latlng) => {
      const p = map.latLngToContainerPoint(latlng);
      return [mapBox.left + p.x, mapBox.top + p.y];
    };
    const topLeft = corner(view.imageBounds.getNorthWest());
    const bottomRight = corner(view.imageBounds.getSouthEast());
    const sideways = [document.documentElement, document.body, document.getElementById('panel'),
      ...document.querySelectorAll('#panel *')].filter((e) => e.getClientRects().length && e.scrollWidth > e.clientWidth + 1 &&
      getComputedStyle(e).overflowX !== 'hidden' && getComputedStyle(e).overflowX !== 'clip')
      .map((e) => `${e.id || e.tagName}: ${e.scrollWidth} in ${e.clientWidth}`);
    return { share: covered / (width * height), panel: { left: panel.left, top: panel.top, right: panel.right,
      bottom: panel.bottom }, cross: [cross.left + cross.width / 2, cross.top + cross.height / 2],
    image: { left: topLeft[0], top: topLeft[1], right: bottomRight[0], bottom: bottomRight[1] }, sideways,
    pageWidth: document.documentElement.scrollWidth, width };
  });
}

function inside(point, box) {
  return point[0] >= box.left && point[0] <= box.right && point[1] >= box.top && point[1] <= box.bottom;
}

test('the panel gets out of the way: its share of the screen, collapsed and open, on every screen', async () => {
  const screens = [
    { name: 'desktop', viewport: { width: 1280, height: 800 }, most: 0.2 },
    { name: 'desktop-1080', viewport: { width: 1920, height: 1080 }, most: 0.2 },
    { name: 'phone-portrait', viewport: { width: 390, height: 844 }, most: 0.25, phone: true },
    { name: 'phone-landscape', viewport: { width: 844, height: 390 }, most: 1 / 3, phone: true },
    { name: 'tablet', viewport: { width: 820, height: 1180 }, most: 0.2, phone: true },
    { name: 'narrow', viewport: { width: 320, height: 640 }, most: 0.25, phone: true },
  ];
  for (const screen of screens) {
    const options = { viewport: screen.viewport, ...(screen.phone ? { deviceScaleFactor: 2, isMobile: true, hasTouch: true } : {}) };
    await onPage(fileUrl(webMap), options, async ({ page }) => {
      await tilesSettled(page);
      for (const state of ['first', 'toggled']) {
        if (state === 'toggled') {
          await page.click('#panel-toggle');
          await viewSettled(page);
        }
        const open = await page.evaluate(() => !document.body.classList.contains('panel-collapsed'));
        const layout = await panelLayout(page);
        const label = `${screen.name} ${open ? 'open' : 'collapsed'}`;
        console.log(`figures: ${label}: the panel covers ${(layout.share * 100).toFixed(1)}% of the screen`);
        assert.ok(layout.share <= screen.most, `${label}: covers ${(layout.share * 100).toFixed(1)}%`);
        assert.deepStrictEqual(layout.sideways, [], `${label}: scrolls sideways`);
        assert.ok(layout.pageWidth <= layout.width, `${label}: the page is ${layout.pageWidth} px wide`);
        // The centre cross is on the map, not under the panel.
        assert.ok(!inside(layout.cross, layout.panel), `${label}: the cross at ${layout.cross} is under the panel`);
        // Whatever is open, the readout is in view.
        assert.ok(await page.isVisible('#cursor'), `${label}: no readout`);
        if (state === 'first') {
          // The home view: the whole image clear of the panel.
          const image = layout.image;
          const apart = image.right <= layout.panel.left + 1 || image.left >= layout.panel.right - 1 ||
            image.bottom <= layout.panel.top + 1 || image.top >= layout.panel.bottom - 1;
          assert.ok(apart, `${label}: the home view puts the image ${JSON.stringify(image)} under the panel ` +
            JSON.stringify(layout.panel));
          await page.screenshot({ path: path.join(output, `${screen.name}.png`) });
        } else {
          await page.screenshot({ path: path.join(output, `${screen.name}-${open ? 'open' : 'collapsed'}.png`) });
        }
      }
      // The state is kept.
      const open = await page.evaluate(() => !document.body.classList.contains('panel-collapsed'));
      await page.reload();
      await page.waitForFunction(() => window.vantorelView && window.vantorelView.map);
      assert.strictEqual(await page.evaluate(() => !document.body.classList.contains('panel-collapsed')), open,
        `${screen.name}: the panel's state after a reload`);
    });
  }
});

// WCAG's contrast ratio of two sRGB colours.
function contrastRatio(a, b) {
  const luminance = (rgb) => {
    const [r, g, b2] = rgb.map((v) => {
      const c = v / 255;
      return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b2;
  };
  const [l1, l2] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (l1 + 0.05) / (l2 + 0.05);
}

test('where am I: orientation, the capture\'s figures, the readout at the centre before the mouse moves', async () => {
  const { manifest, levels } = readManifest(webMap);
  await onPage(fileUrl(webMap), async ({ page }) => {
    await viewSettled(page);
    // One capture: its figures are shown anyway.
    assert.strictEqual(manifest.pyramids.length, 1);
    const about = await page.textContent('#about');
    assert.ok(about.includes(`${levels[0].cells} x ${levels[0].cells} cells of ${levels[0].cellSize} units`), about);
    assert.ok(about.includes(levels[0].captured.slice(0, 16).replace('T', ' ')), about);
    assert.ok(await page.isVisible('#about'));
    // Which way +x and +z point, from the manifest's transform.
    const m = levels[0].worldToPixel;
    const sign = await page.textContent('#orientation');
    assert.match(sign, new RegExp(`\\+x . ${m[0] < 0 ? 'left' : 'right'}, \\+z . ${m[4] < 0 ? 'up' : 'down'}`), sign);
    assert.ok(await page.isVisible('#orientation'));
    // Before the mouse moves, the readout is the centre; after the zoom
    // buttons it still is.
    for (const step of ['load', 'zoom-in button', 'zoom-out button']) {
      if (step !== 'load') {
        const zoom = await zoomOf(page);
        await page.click(step === 'zoom-in button' ? '.leaflet-control-zoom-in' : '.leaflet-control-zoom-out');
        await page.waitForFunction((z) => window.vantorelView.map.getZoom() !== z, zoom);
      }
      const centre = await centreOf(page);
      const shown = readCursor(await page.textContent('#cursor'));
      assert.ok(Math.abs(shown.x - centre[0]) <= 0.006 && Math.abs(shown.z - centre[1]) <= 0.006,
        `${step}: readout ${shown.x}, ${shown.z}; centre ${centre}`);
      assert.ok(await page.isVisible('#centre-mark'), `${step}: no centre cross`);
    }
    // The overview: the whole map small, the view outlined; a click on it
    // centres the view there. Zoomed in, so the view is smaller than the map.
    await page.evaluate(() => window.vantorelView.map.setZoom(window.vantorelView.pyramid.maxZoom, { animate: false }));
    await viewSettled(page);
    await page.waitForSelector('#overview .overview-view');
    const outline = await page.evaluate(() => {
      const box = document.querySelector('#overview .overview-map').getBoundingClientRect();
      const rect = document.querySelector('#overview .overview-view').getBoundingClientRect();
      return { box: { left: box.left, top: box.top, width: box.width, height: box.height },
        inside: rect.left >= box.left - 1 && rect.right <= box.right + 1 && rect.top >= box.top - 1 &&
          rect.bottom <= box.bottom + 1 && rect.width > 2 };
    });
    assert.ok(outline.inside, 'the view\'s outline is not within the overview');
    const small = await page.evaluate(() => {
      const view = window.vantorelView;
      const box = document.querySelector('#overview .overview-map').getBoundingClientRect();
      const target = view.toLatLng(view.levels[0].bounds.minX + 20, view.levels[0].bounds.maxZ - 20);
      const p = view.overview.small.latLngToContainerPoint(target);
      return { x: box.left + p.x, y: box.top + p.y };
    });
    await page.mouse.click(small.x, small.y);
    await page.waitForFunction(({ x, y }) => {
      const view = window.vantorelView;
      const c = view.map.latLngToContainerPoint(view.map.getCenter());
      const box = document.querySelector('#overview .overview-map').getBoundingClientRect();
      const p = view.overview.small.latLngToContainerPoint(view.map.getCenter());
      return Math.abs(box.left + p.x - x) <= 1.5 && Math.abs(box.top + p.y - y) <= 1.5 && c;
    }, small);
    // Fullscreen is a named control.
    const fullscreen = page.locator('.leaflet-control-zoom-fullscreen');
    assert.strictEqual(await fullscreen.count(), 1);
    assert.match(await fullscreen.getAttribute('aria-label'), /full ?screen/i);
  });
});

// Every text of the panel, the map's controls, its markers', grid's and
// pins' labels and its popups, against what is behind it, from the page's
// own computed styles: backgrounds from the element out; where none is
// opaque the map's ground shows through, so the worse of a black and a
// white ground counts. Those under 4.5:1 are returned.
async function lowContrastTexts(page) {
  const texts = await page.evaluate(() => {
    const parse = (text) => (text.match(/[\d.]+/g) || []).map(Number);
    const found = [];
    const roots = [document.getElementById('panel'), ...document.querySelectorAll('.leaflet-control, ' +
      '.leaflet-marker-pane, .leaflet-tooltip-pane, .leaflet-popup-pane')];
    for (const root of roots) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const element = node.parentElement;
        if (!node.textContent.trim() || !element.getClientRects().length || getComputedStyle(element).visibility !== 'visible') continue;
        const layers = [];
        let opaque = false;
        for (let e = element; e; e = e.parentElement) {
          const [r, g, b, a = 1] = parse(getComputedStyle(e).backgroundColor);
          if (a > 0) layers.push([r, g, b, a]);
          if (a >= 1) {
            opaque = true;
            break;
          }
        }
        const [r, g, b, a = 1] = parse(getComputedStyle(element).color);
        for (const ground of opaque ? [[0, 0, 0]] : [[0, 0, 0], [255, 255, 255]]) {
          let back = ground;
          for (const [lr, lg, lb, la] of [...layers].reverse()) {
            back = [lr * la + back[0] * (1 - la), lg * la + back[1] * (1 - la), lb * la + back[2] * (1 - la)];
          }
          found.push({ text: node.textContent.trim().slice(0, 30), colour: [r * a + back[0] * (1 - a),
            g * a + back[1] * (1 - a), b * a + back[2] * (1 - a)], back });
        }
      }
    }
    return found;
  });
  const low = texts.map((t) => ({ ...t, ratio: contrastRatio(t.colour, t.back) })).filter((t) => t.ratio < 4.5)
    .map((t) => `"${t.text}" ${t.ratio.toFixed(2)}:1 on ${t.back.map(Math.round)}`);
  return { count: texts.length, low, texts: texts.map((t) => t.text) };
}

test('with the keyboard alone: pins and measuring at the centre cross, undo, Escape, a focus ring, contrast', async () => {
  await onPage(fileUrl(webMap), async ({ page }) => {
    await viewSettled(page);
    await page.keyboard.press('Tab');
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'map');
    const ring = await page.evaluate(() => {
      const style = getComputedStyle(document.getElementById('map'));
      return { style: style.outlineStyle, width: parseFloat(style.outlineWidth) };
    });
    assert.ok(ring.style !== 'none' && ring.width >= 2, `the focused map shows no ring: ${JSON.stringify(ring)}`);

    // Pins: Enter drops one at the centre, Backspace takes it back.
    await page.focus('#pin-tool');
    await page.keyboard.press('Enter');
    await page.focus('#map');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('pin-count').textContent === '1 pin');
    const [pin, centre] = await page.evaluate(() => [window.vantorelView.pins[0], window.vantorelView.centreWorld()]);
    assert.ok(Math.abs(pin.x - centre[0]) <= 0.006 && Math.abs(pin.z - centre[1]) <= 0.006, JSON.stringify(pin));
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => document.getElementById('pin-count').textContent === 'no pins');
    await page.keyboard.press('Escape');
    assert.strictEqual(await page.getAttribute('#pin-tool', 'aria-pressed'), 'false', 'Escape ends pinning');

    // Measuring: two points a move apart, a third taken back, Escape ends.
    await page.focus('#measure-tool');
    await page.keyboard.press('Enter');
    await page.focus('#map');
    const points = [];
    for (const key of [null, 'ArrowRight', 'ArrowDown']) {
      if (key) {
        await page.keyboard.press(key);
        await viewSettled(page);
      }
      points.push(await page.evaluate(() => window.vantorelView.centreWorld()));
      await page.keyboard.press('Enter');
    }
    await page.waitForFunction(() => document.getElementById('measure').textContent.startsWith('path of 3 '));
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => document.getElementById('measure').textContent.startsWith('path of 2 '));
    const length = Math.hypot(points[1][0] - points[0][0], points[1][1] - points[0][1]);
    const text = await page.textContent('#measure');
    assert.ok(Math.abs(Number(/: ([\d.]+) world units/.exec(text)[1]) - length) <= 0.01, `${text}, expected ${length}`);
    assert.strictEqual(await page.getAttribute('#measure', 'aria-live'), 'polite');
    assert.strictEqual(await page.getAttribute('#cursor', 'aria-live'), 'polite');
    await page.keyboard.press('Escape');
    assert.strictEqual(await page.locator('#measure').isHidden(), true, 'Escape ends measuring');
    assert.strictEqual(await page.evaluate(() => window.vantorelView.copies), 0);

    // Every text of the panel and the map's controls against what is
    // behind it, from the page's own computed styles (over the map's grey).
    await page.fill('#goto-point', 'north gate');
    await page.press('#goto-point', 'Enter');
    const { count, low } = await lowContrastTexts(page);
    assert.ok(count > 10, `only ${count} texts found`);
    assert.deepStrictEqual(low, []);
  });
});

// Markers of the given points written into a copy's map.js, as a build
// with --markers writes them.
function copyWithMarkers(markers) {
  const copied = copyOfMap(webMap);
  rewriteManifestScript(copied.copy, (data) => { data.markers = markers; });
  return copied;
}

// A fixed pseudo-random sequence (no seed in Math.random).
function randomSequence(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

test('markers you can find: kinds with their own layer and count, a list that filters, popups, labels cut to a width', async () => {
  const { levels } = readManifest(webMap);
  const at = (fx, fz) => pointAt(levels, fx, fz).map((v) => Number(v.toFixed(2)));
  const long = 'A long label that runs on '.repeat(8).trim();
  const special = [
    { label: 'North gate\nsecond line', kind: 'gate', color: '#1f77b4', where: at(0.25, 0.25) },
    { label: long, kind: 'camp', where: at(0.75, 0.25) },
    { label: '', kind: 'camp', where: at(0.25, 0.75) },
  ];
  const markers = special.map((m) => ({ x: m.where[0], z: m.where[1], label: m.label, kind: m.kind,
    ...(m.color ? { color: m.color } : {}) }));
  const random = randomSequence(3);
  for (let i = 0; i < 30; ++i) {
    const [x, z] = at(0.55 + 0.4 * random(), 0.55 + 0.4 * random());
    markers.push({ x, z, label: `depot ${i}`, kind: i % 3 ? 'depot' : 'camp' });
  }
  const counts = {};
  for (const m of markers) counts[m.kind] = (counts[m.kind] || 0) + 1;
  const { copy, remove } = copyWithMarkers(markers);
  try {
    await onPage(fileUrl(copy), async ({ page }) => {
      await viewSettled(page);
      const kinds = await page.$$eval('#marker-kinds label', (all) => all.map((l) => l.textContent.trim()));
      assert.deepStrictEqual(kinds.sort(), Object.keys(counts).sort().map((k) => `${k} (${counts[k]})`));
      // The list filters as one types.
      assert.strictEqual(await page.locator('#marker-list button').count(), markers.length);
      await page.fill('#marker-search', 'north');
      assert.deepStrictEqual(await page.$$eval('#marker-list button', (all) => all.map((b) => b.textContent)),
        ['North gate - gate']);
      // Enter goes there and opens the popup: the whole label, its lines, x and z.
      await page.press('#marker-search', 'Enter');
      await page.waitForSelector('.leaflet-popup .marker-popup');
      await viewSettled(page);
      const popup = await page.evaluate(() => {
        const box = document.querySelector('.leaflet-popup .marker-popup');
        return { text: box.querySelector('.text').innerText, where: box.querySelector('.where').textContent };
      });
      assert.strictEqual(popup.text, special[0].label);
      assert.strictEqual(popup.where, `${special[0].where[0].toFixed(2)}, ${special[0].where[1].toFixed(2)}`);
      const centre = await centreOf(page);
      assert.ok(Math.abs(centre[0] - special[0].where[0]) < 1e-6 && Math.abs(centre[1] - special[0].where[1]) < 1e-6,
        `went to ${centre}`);
      // On the map: its own colour, its line break kept.
      const gate = await page.evaluate(() => {
        const label = Array.from(document.querySelectorAll('.marker-icon .marker-label'))
          .find((l) => l.textContent.startsWith('North gate'));
        const dot = label.parentElement.querySelector('.dot');
        return { lines: label.innerText.split('\n').length, colour: getComputedStyle(dot).backgroundColor };
      });
      assert.deepStrictEqual(gate, { lines: 2, colour: 'rgb(31, 119, 180)' });

      // The long label is cut to a width and a few lines; the empty one has no box.
      for (const [i, m] of special.slice(1).entries()) {
        await page.fill('#marker-search', '');
        await page.click(`#marker-list li:nth-child(${i + 2}) button`);
        await page.waitForSelector('.leaflet-popup .marker-popup');
        await viewSettled(page);
        const icon = await page.evaluate((where) => {
          const view = window.vantorelView;
          const p = view.map.latLngToContainerPoint(view.toLatLng(where[0], where[1]));
          const box = view.map.getContainer().getBoundingClientRect();
          const found = Array.from(document.querySelectorAll('.marker-icon')).find((e) => {
            const r = e.getBoundingClientRect();
            return Math.abs(r.left - box.left - p.x) < 1 && Math.abs(r.top - box.top - p.y) < 1;
          });
          if (!found) return null;
          const label = found.querySelector('.marker-label');
          return label ? { width: label.getBoundingClientRect().width, cut: label.scrollHeight > label.clientHeight + 1,
            font: parseFloat(getComputedStyle(label).fontSize) } : { none: true };
        }, m.where);
        assert.ok(icon, `no marker shown at ${m.where}`);
        if (m.label === '') {
          assert.deepStrictEqual(icon, { none: true }, 'an empty label draws a box');
        } else {
          assert.ok(icon.width <= 15 * icon.font && icon.cut, `the long label: ${JSON.stringify(icon)}`);
        }
      }
      // A kind switched off leaves the map and the list.
      await page.fill('#marker-search', '');
      await page.uncheck('#marker-kinds label:has-text("camp") input');
      assert.strictEqual(await page.locator('#marker-list button').count(), markers.length - counts.camp);
      await page.click('.home-button');
      await viewSettled(page);
      // Every other marker is drawn, alone or counted in a circle; no camp.
      const drawn = await page.evaluate(() => {
        const set = window.vantorelView.markers;
        return { camps: set.drawn.filter((e) => e.kind === 'camp').length,
          all: set.drawn.length + set.clusters.reduce((a, b) => a + b, 0),
          circles: Array.from(document.querySelectorAll('.marker-cluster'), (c) => Number(c.textContent)) };
      });
      assert.strictEqual(drawn.camps, 0);
      assert.strictEqual(drawn.all, markers.length - counts.camp);
      assert.strictEqual(drawn.circles.reduce((a, b) => a + b, 0) + await page.locator('.marker-icon').count(),
        markers.length - counts.camp);
      await page.screenshot({ path: path.join(output, 'markers.png') });
    });
  } finally {
    remove();
  }
});

test('figures: 100,000 markers show and answer a pan', async () => {
  const { levels } = readManifest(webMap);
  const random = randomSequence(7);
  const kinds = ['camp', 'gate', 'depot', 'tower'];
  const markers = [];
  for (let i = 0; i < 100000; ++i) {
    const [x, z] = pointAt(levels, random(), random());
    markers.push({ x: Number(x.toFixed(2)), z: Number(z.toFixed(2)), label: `marker ${i}`, kind: kinds[i % 4] });
  }
  markers[54321].label = 'The one to find';
  const { copy, remove } = copyWithMarkers(markers);
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    try {
      const page = await context.newPage();
      const started = Date.now();
      await page.goto(fileUrl(copy));
      await page.waitForFunction(() => window.vantorelView && window.vantorelView.map &&
        document.querySelectorAll('.marker-cluster').length > 0, null, { timeout: 120000 });
      await tilesSettled(page);
      const shown = Date.now() - started;
      const panned = await page.evaluate(() => new Promise((resolve) => {
        const map = window.vantorelView.map;
        const begun = performance.now();
        map.once('moveend', () => requestAnimationFrame(() => resolve(performance.now() - begun)));
        map.panBy([300, 200], { animate: false });
      }));
      console.log(`figures: 100,000 markers: the map showed in ${(shown / 1000).toFixed(2)} s from the request; ` +
        `a pan was answered in ${panned.toFixed(0)} ms; together ${((shown + panned) / 1000).toFixed(2)} s`);
      const counts = await page.$$eval('#marker-kinds label', (all) => all.map((l) => l.textContent.trim()));
      assert.deepStrictEqual(counts, kinds.map((k) => `${k} (25000)`));
      // The search finds one among all.
      await page.fill('#marker-search', 'the one');
      assert.deepStrictEqual(await page.$$eval('#marker-list button', (all) => all.map((b) => b.textContent)),
        ['The one to find - gate']);
      assert.match(await page.textContent('#marker-list'), /^The one to find/);
      await page.screenshot({ path: path.join(output, 'markers-100000.png') });
    } finally {
      await context.close();
    }
  } finally {
    remove();
  }
});

// How many pixels of two PNGs of one size differ, and the first.
async function differingPixels(page, first, second) {
  return withImages(page, { a: first, b: second }, `
    const [x, y] = [decoded.a, decoded.b];
    if (x.width !== y.width || x.height !== y.height) return { size: x.width + 'x' + x.height + ' against ' + y.width + 'x' + y.height };
    let differ = 0;
    let first = null;
    for (let j = 0; j < x.height; ++j) {
      for (let i = 0; i < x.width; ++i) {
        const [p, q] = [read('a', i, j), read('b', i, j)];
        if (p[0] === q[0] && p[1] === q[1] && p[2] === q[2]) continue;
        differ += 1;
        if (!first) first = { at: [i, j], a: p, b: q };
      }
    }
    return { differ, first };`);
}

test('the saved view is the view command\'s image of the same link; from file:// the control says what to do', async () => {
  assert.ok(mapTool, 'VANTOREL_MAP_TOOL must name the built vantorel-map');
  assert.strictEqual(process.getuid(), 0, 'this test serves the map with "runuser -u nobody", which needs root');
  const { levels } = readManifest(lossless);
  // A centre on a whole pixel of the first level, at zoom 1 (the second
  // level at its own pixels): the view's corner is on a whole pixel.
  const [x, z] = apply(levels[0].pixelToWorld, Math.round(levels[0].width * 0.4), Math.round(levels[0].height * 0.55));
  const hash = `#map=${levels[0].name}&x=${x.toFixed(2)}&z=${z.toFixed(2)}&zoom=1`;
  await onPage(fileUrl(lossless, hash), async ({ page }) => {
    await viewSettled(page);
    await page.click('#save-view');
    assert.match(await page.textContent('#copied'), /vantorel-map view OUT '#map=.*' -o view\.png, or open the map from a static server/);
  });
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-saved-'));
  fs.chmodSync(scratch, 0o755);
  const copy = path.join(scratch, 'web-map');
  childProcess.execFileSync('sh', ['-c', 'umask 022 && cp -r "$0" "$1"', lossless, copy]);
  const { server, port } = serveAsNobody(copy);
  try {
    const { context, page, errors } = await open(`http://${kLanName}:${await port}/index.html${hash}`);
    try {
      await viewSettled(page);
      await tilesSettled(page);
      const download = page.waitForEvent('download');
      await page.click('#save-view');
      const saved = fs.readFileSync(await (await download).path());
      const size = await page.evaluate(() => window.vantorelView.map.getSize());
      const drawn = path.join(scratch, 'view.png');
      childProcess.execFileSync(mapTool, ['view', lossless, hash, '--size', `${size.x}x${size.y}`, '-o', drawn]);
      const result = await differingPixels(page, saved, fs.readFileSync(drawn));
      console.log(`saved view against vantorel-map view at ${hash}, ${size.x}x${size.y}: ${JSON.stringify(result)}`);
      assert.deepStrictEqual(result, { differ: 0, first: null });
      assert.deepStrictEqual(errors, []);
    } finally {
      await context.close();
    }
  } finally {
    server.kill();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});

test('pins: the list finds, renames and deletes one; a file to import is checked whole before anything is kept', async () => {
  const { levels } = readManifest(webMap);
  const b = levels[0].bounds;
  const at = (fx, fz) => pointAt(levels, fx, fz).map((v) => Number(v.toFixed(2)));
  const good = [
    { x: at(0.2, 0.3)[0], z: at(0.2, 0.3)[1], label: 'north camp' },
    { x: at(0.7, 0.6)[0], z: at(0.7, 0.6)[1], label: 'south depot' },
    { x: at(0.4, 0.8)[0], z: at(0.4, 0.8)[1], label: 'Depot\nwest side' },
  ];
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-pins-'));
  const file = (name, content) => {
    const where = path.join(scratch, name);
    fs.writeFileSync(where, content);
    return where;
  };
  // Each refused whole, with one line naming the file and the fault.
  const refused = [
    { name: 'object.json', content: JSON.stringify({ pins: good }), says: /an object where a list of pins belongs/ },
    { name: 'cut.json', content: JSON.stringify(good).slice(0, 40), says: /is not JSON/ },
    { name: 'text-x.json', content: JSON.stringify([good[0], { x: '5', z: good[1].z }]), says: /pin 2: "x" is not a number/ },
    { name: 'no-z.json', content: JSON.stringify([{ x: good[0].x, label: 'a' }]), says: /pin 1: "z" is not a number/ },
    { name: 'too-far.json', content: '[{"x": 1e400, "z": 0}]', says: /pin 1: "x" is not a number/ },
    { name: 'outside.json', content: JSON.stringify([good[0], { x: b.maxX + 5000, z: b.minZ }]),
      says: /pin 2 at -?[\d.]+, -?[\d.]+ is outside the map/ },
    { name: 'label-number.json', content: JSON.stringify([{ ...good[0], label: 7 }]), says: /pin 1: "label" is not text/ },
    { name: 'label-long.json', content: JSON.stringify([{ ...good[0], label: 'x'.repeat(501) }]),
      says: /pin 1: "label" is longer than 500 characters/ },
    { name: 'big.json', content: `[${' '.repeat(1 << 20)}]`, says: /is larger than 1024 KiB/ },
    { name: 'items.json', content: JSON.stringify([good[0], [1, 2]]), says: /pin 2 is not an object/ },
  ];
  try {
    await onPage(fileUrl(webMap), async ({ page }) => {
      await viewSettled(page);
      const status = () => page.evaluate(() => ({ text: document.getElementById('copied').textContent,
        problem: document.getElementById('copied').classList.contains('problem') }));
      const importFile = async (where) => {
        const before = await page.textContent('#copied');
        await page.setInputFiles('#import-pins', where);
        await page.waitForFunction((text) => document.getElementById('copied').textContent !== text, before);
        return status();
      };
      for (const { name, content, says } of refused) {
        const line = await importFile(file(name, content));
        assert.ok(line.problem, `${name}: ${line.text}`);
        assert.ok(line.text.startsWith(`could not import ${name}: `) && !line.text.includes('\n'), `${name}: ${line.text}`);
        assert.match(line.text, says, name);
        assert.strictEqual(await page.textContent('#pin-count'), 'no pins', `${name} left pins`);
        // The next import starts from a different line.
        await page.evaluate(() => { document.getElementById('copied').textContent = ''; });
      }
      const goodFile = file('good.json', JSON.stringify(good));
      assert.deepStrictEqual(await importFile(goodFile), { text: 'imported 3 pins from good.json', problem: false });
      assert.deepStrictEqual(await page.evaluate(() => window.vantorelView.pins), good);
      await page.evaluate(() => { document.getElementById('copied').textContent = ''; });
      assert.deepStrictEqual(await importFile(goodFile),
        { text: 'imported 0 pins from good.json (3 already there)', problem: false });
      assert.strictEqual(await page.textContent('#pin-count'), '3 pins');

      // The list filters as one types; Enter goes to the first and opens its popup.
      const listed = () => page.$$eval('#pin-list button.go', (all) => all.map((e) => e.textContent));
      assert.deepStrictEqual(await listed(), ['north camp', 'south depot', 'Depot']);
      await page.fill('#pin-search', 'depot');
      assert.deepStrictEqual(await listed(), ['south depot', 'Depot']);
      await page.press('#pin-search', 'Enter');
      await page.waitForSelector('.leaflet-popup .marker-popup');
      const centre = await centreOf(page);
      assert.ok(Math.abs(centre[0] - good[1].x) < 1e-6 && Math.abs(centre[1] - good[1].z) < 1e-6, `went to ${centre}`);
      assert.strictEqual(await page.textContent('.leaflet-popup .marker-popup .text'), 'south depot');

      // Renaming one: Escape keeps the old name, Enter the new one, on the map and after a reload.
      await page.click('#pin-list li:nth-child(1) button[aria-label^="rename"]');
      await page.fill('#pin-list input', 'thrown away');
      await page.press('#pin-list input', 'Escape');
      assert.deepStrictEqual(await listed(), ['south depot', 'Depot']);
      await page.click('#pin-list li:nth-child(1) button[aria-label^="rename"]');
      await page.fill('#pin-list input', 'south depot (burnt)');
      await page.press('#pin-list input', 'Enter');
      assert.deepStrictEqual(await page.evaluate(() => window.vantorelView.pins.map((p) => p.label)),
        ['north camp', 'south depot (burnt)', good[2].label]);
      assert.ok((await page.$$eval('.pin-label', (all) => all.map((e) => e.textContent))).includes('south depot (burnt)'));
      // Deleting one takes that pin only, whichever the filter shows.
      await page.click('#pin-list li:nth-child(2) button[aria-label^="delete"]');
      assert.deepStrictEqual(await page.evaluate(() => window.vantorelView.pins.map((p) => p.label)),
        ['north camp', 'south depot (burnt)']);
      await page.reload();
      await page.waitForFunction(() => document.getElementById('pin-count').textContent === '2 pins');
      assert.deepStrictEqual(await listed(), ['north camp', 'south depot (burnt)']);
      // What "export pins" writes is what import takes back.
      const download = page.waitForEvent('download');
      await page.click('#export-pins');
      const exported = await (await download).path();
      await page.click('#clear-pins');
      await page.setInputFiles('#import-pins', exported);
      await page.waitForFunction(() => document.getElementById('pin-count').textContent === '2 pins');
      assert.deepStrictEqual(await page.evaluate(() => window.vantorelView.pins.map((p) => p.label)),
        ['north camp', 'south depot (burnt)']);
    });
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});

// A copy of the lossless map with markers in map.json and map.js, served
// as another user; its files are removed after.
async function servedCopyWithMarkers(markers, body) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-overlay-'));
  fs.chmodSync(scratch, 0o755);
  const copy = path.join(scratch, 'web-map');
  childProcess.execFileSync('sh', ['-c', 'umask 022 && cp -r "$0" "$1"', lossless, copy]);
  rewriteManifestScript(copy, (data) => { data.markers = markers; });
  const manifest = JSON.parse(fs.readFileSync(path.join(copy, 'map.json'), 'utf8'));
  manifest.markers = markers;
  fs.writeFileSync(path.join(copy, 'map.json'), JSON.stringify(manifest, null, 1));
  const { server, port } = serveAsNobody(copy);
  try {
    await body({ copy, scratch, url: `http://${kLanName}:${await port}/index.html` });
  } finally {
    server.kill();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

// The markers of the overlay tests: one alone in its colour and two a few
// px apart, which the page gathers into one circle below its last zoom.
function overlayMarkers(levels, centre) {
  const w2p = levels[0].worldToPixel;
  const p2w = levels[0].pixelToWorld;
  const [cu, cv] = apply(w2p, centre[0], centre[1]);
  const near = (du, dv) => apply(p2w, cu + du, cv + dv).map((v) => Number(v.toFixed(2)));
  const alone = near(-130, -50);
  const pair = [near(120, 80), near(121.5, 81.5)];
  return [{ x: alone[0], z: alone[1], label: 'alone', kind: 'camp', color: '#1f77b4' },
    ...pair.map(([x, z], i) => ({ x, z, label: `pair ${i}`, kind: 'depot' }))];
}

test('the saved view at 2x and 4x repeats each pixel; grid, markers and measurements are drawn in it as shown', async () => {
  assert.strictEqual(process.getuid(), 0, 'this test serves the map with "runuser -u nobody", which needs root');
  const { levels } = readManifest(lossless);
  // A centre on a whole pixel at zoom 1, as for the view command.
  const [x, z] = apply(levels[0].pixelToWorld, Math.round(levels[0].width * 0.4), Math.round(levels[0].height * 0.55));
  const hash = `#map=${levels[0].name}&x=${x.toFixed(2)}&z=${z.toFixed(2)}&zoom=1`;
  await servedCopyWithMarkers(overlayMarkers(levels, [x, z]), async ({ url }) => {
    await onPage(url + hash, { viewport: { width: 800, height: 600 } }, async ({ page }) => {
      await viewSettled(page);
      await tilesSettled(page);
      const save = async (scale) => {
        await page.selectOption('#save-scale', String(scale));
        const download = page.waitForEvent('download');
        await page.click('#save-view');
        return fs.readFileSync(await (await download).path());
      };
      // Tiles alone: every pixel of 1x is a 2 x 2 and a 4 x 4 block.
      for (const input of await page.$$('#marker-kinds input')) await input.uncheck();
      const plain = { one: await save(1), two: await save(2), four: await save(4) };
      const blocks = await withImages(page, plain, `
        const result = {};
        for (const [name, scale] of [['two', 2], ['four', 4]]) {
          const d = decoded[name];
          let differ = 0;
          if (d.width !== decoded.one.width * scale || d.height !== decoded.one.height * scale) return { size: name };
          for (let y = 0; y < d.height; ++y) {
            for (let x = 0; x < d.width; ++x) {
              const a = read(name, x, y);
              const b = read('one', Math.floor(x / scale), Math.floor(y / scale));
              if (a[0] !== b[0] || a[1] !== b[1] || a[2] !== b[2]) differ += 1;
            }
          }
          result[name] = differ;
        }
        return result;`);
      assert.deepStrictEqual(blocks, { two: 0, four: 0 });

      // Grid, markers and a measured path, saved at 2x.
      for (const input of await page.$$('#marker-kinds input')) await input.check();
      await page.check('#grid-switch');
      await page.click('#measure-tool');
      const size = await page.evaluate(() => window.vantorelView.map.getSize());
      const measured = [[100, 300], [260, 300]];
      for (const [i, [sx, sy]] of measured.entries()) {
        await page.mouse.click(sx, sy);
        await page.waitForFunction((n) => document.getElementById('measure').textContent.startsWith(`path of ${n} `), i + 1);
      }
      await viewSettled(page);
      const shown = await page.evaluate(({ markers }) => {
        const view = window.vantorelView;
        const map = view.map;
        const m = view.levels[view.levels.length - 1];
        const at = (wx, wz) => map.latLngToContainerPoint(view.toLatLng(wx, wz));
        // A vertical grid line in view, and a place on it away from labels.
        const b = m.bounds;
        let line = null;
        for (let i = 1; i < m.cells && !line; ++i) {
          const p = at(b.minX + i * m.cellSize, 0);
          if (p.x > 20 && p.x < map.getSize().x - 20) line = p.x;
        }
        const label = document.querySelector('.marker-icon .marker-label');
        const box = label.getBoundingClientRect();
        const origin = map.getContainer().getBoundingClientRect();
        return { line, dot: at(markers[0].x, markers[0].z), labelBox: { x: box.left - origin.left, y: box.top - origin.top,
          w: box.width }, measureColour: '#ff5a1f' };
      }, { markers: overlayMarkers(levels, [x, z]) });
      assert.ok(shown.line !== null, 'no grid line in view');
      const drawn = await save(2);
      const seen = await withImages(page, { drawn, plain: plain.two }, `
        const { line, dot, labelBox, measured } = arg;
        // The line's 1 px is 2 px at 2x: the column inside it, a row off the measured path and the labels.
        const column = Math.floor(line * 2);
        const rows = [40, 120, 200].filter((y) => Math.abs(y - measured[0][1] * 2) > 20);
        return {
          line: rows.map((y) => ({ drawn: read('drawn', column, y), under: read('plain', column, y) })),
          beside: rows.map((y) => ({ drawn: read('drawn', column + 12, y), under: read('plain', column + 12, y) })),
          path: read('drawn', (measured[0][0] + measured[1][0]), measured[0][1] * 2),
          dot: read('drawn', Math.round(dot.x) * 2 + 1, Math.round(dot.y) * 2 + 1),
          ring: read('drawn', Math.round(dot.x) * 2 + 1 + 11, Math.round(dot.y) * 2 + 1),
          label: read('drawn', Math.round((labelBox.x + labelBox.w / 2) * 2), Math.round(labelBox.y * 2) + 1),
        };`, { ...shown, measured });
      const near = (a, b, most, what) => assert.ok(a.every((v, i) => Math.abs(v - b[i]) <= most), `${what}: ${a} against ${b}`);
      // White at 0.7 over the ground on the line; the ground beside it.
      for (const { drawn: d, under } of seen.line) near(d, under.map((v) => 0.7 * 255 + 0.3 * v), 3, 'grid line');
      for (const { drawn: d, under } of seen.beside) near(d, under, 0, 'beside the grid line');
      near(seen.path, [0xff, 0x5a, 0x1f], 3, 'measured path');
      near(seen.dot, [0x1f, 0x77, 0xb4], 3, 'marker dot');
      near(seen.ring, [255, 255, 255], 3, 'marker ring');
      assert.ok(seen.label.every((v) => v >= 230), `label box: ${seen.label}`);
      fs.writeFileSync(path.join(output, 'saved-view-2x.png'), drawn);
    });
  });
});

test('vantorel-map view: the stitched pixels at a known link, with --grid and --markers where the page draws them', async () => {
  assert.ok(mapTool, 'VANTOREL_MAP_TOOL must name the built vantorel-map');
  assert.strictEqual(process.getuid(), 0, 'this test serves the map with "runuser -u nobody", which needs root');
  const { levels } = readManifest(lossless);
  const [width, height] = [800, 600];
  // Zoom 1 shows the second level at its own pixels; the centre on a
  // whole pixel puts the view's corner on one.
  const [cu, cv] = [Math.round(levels[0].width * 0.4), Math.round(levels[0].height * 0.55)];
  const [x, z] = apply(levels[0].pixelToWorld, cu, cv);
  const hash = `#map=${levels[0].name}&x=${x.toFixed(2)}&z=${z.toFixed(2)}&zoom=1`;
  const markers = overlayMarkers(levels, [x, z]);
  await servedCopyWithMarkers(markers, async ({ copy, scratch, url }) => {
    const run = (name, extra) => {
      const file = path.join(scratch, name);
      childProcess.execFileSync(mapTool, ['view', copy, hash, '--size', `${width}x${height}`, '-o', file, ...extra]);
      return fs.readFileSync(file);
    };
    const plain = run('plain.png', []);
    const drawn = run('drawn.png', ['--grid', '--markers']);
    // The same pixels cut from the stitched second level by the vips command line.
    const [left, top] = [2 * cu - width / 2, 2 * cv - height / 2];
    const cut = path.join(scratch, 'cut.png');
    childProcess.execFileSync('vips', ['crop', path.join(copy, levels[1].image), cut, String(left), String(top),
      String(width), String(height)]);
    await onPage(url + hash, { viewport: { width, height } }, async ({ page }) => {
      await viewSettled(page);
      await tilesSettled(page);
      assert.deepStrictEqual(await differingPixels(page, plain, fs.readFileSync(cut)), { differ: 0, first: null });
      // Where the grid's lines and the markers fall, from the manifest.
      const m = levels[1];
      const toScreen = (wx, wz) => {
        const [u, v] = apply(levels[0].worldToPixel, wx, wz);
        return [width / 2 + (u - cu) * 2, height / 2 + (v - cv) * 2];
      };
      const columns = [];
      for (let i = 1; i < m.cells; ++i) {
        const sx = toScreen(m.bounds.minX + i * m.cellSize, 0)[0];
        if (sx > 2 && sx < width - 2) columns.push(sx);
      }
      assert.ok(columns.length > 0, 'no grid line in view');
      const rows = [];
      for (let i = 1; i < m.cells; ++i) {
        const sy = toScreen(0, m.bounds.minZ + i * m.cellSize)[1];
        if (sy > 2 && sy < height - 2) rows.push(sy);
      }
      const spots = markers.map((mk) => toScreen(mk.x, mk.z));
      // The page's own view of the same link with its grid and markers, labels hidden.
      await page.check('#grid-switch');
      await viewSettled(page);
      // The command draws the texts too: where the page has them (the next test looks inside).
      const texts = await textBoxes(page);
      await page.addStyleTag({ content: '.marker-label, .grid-label, .marker-cluster div { visibility: hidden; }' });
      const download = page.waitForEvent('download');
      await page.click('#save-view');
      const saved = fs.readFileSync(await (await download).path());
      fs.writeFileSync(path.join(output, 'view-grid-markers.png'), drawn);
      fs.writeFileSync(path.join(output, 'view-grid-markers-page.png'), saved);
      const result = await withImages(page, { plain, drawn, saved }, `
        const { columns, rows, spots, width, height, texts } = arg;
        // A text's box as the page has it, give or take the renderers' widths.
        const inText = (x, y) => texts.some((b) => x + 1 > b.left - 3 && x < b.right + 3 && y + 1 > b.top && y < b.bottom);
        const nearLine = (x, y) => columns.some((c) => Math.abs(x + 0.5 - c) <= 1.5) || rows.some((r) => Math.abs(y + 0.5 - r) <= 1.5);
        const nearMarker = (x, y, most) => spots.some(([sx, sy]) => Math.hypot(x + 0.5 - sx, y + 0.5 - sy) <= most);
        let count = 0;
        const stray = [];
        // The page against the command on the grid's lines, away from markers and crossings.
        let lineWorst = 0;
        let lineWorstAt = null;
        let linePixels = 0;
        for (let y = 0; y < height; ++y) {
          for (let x = 0; x < width; ++x) {
            const a = read('plain', x, y);
            const b = read('drawn', x, y);
            const onLine = nearLine(x, y);
            if (onLine && !nearMarker(x, y, 24) && x > 3 && y > 3 && x < width - 4 && y < height - 4) {
              const c = read('saved', x, y);
              linePixels += 1;
              const worst = Math.max(...b.map((v, i) => Math.abs(v - c[i])));
              if (worst > lineWorst) {
                lineWorst = worst;
                lineWorstAt = { at: [x, y], command: b, page: c };
              }
            }
            if (a[0] === b[0] && a[1] === b[1] && a[2] === b[2]) continue;
            count += 1;
            if (!onLine && !nearMarker(x, y, 20) && !inText(x, y) && stray.length < 5) stray.push([x, y]);
          }
        }
        const c0 = columns[0];
        let y = 10;
        while (y < height - 10 && (rows.some((r) => Math.abs(y + 0.5 - r) < 4) || nearMarker(c0, y, 24))) y += 1;
        const probe = (x, yy) => ({ drawn: read('drawn', x, yy), under: read('plain', x, yy) });
        const [dx, dy] = [Math.round(spots[0][0]), Math.round(spots[0][1])];
        return { count, stray, lineWorst, lineWorstAt, linePixels, column: c0,
          lineLeft: probe(Math.floor(c0 - 0.5), y), lineRight: probe(Math.floor(c0), y), beside: probe(Math.floor(c0) + 3, y),
          dot: read('drawn', dx, dy), ring: read('drawn', dx + 5, dy), outsideRing: probe(dx - 9, dy) };`,
      { columns, rows, spots, width, height, texts: [...texts.labels, ...texts.names.filter((n) => n.shown), ...texts.clusters] });
      console.log(`view --grid --markers at ${hash}: ${result.count} pixels drawn; on ${result.linePixels} pixels of ` +
        `the grid's lines the page's saved view differs by at most ${result.lineWorst}`);
      assert.deepStrictEqual(result.stray, [], 'pixels changed away from the grid and the markers');
      // A 1-px line over [c - 0.5, c + 0.5): white at 0.7 times the share of each pixel it covers.
      const blend = (under, share) => under.map((v) => Math.round(share * 0.7 * 255 + (1 - share * 0.7) * v));
      const c = result.column;
      const share = (k) => Math.max(0, Math.min(c + 0.5, k + 1) - Math.max(c - 0.5, k));
      const expect = (got, want, what) => assert.ok(got.every((v, i) => Math.abs(v - want[i]) <= 1), `${what}: ${got} against ${want}`);
      expect(result.lineLeft.drawn, blend(result.lineLeft.under, share(Math.floor(c - 0.5))), 'left part of the line');
      expect(result.lineRight.drawn, blend(result.lineRight.under, share(Math.floor(c))), 'right part of the line');
      expect(result.beside.drawn, result.beside.under, 'beside the line');
      expect(result.dot, [0x1f, 0x77, 0xb4], 'marker dot');
      expect(result.ring, [255, 255, 255], 'marker ring');
      expect(result.outsideRing.drawn, result.outsideRing.under, 'outside the marker');
      assert.ok(result.linePixels > 100 && result.lineWorst <= 3, `the page draws the grid otherwise: ${JSON.stringify(result)}`);
    });
  });
});

// The boxes of the page's texts, in the map's CSS px: markers' labels,
// cells' names (shown or given way) and clusters.
async function textBoxes(page) {
  return page.evaluate(() => {
    const origin = window.vantorelView.map.getContainer().getBoundingClientRect();
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left - origin.left, top: r.top - origin.top, right: r.right - origin.left,
        bottom: r.bottom - origin.top, text: e.innerText };
    };
    return {
      labels: Array.from(document.querySelectorAll('.marker-icon .marker-label'), box),
      names: Array.from(document.querySelectorAll('.grid-label span'), (e) => ({ ...box(e),
        shown: getComputedStyle(e).visibility === 'visible', moved: e.style.marginTop !== '' && e.style.marginTop !== '0px' })),
      clusters: Array.from(document.querySelectorAll('.marker-cluster'), box),
      dots: Array.from(document.querySelectorAll('.marker-icon .dot'), box),
    };
  });
}

test('vantorel-map view draws the page\'s texts where its saved view has them: labels, counts, cell names', async () => {
  assert.ok(mapTool, 'VANTOREL_MAP_TOOL must name the built vantorel-map');
  assert.strictEqual(process.getuid(), 0, 'this test serves the map with "runuser -u nobody", which needs root');
  const { levels } = readManifest(lossless);
  const fine = levels[1];
  const [width, height] = [800, 600];
  // Zoom 1 (the second level at its own pixels), centred on a cell's
  // centre: its name is in the middle of the view, cells are wide enough
  // to be named, and the view's corner is on a whole pixel.
  const [cx, cz] = [fine.firstCell.x + 2 * fine.cellSize, fine.firstCell.z + 2 * fine.cellSize];
  const [cu, cv] = apply(levels[0].worldToPixel, cx, cz);
  assert.strictEqual(cu, Math.round(cu), 'a cell centre off the first level\'s whole pixels');
  const hash = `#map=${levels[0].name}&x=${cx.toFixed(2)}&z=${cz.toFixed(2)}&zoom=1`;
  // Screen px of a world point, and the world point of a screen offset from the centre.
  const toScreen = (wx, wz) => {
    const [u, v] = apply(levels[0].worldToPixel, wx, wz);
    return [width / 2 + (u - cu) * 2, height / 2 + (v - cv) * 2];
  };
  const offset = (dx, dy) => apply(levels[0].pixelToWorld, cu + dx / 2, cv + dy / 2).map((v) => Number(v.toFixed(2)));
  const long = 'a very long label '.repeat(11).trim();
  const markers = [
    // Its dot on the middle cell's name, its label clear of the places
    // just above and below: the name moves up, the page's first choice.
    { at: offset(-25, 0), label: 'on the name' },
    { at: offset(-300, -200), label: long },
    { at: offset(-300, 150), label: 'north gate\nopen at night' },
    { at: offset(200, -200), label: '' },
    { at: offset(220, 180), label: 'pair 0' },
    { at: offset(222, 182), label: 'pair 1' },
  ].map(({ at, label }) => ({ x: at[0], z: at[1], label, kind: 'camp', color: '#1f77b4' }));
  await servedCopyWithMarkers(markers, async ({ copy, scratch, url }) => {
    const run = (name, extra) => {
      const file = path.join(scratch, name);
      childProcess.execFileSync(mapTool, ['view', copy, hash, '--size', `${width}x${height}`, '-o', file, ...extra]);
      return fs.readFileSync(file);
    };
    const images = { plain: run('plain.png', []), drawn: run('drawn.png', ['--grid', '--markers']),
      markersOnly: run('markers.png', ['--markers']) };
    await onPage(url + hash, { viewport: { width, height } }, async ({ page }) => {
      await viewSettled(page);
      await tilesSettled(page);
      await page.check('#grid-switch');
      await viewSettled(page);
      const texts = await textBoxes(page);
      const download = page.waitForEvent('download');
      await page.click('#save-view');
      images.saved = fs.readFileSync(await (await download).path());
      fs.writeFileSync(path.join(output, 'view-texts.png'), images.drawn);
      fs.writeFileSync(path.join(output, 'view-texts-page.png'), images.saved);
      // The page's own layout, which the command follows.
      const labels = Object.fromEntries(texts.labels.map((l) => [l.text.split('\n')[0].slice(0, 12), l]));
      for (const l of texts.labels) assert.ok(Number.isInteger(l.left) && Number.isInteger(l.top), `a label off whole px: ${JSON.stringify(l)}`);
      const inView = texts.names.filter((n) => n.left >= 1 && n.top >= 1 && n.right < width - 1 && n.bottom < height - 1);
      assert.deepStrictEqual(Object.keys(labels).sort(), ['a very long ', 'north gate', 'on the name'],
        'an empty label has no box; a gathered pair none either');
      assert.strictEqual(labels['a very long '].bottom - labels['a very long '].top, 3 * 16.25 + 2, 'cut to 3 lines');
      assert.strictEqual(labels['north gate'].bottom - labels['north gate'].top, 2 * 16.25 + 2);
      assert.deepStrictEqual(texts.clusters.map((c) => c.text), ['2']);
      const middle = texts.names.find((n) => n.text === 'grid_2_2');
      assert.ok(middle && middle.shown && middle.moved && middle.bottom <= height / 2 - 7,
        `the middle cell's name did not give way upwards: ${JSON.stringify(middle)}`);
      const check = await withImages(page, images, `
        const { names, clusters, labels, width, height, emptyAt } = arg;
        const same = (a, b) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
        const blend = (colour, alpha, under) => under.map((v) => Math.round(alpha * colour + (1 - alpha) * v));
        // Pixels of a box's inside that differ from its background over the map: its text's ink.
        const ink = (name, b, colour, alpha) => {
          let count = 0;
          for (let y = Math.ceil(b.top) + 1; y < Math.floor(b.bottom) - 1; ++y) {
            for (let x = Math.ceil(b.left) + 1; x < Math.floor(b.right) - 1; ++x) {
              const want = blend(colour, alpha, read('plain', x, y));
              if (read(name, x, y).some((v, i) => Math.abs(v - want[i]) > 24)) count += 1;
            }
          }
          return count;
        };
        const result = { labels: {}, names: [], outside: [] };
        for (const [key, b] of Object.entries(labels)) {
          const [left, top, bottom] = [b.left, b.top, b.bottom];
          const column = left + 4;
          // The box's top-left and bottom rows from the anchor, exact; its right edge within the renderers' widths.
          let right = left;
          while (right < width && !same(read('drawn', right, top + 1), read('plain', right, top + 1))) right += 1;
          result.labels[key] = {
            top: same(read('drawn', column, top), blend(255, 0.92, read('plain', column, top))),
            above: same(read('drawn', column, top - 1), read('plain', column, top - 1)),
            before: same(read('drawn', left - 1, top + 4), read('plain', left - 1, top + 4)),
            lastFullRow: same(read('drawn', column, Math.floor(bottom) - 1), blend(255, 0.92, read('plain', column, Math.floor(bottom) - 1))),
            belowBox: same(read('drawn', column, Math.ceil(bottom)), read('plain', column, Math.ceil(bottom))),
            rightEdge: right - b.right,
            ink: ink('drawn', b, 255, 0.92), pageInk: ink('saved', b, 255, 0.92),
          };
        }
        for (const n of names) {
          const x = Math.round((n.left + n.right) / 2);
          const top = Math.round(n.top);
          result.names.push({ text: n.text, shown: n.shown,
            top: same(read('drawn', x, top), blend(0, 0.6, read('plain', x, top))),
            above: same(read('drawn', x, top - 1), read('plain', x, top - 1)),
            ink: n.shown ? ink('drawn', n, 0, 0.6) : 0,
            // Without --grid no name is drawn.
            withoutGrid: (() => {
              for (let y = Math.ceil(n.top); y < Math.floor(n.bottom); ++y) {
                for (let xx = Math.ceil(n.left); xx < Math.floor(n.right); ++xx) {
                  if (!same(read('markersOnly', xx, y), read('plain', xx, y))) return [xx, y];
                }
              }
              return null;
            })() });
        }
        // Where an empty label's box would be: nothing.
        const [ex, ey] = emptyAt;
        for (let y = ey - 9; y < ey + 9; ++y) {
          for (let x = ex + 9; x < ex + 40; ++x) {
            if (!same(read('drawn', x, y), read('plain', x, y)) && result.outside.length < 5) result.outside.push([x, y]);
          }
        }
        // The cluster's count: white ink in its circle.
        const c = clusters[0];
        let white = 0;
        for (let y = Math.round(c.top) + 10; y < Math.round(c.bottom) - 10; ++y) {
          for (let x = Math.round(c.left) + 8; x < Math.round(c.right) - 8; ++x) if (read('drawn', x, y)[0] > 150) white += 1;
        }
        result.clusterInk = white;
        return result;`, { names: inView, clusters: texts.clusters, labels, width, height,
        emptyAt: toScreen(markers[3].x, markers[3].z).map(Math.round) });
      console.log(`view texts at ${hash}: ${JSON.stringify(check)}`);
      for (const [key, l] of Object.entries(check.labels)) {
        assert.deepStrictEqual({ top: l.top, above: l.above, before: l.before, lastFullRow: l.lastFullRow, belowBox: l.belowBox },
          { top: true, above: true, before: true, lastFullRow: true, belowBox: true }, `${key}: the label's box`);
        assert.ok(Math.abs(l.rightEdge) <= 3, `${key}: the box ends ${l.rightEdge} px from the page's`);
        assert.ok(l.ink > 30 && l.pageInk > 30, `${key}: no text in the box (${l.ink}, the page ${l.pageInk})`);
      }
      // The long label is cut to 14 em as the page cuts it.
      assert.ok(Math.abs(check.labels['a very long '].rightEdge) <= 1);
      for (const n of check.names) {
        if (n.shown) {
          assert.ok(n.top && n.above && n.ink > 20, `${n.text}: the name's box or text: ${JSON.stringify(n)}`);
        }
        assert.strictEqual(n.withoutGrid, null, `${n.text}: drawn without --grid`);
      }
      assert.ok(check.names.some((n) => n.shown), 'no cell name in view');
      assert.deepStrictEqual(check.outside, [], 'an empty label drew something');
      assert.ok(check.clusterInk > 10, 'no count in the cluster');
    });
  });
});

test('the legend names every mark on the map; a grid\'s names give way to markers\' labels', async () => {
  const { levels } = readManifest(webMap);
  const fine = levels[1];
  // Markers on the centres of cells, where the grid puts its names, and
  // one that is alone in its kind and colour.
  const onCentres = [];
  for (let r = 1; r < 4; ++r) {
    for (let c = 1; c < 4; ++c) {
      onCentres.push({ x: fine.firstCell.x + c * fine.cellSize, z: fine.firstCell.z + r * fine.cellSize,
        label: `camp ${r} ${c}`, kind: 'camp', color: '#1f77b4' });
    }
  }
  const markers = [...onCentres, { x: fine.firstCell.x, z: fine.firstCell.z, label: 'gate', kind: 'gate' }];
  const { copy, remove } = copyWithMarkers(markers);
  try {
    await onPage(fileUrl(copy), async ({ page }) => {
      await viewSettled(page);
      const legend = () => page.$$eval('#legend-list li', (all) => all.map((li) => ({ text: li.textContent,
        colours: Array.from(li.querySelectorAll('.swatch'), (s) => getComputedStyle(s).backgroundColor) })));
      assert.deepStrictEqual(await legend(), [
        { text: 'camp (9)', colours: ['rgb(31, 119, 180)'] },
        { text: 'gate (1)', colours: ['rgb(221, 51, 51)'] },
        { text: 'several markers: click to zoom in', colours: ['rgba(20, 60, 130, 0.9)'] },
      ]);
      // The legend's colours are the map's.
      const dots = await page.$$eval('.marker-icon .dot', (all) => [...new Set(all.map((d) => getComputedStyle(d).backgroundColor))]);
      for (const colour of dots) assert.ok(['rgb(31, 119, 180)', 'rgb(221, 51, 51)'].includes(colour), colour);
      await page.check('#grid-switch');
      await page.uncheck('#marker-kinds label:has-text("gate") input');
      await page.click('#pin-tool');
      await page.focus('#map');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.getElementById('pin-count').textContent === '1 pin');
      const lines = (await legend()).map((l) => l.text);
      assert.deepStrictEqual(lines, ['camp (9)', 'gate (1), hidden', 'several markers: click to zoom in',
        `cell grid: ${levels[0].cells} x ${levels[0].cells} cells of ${levels[0].cellSize} units`, 'edge of the capture',
        'pins (1)']);
      // It folds away and says so.
      await page.click('.legend-toggle');
      assert.strictEqual(await page.getAttribute('.legend-toggle', 'aria-expanded'), 'false');
      assert.ok(await page.locator('#legend-list').isHidden());
      await page.click('.legend-toggle');

      // Zoomed in so the cells in view have their names and the markers
      // their labels: no name lies on a marker or its label, and those
      // that moved still show.
      await page.evaluate(({ x, z }) => {
        const view = window.vantorelView;
        view.map.setView(view.toLatLng(x, z), 2, { animate: false });
      }, { x: fine.firstCell.x + 2 * fine.cellSize, z: fine.firstCell.z + 2 * fine.cellSize });
      await viewSettled(page);
      const placed = await page.evaluate(() => {
        const rect = (e) => e.getBoundingClientRect();
        const marks = Array.from(document.querySelectorAll('.marker-icon .dot, .marker-icon .marker-label, .marker-cluster, ' +
          '.leaflet-tooltip.marker-label'), rect);
        const names = Array.from(document.querySelectorAll('.grid-label span')).map((e) => ({ text: e.textContent, box: rect(e),
          shown: getComputedStyle(e).visibility === 'visible', moved: e.style.marginTop !== '0px' }));
        const hit = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        return { marks: marks.length, names: names.length,
          onMarks: names.filter((n) => n.shown && marks.some((m) => hit(n.box, m))).map((n) => n.text),
          moved: names.filter((n) => n.shown && n.moved).length, hidden: names.filter((n) => !n.shown).length };
      });
      console.log(`grid names against markers: ${JSON.stringify(placed)}`);
      assert.ok(placed.marks >= 2 && placed.names >= 2, JSON.stringify(placed));
      assert.deepStrictEqual(placed.onMarks, []);
      assert.ok(placed.moved > 0, 'no name moved out of the way');
      await page.screenshot({ path: path.join(output, 'legend-and-labels.png') });
      // Every text now shown: panel, legend, grid names, markers' and a pin's labels, a popup.
      await page.fill('#marker-search', 'camp 2 2');
      await page.press('#marker-search', 'Enter');
      await page.waitForSelector('.leaflet-popup .marker-popup');
      const contrast = await lowContrastTexts(page);
      // The popup's world x of "camp 2 2", whatever capture the test was given.
      const campX = (fine.firstCell.x + 2 * fine.cellSize).toFixed(2);
      for (const shown of ['legend', 'grid_2_2', 'camp 2 2', 'pin 1', campX]) {
        assert.ok(contrast.texts.some((t) => t.startsWith(shown)), `"${shown}" was not among the texts measured`);
      }
      assert.deepStrictEqual(contrast.low, []);
    });
  } finally {
    remove();
  }
});
