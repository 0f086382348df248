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
  lowContrastTexts,
  useBrowser,
} = require('./helpers.js');

useBrowser();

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
    await page.click('#measure-tool');
    assert.strictEqual(await page.locator('#measure').isHidden(), true);
  });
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
      assert.strictEqual(await page.evaluate(() => window.vantorel.app.map.getZoom()), before + 1, `${step} px`);
    }
    await page.click('.home-button');
    await viewSettled(page);
    const before = await page.evaluate(() => window.vantorel.app.map.getZoom());
    await page.mouse.dblclick(500, 400);
    await page.waitForFunction((z) => window.vantorel.app.map.getZoom() === z + 1, before);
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
    assert.strictEqual(await page.evaluate(() => window.vantorel.app.map.getZoom()), firstZoom + 1, '"+" zoomed in');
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
    await page.waitForFunction((z) => window.vantorel.app.map.getZoom() === z + 1, before);
    await viewSettled(page);
    assert.strictEqual(await zoomOf(page), before + 1, 'twenty 5 px steps');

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
    assert.strictEqual(await page.locator('#measure').isHidden(), true, 'Escape ends measuring');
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
