// The web map vantorel-map wrote for a capture of the simulated game, opened
// from file:// in Debian's chromium: the coordinates it shows under the
// cursor must be where the ground under the cursor says it is.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const webMap = process.env.VANTOREL_WEB_MAP;
const output = process.env.VANTOREL_BROWSER_OUTPUT || path.join(os.tmpdir(), 'vantorel-browser-output');
const browserPath = process.env.VANTOREL_CHROMIUM || '/usr/bin/chromium';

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

// The colour of one screen pixel of a screenshot, decoded by the page's
// own canvas (no PNG library needed).
async function pixelOf(page, png, x, y) {
  return page.evaluate(
    async ({ data, x, y }) => {
      const image = new Image();
      image.src = 'data:image/png;base64,' + data;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return Array.from(context.getImageData(x, y, 1, 1).data);
    },
    { data: png.toString('base64'), x, y }
  );
}

// The current zoom's tiles all loaded and faded in fully, and no zoom
// animation running: a screenshot taken earlier blends tiles or levels.
// (Leaflet may keep the previous zoom's tiles underneath for a while.)
async function tilesSettled(page) {
  await page.waitForFunction(() => {
    const zoom = window.vantorelView.map.getZoom();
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

test('the web map shows where the ground under the cursor lies', async () => {
  assert.ok(webMap, 'VANTOREL_WEB_MAP must name the folder vantorel-map built');
  const index = path.join(webMap, 'index.html');
  assert.ok(fs.existsSync(index), `${index} is missing`);
  const manifest = JSON.parse(fs.readFileSync(path.join(webMap, 'map.json'), 'utf8'));
  const levels = manifest.pyramids[0].maps.map((name) => manifest.maps.find((m) => m.name === name));
  assert.ok(levels.length >= 2, 'the capture needs two levels of detail');
  fs.rmSync(output, { recursive: true, force: true });
  fs.mkdirSync(output, { recursive: true });
  console.log(`screenshots go to ${output}`);

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath,
    headless: true,
    viewport: { width: 1280, height: 800 },
    deviceScaleFactor: 1,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const requests = [];
  try {
    const page = context.pages()[0] || (await context.newPage());
    page.on('request', (request) => requests.push(request.url()));
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto('file://' + index);
    await page.waitForFunction(() => window.vantorelView && window.vantorelView.map);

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
        left: Math.max(topLeft.x, 60), right: Math.min(bottomRight.x, window.innerWidth - 10),
        top: Math.max(topLeft.y, panel.bottom + 10), bottom: Math.min(bottomRight.y, window.innerHeight - 50),
      };
    });
    assert.ok(area.right - area.left > 20 && area.bottom - area.top > 20, `no room on the map: ${JSON.stringify(area)}`);
    const places = [[0.2, 0.3], [0.5, 0.5], [0.8, 0.75], [0.35, 0.8], [0.75, 0.2]].map(([fx, fy]) =>
      [Math.floor(area.left + fx * (area.right - area.left)), Math.floor(area.top + fy * (area.bottom - area.top))]);
    for (const [i, [x, y]] of places.entries()) {
      // The middle of the screen pixel, whose colour the screenshot holds.
      await page.mouse.move(x + 0.5, y + 0.5);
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
      assert.match(cell, /row \d+, column \d+/, cell);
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
    await page.mouse.move(zx + 0.5, zy + 0.5);
    const shown = readCursor(await page.textContent('#cursor'));
    const shot = await page.screenshot({ path: path.join(output, 'zoom-1.png') });
    const ground = decodeGround(await pixelOf(page, shot, zx, zy), shown.x, shown.z);
    console.log(`zoom 1 at screen ${zx},${zy}: shown ${shown.x}, ${shown.z}; ground ${ground.x.toFixed(3)}, ` +
      `${ground.z.toFixed(3)}`);
    assert.ok(ground.blockMatches);
    assert.ok(Math.abs(ground.x - shown.x) <= tolerance1 + 0.005, `x off at zoom 1`);
    assert.ok(Math.abs(ground.z - shown.z) <= tolerance1 + 0.005, `z off at zoom 1`);

    // A click copies the point and says so.
    await page.mouse.click(zx + 0.5, zy + 0.5);
    await page.waitForFunction(() => /copied/.test(document.getElementById('copied').textContent));
    const copied = await page.textContent('#copied');
    await page.screenshot({ path: path.join(output, 'copied.png') });
    console.log(copied);
    assert.strictEqual(copied, `copied: ${shown.x.toFixed(2)}, ${shown.z.toFixed(2)}`);

    assert.deepStrictEqual(errors, []);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  // Everything came from the file system.
  const remote = requests.filter((url) => !url.startsWith('file://') && !url.startsWith('data:'));
  assert.deepStrictEqual(remote, []);
});
