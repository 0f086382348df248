// The cell grid names each cell where it is; the legend names every mark,
// and the grid's names give way to markers' labels.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const {
  webMap,
  output,
  readManifest,
  tilesSettled,
  imagePlacement,
  worldAtScreen,
  viewSettled,
  onPage,
  fileUrl,
  lowContrastTexts,
  copyWithMarkers,
  useBrowser,
} = require('./helpers.js');

useBrowser();

test('the grid names each cell where it is', async () => {
  const { levels } = readManifest(webMap);
  await onPage(fileUrl(webMap), async ({ page }) => {
    await page.check('#grid-switch');
    // The second level at twice its own pixels: cells wide enough for labels.
    const fine = levels[1];
    await page.evaluate(({ x, z }) => {
      const view = window.vantorel.app;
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
    await page.evaluate(() => window.vantorel.app.map.setZoom(window.vantorel.app.pyramid.minZoom, { animate: false }));
    await viewSettled(page);
    const cellPx = await page.evaluate(() => {
      const view = window.vantorel.app;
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
        const view = window.vantorel.app;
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
