// The measure tool, the wheel, double-clicks and the keyboard.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const {
  webMap,
  readCursor,
  readManifest,
  imagePlacement,
  worldAtScreen,
  viewSettled,
  onPage,
  fileUrl,
  zoomOf,
  pointAt,
  copyWithMarkers,
  lowContrastTexts,
  useBrowser,
} = require('./helpers.js');

useBrowser();

// A step of `levels` from `zoom`: the home view's fit may fall between two
// levels; a step from there ends on a whole one.
function oneLevel(zoom, levels) {
  return Math.round(zoom + levels);
}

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
    assert.strictEqual(await page.evaluate(() => window.vantorel.app.copies), 0);
    // The length is on the map too, beside the last point.
    const label = await page.evaluate(() => {
      const element = document.querySelector('.measure-label span');
      const box = element.getBoundingClientRect();
      return { text: element.textContent, left: box.left, top: box.top };
    });
    const last = points[points.length - 1];
    assert.strictEqual(label.text, `${shown.toFixed(2)} units`);
    assert.ok(Math.abs(label.left - last[0]) < 30 && Math.abs(label.top - last[1]) < 30, JSON.stringify(label));
    // Leaving the tool keeps the path; "clear path" takes it away.
    await page.click('#measure-tool');
    assert.strictEqual(await page.getAttribute('#measure-tool', 'aria-pressed'), 'false');
    assert.match(await page.textContent('#measure'), /^path of 3 /);
    assert.strictEqual(await page.locator('.measure-label').count(), 1);
    await page.click('#clear-measure');
    assert.strictEqual(await page.locator('#measure').isHidden(), true);
    assert.strictEqual(await page.locator('.measure-label').count(), 0);
  });
});

test('pin and measure take clicks on a marker\'s dot, its label and a cluster, at the marker\'s point', async () => {
  const { levels } = readManifest(webMap);
  const at = (fx, fz) => pointAt(levels, fx, fz).map((v) => Number(v.toFixed(2)));
  const [a, b, c] = [at(0.2, 0.2), at(0.8, 0.25), at(0.45, 0.8)];
  const near = at(0.6, 0.6);
  // Two markers a hundredth of a unit apart: one cluster, their mean a whole hundredth.
  const pair = [[near[0], near[1]], [near[0] + 0.02, near[1] - 0.02]];
  const copied = copyWithMarkers([{ x: a[0], z: a[1], label: 'A' }, { x: b[0], z: b[1], label: 'B' },
    { x: c[0], z: c[1], label: 'C' }, ...pair.map(([x, z], i) => ({ x, z, label: `pair ${i}` }))]);
  try {
    await onPage(fileUrl(copied.copy), async ({ page }) => {
      await viewSettled(page);
      assert.strictEqual(await page.locator('.marker-cluster').count(), 1, 'the pair is one cluster');
      await page.click('#measure-tool');
      // A's dot, B's label, C's dot, then A's label again: a closed triangle.
      for (const [i, target] of ['[title="A"] .dot', '[title="B"] .marker-label', '[title="C"] .dot',
        '[title="A"] .marker-label'].entries()) {
        await page.click(`.marker-icon${target}`);
        await page.waitForFunction((n) => window.vantorel.app.measure.points.length === n, i + 1);
      }
      assert.deepStrictEqual(await page.evaluate(() => window.vantorel.app.measure.points), [a, b, c, a]);
      const length = Math.hypot(b[0] - a[0], b[1] - a[1]) + Math.hypot(c[0] - b[0], c[1] - b[1]) +
        Math.hypot(a[0] - c[0], a[1] - c[1]);
      const area = Math.abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
      assert.strictEqual(await page.textContent('#measure'),
        `path of 4 points: ${length.toFixed(2)} world units, closed, area ${area.toFixed(2)} square units`);
      assert.strictEqual(await page.textContent('.measure-label span'), `${length.toFixed(2)} units, area ${area.toFixed(2)}`);
      // The popup stays shut while a tool takes the clicks.
      assert.strictEqual(await page.locator('.leaflet-popup').count(), 0);

      // Pins: on a label and on the cluster, which does not zoom.
      await page.click('#pin-tool');
      const zoom = await zoomOf(page);
      await page.click('.marker-icon[title="B"] .marker-label');
      await page.click('.marker-cluster');
      await page.waitForFunction(() => window.vantorel.app.pins.length === 2);
      assert.deepStrictEqual(await page.evaluate(() => window.vantorel.app.pins.map((p) => [p.x, p.z])),
        [b, [near[0] + 0.01, near[1] - 0.01]]);
      assert.strictEqual(await zoomOf(page), zoom);
      // With no tool a marker opens its popup again.
      await page.click('#pin-tool');
      await page.click('.marker-icon[title="C"] .dot');
      await page.waitForSelector('.leaflet-popup .marker-popup');
      assert.strictEqual(await page.evaluate(() => window.vantorel.app.pins.length), 2);
    });
  } finally {
    copied.remove();
  }
});

test('one wheel step is one zoom level; a double-click zooms and copies nothing', async () => {
  await onPage(fileUrl(webMap), async ({ page }) => {
    await viewSettled(page);
    for (const step of [100, 120]) {
      const before = await page.evaluate(() => window.vantorel.app.map.getZoom());
      await page.mouse.move(640, 400);
      await page.evaluate(() => {
        window.vantorel.app.zoomEnds = 0;
        window.vantorel.app.map.once('zoomend', () => { window.vantorel.app.zoomEnds += 1; });
      });
      await page.mouse.wheel(0, -step);
      await page.waitForFunction(() => window.vantorel.app.zoomEnds === 1);
      await viewSettled(page);
      const zoom = await page.evaluate(() => window.vantorel.app.map.getZoom());
      assert.ok(zoom === oneLevel(before, 1), `${step} px: from ${before} to ${zoom}`);
    }
    await page.click('.home-button');
    await viewSettled(page);
    const before = await page.evaluate(() => window.vantorel.app.map.getZoom());
    await page.mouse.dblclick(500, 400);
    await page.waitForFunction((z) => window.vantorel.app.map.getZoom() === z, oneLevel(before, 1));
    // A single click after it copies its own point; had the double-click
    // copied, its copy would have come first.
    await viewSettled(page);
    await page.mouse.click(700, 500);
    await page.waitForFunction(() => /copied/.test(document.getElementById('copied').textContent));
    assert.strictEqual(await page.evaluate(() => window.vantorel.app.copies), 1);
  });
});

test('with the keyboard alone the readout follows the centre', async () => {
  await onPage(fileUrl(webMap), async ({ page }) => {
    await viewSettled(page);
    const firstZoom = await page.evaluate(() => window.vantorel.app.map.getZoom());
    await page.keyboard.press('Tab');
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'map');
    for (const key of ['ArrowRight', 'ArrowRight', 'ArrowDown', '+']) {
      await page.keyboard.press(key);
      await viewSettled(page);
      const expected = await page.evaluate(() => window.vantorel.app.worldAt(window.vantorel.app.map.getCenter()));
      const shown = readCursor(await page.textContent('#cursor'));
      assert.ok(Math.abs(shown.x - expected[0]) <= 0.006 && Math.abs(shown.z - expected[1]) <= 0.006,
        `${key}: ${shown.x}, ${shown.z} against the centre ${expected}`);
    }
    assert.ok(await zoomOf(page) === oneLevel(firstZoom, 1), '"+" zoomed in');
  });
});

test('every zoom key is one level, with or without Shift', async () => {
  await onPage(fileUrl(webMap), async ({ page }) => {
    await viewSettled(page);
    await page.focus('#map');
    const table = [['Shift+Equal', 1], ['Shift+Minus', -1], ['Equal', 1], ['Minus', -1], ['NumpadAdd', 1],
      ['Shift+NumpadAdd', 1], ['NumpadSubtract', -1]];
    for (const [key, levels] of table) {
      const before = await zoomOf(page);
      await page.keyboard.press(key);
      await page.waitForFunction((z) => window.vantorel.app.map.getZoom() !== z, before);
      await viewSettled(page);
      const zoom = await zoomOf(page);
      assert.ok(zoom === oneLevel(before, levels), `${key}: from ${before} to ${zoom}`);
    }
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
    await page.waitForFunction((z) => window.vantorel.app.map.getZoom() === z, oneLevel(before, 1));
    await viewSettled(page);
    assert.ok(await zoomOf(page) === oneLevel(before, 1), 'twenty 5 px steps');

    // The image's left edge 200 px left of the middle at a fine zoom: two
    // notches out near it, each keeping the world point under the cursor.
    await page.evaluate(() => {
      const view = window.vantorel.app;
      const zoom = view.pyramid.maxZoom + 1;
      view.map.setView([-view.levels[0].height / 2, 200 / Math.pow(2, zoom)], zoom, { animate: false });
    });
    await viewSettled(page);
    const edge = await page.evaluate(() => window.vantorel.app.map.latLngToContainerPoint([0, 0]).x);
    const cursor = [Math.round(edge + 40), 400];
    await page.mouse.move(cursor[0], cursor[1]);
    let placement = await imagePlacement(page);
    const under = worldAtScreen(levels, placement, cursor[0], cursor[1]);
    for (let i = 0; i < 2; ++i) {
      const zoom = await zoomOf(page);
      await page.mouse.wheel(0, 100);
      await page.waitForFunction((z) => window.vantorel.app.map.getZoom() === z - 1, zoom);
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
    const [pin, centre] = await page.evaluate(() => [window.vantorel.app.pins[0], window.vantorel.app.centreWorld()]);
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
      points.push(await page.evaluate(() => window.vantorel.app.centreWorld()));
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
    assert.strictEqual(await page.getAttribute('#measure-tool', 'aria-pressed'), 'false', 'Escape ends measuring');
    assert.match(await page.textContent('#measure'), /^path of 2 /, 'the path stays until cleared');
    assert.strictEqual(await page.evaluate(() => window.vantorel.app.copies), 0);

    // Every text of the panel and the map's controls against what is
    // behind it, from the page's own computed styles (over the map's grey).
    await page.fill('#goto-point', 'north gate');
    await page.press('#goto-point', 'Enter');
    const { count, low } = await lowContrastTexts(page);
    assert.ok(count > 10, `only ${count} texts found`);
    assert.deepStrictEqual(low, []);
  });
});
