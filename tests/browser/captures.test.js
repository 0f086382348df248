// The level, its captures and their images named on the page; switching
// captures keeps the world point in view.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const {
  webMap,
  twoCaptures,
  output,
  readManifest,
  tilesSettled,
  viewSettled,
  onPage,
  fileUrl,
  useBrowser,
} = require('./helpers.js');

useBrowser();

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
        const view = window.vantorel.app;
        return { centre: view.worldAt(view.map.getCenter()), zoom: view.map.getZoom(), first: view.levels[0].name };
      });
      assert.strictEqual(now.first, other.name);
      assert.strictEqual(now.zoom, 0, 'the same scale on a capture of the same pixels per unit');
      assert.ok(Math.abs(now.centre[0] - x) <= 0.01 && Math.abs(now.centre[1] - z) <= 0.01,
        `switched to ${now.centre}, was at ${x}, ${z}`);
    });
});
