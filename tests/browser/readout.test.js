// The readout: the world point under the cursor is where the ground says it
// is, read at the centre of the CSS pixel; before the mouse moves, at the
// map's centre, with the orientation and the capture's figures.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const {
  webMap,
  lossless,
  output,
  readCursor,
  readManifest,
  pixelsOf,
  tilesSettled,
  imagePlacement,
  worldAtScreen,
  viewSettled,
  open,
  onPage,
  fileUrl,
  zoomOf,
  centreOf,
  inside,
  useBrowser,
} = require('./helpers.js');

useBrowser();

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

async function pixelOf(page, png, x, y) {
  return (await pixelsOf(page, png, [[x, y]]))[0];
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
  const { levels } = readManifest(lossless);
  assert.ok(levels.length >= 2, 'the capture needs two levels of detail');
  const { context, page, requests, errors } = await open(fileUrl(lossless));
  try {
    // The first level at its own resolution: zoom 0.
    await page.evaluate(() => {
      const first = window.vantorel.app.levels[0];
      window.vantorel.app.map.setView([-first.height / 2, first.width / 2], 0, { animate: false });
    });
    await tilesSettled(page);
    const firstPixel = levels[0].cellSize / levels[0].tileSide;
    const tolerance0 = Math.max(firstPixel, kColourStep);
    // Five places on the map's image, clear of the zoom buttons (top left),
    // the scale bar (bottom left) and the panel (top right).
    const area = await page.evaluate(() => {
      const view = window.vantorel.app;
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
    await page.waitForFunction(() => window.vantorel.app.map.getZoom() === 1);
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

test('the readout is the world point at the centre of the CSS pixel under the cursor', async () => {
  const { levels } = readManifest(webMap);
  await onPage(fileUrl(webMap), async ({ page }) => {
    for (const zoom of [0, 1]) {
      await page.evaluate((zoom) => {
        const first = window.vantorel.app.levels[0];
        window.vantorel.app.map.setView([-first.height / 2, first.width / 2], zoom, { animate: false });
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
        await page.waitForFunction((z) => window.vantorel.app.map.getZoom() !== z, zoom);
      }
      const centre = await centreOf(page);
      const shown = readCursor(await page.textContent('#cursor'));
      assert.ok(Math.abs(shown.x - centre[0]) <= 0.006 && Math.abs(shown.z - centre[1]) <= 0.006,
        `${step}: readout ${shown.x}, ${shown.z}; centre ${centre}`);
      assert.ok(await page.isVisible('#centre-mark'), `${step}: no centre cross`);
    }
    // The overview: the whole map small, the view outlined; a click on it
    // centres the view there. Zoomed in, so the view is smaller than the map.
    await page.evaluate(() => window.vantorel.app.map.setZoom(window.vantorel.app.pyramid.maxZoom, { animate: false }));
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
      const view = window.vantorel.app;
      const box = document.querySelector('#overview .overview-map').getBoundingClientRect();
      const target = view.toLatLng(view.levels[0].bounds.minX + 20, view.levels[0].bounds.maxZ - 20);
      const p = view.overview.small.latLngToContainerPoint(target);
      return { x: box.left + p.x, y: box.top + p.y };
    });
    await page.mouse.click(small.x, small.y);
    await page.waitForFunction(({ x, y }) => {
      const view = window.vantorel.app;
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
