// Markers from a build: labels as text, kinds with their own layer and
// count, a list that finds them, and 100,000 of them.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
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
  pointAt,
  centreOf,
  copyWithMarkers,
  newContext,
  useBrowser,
} = require('./helpers.js');

useBrowser();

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
    assert.strictEqual(await page.evaluate(() => window.vantorel.app.copies), 0);
    await page.reload();
    await page.waitForFunction(() => document.getElementById('pin-count').textContent === '1 pin');
    await page.click('#clear-pins');
    assert.strictEqual(await page.textContent('#pin-count'), 'no pins');
  });
});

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
          const view = window.vantorel.app;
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
        const set = window.vantorel.app.markers;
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
    const context = await newContext({ viewport: { width: 1280, height: 800 } });
    try {
      const page = await context.newPage();
      const started = Date.now();
      await page.goto(fileUrl(copy));
      await page.waitForFunction(() => window.vantorel.app && window.vantorel.app.map &&
        document.querySelectorAll('.marker-cluster').length > 0, null, { timeout: 120000 });
      await tilesSettled(page);
      const shown = Date.now() - started;
      const panned = await page.evaluate(() => new Promise((resolve) => {
        const map = window.vantorel.app.map;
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

test('a label as long as a build takes opens a popup that fits the map and scrolls, its close button in reach', async () => {
  const { levels } = readManifest(webMap);
  const at = (fx, fz) => pointAt(levels, fx, fz).map((v) => Number(v.toFixed(2)));
  // 1,000 bytes, the build's most: 500 one-letter lines.
  const tall = 'a\n'.repeat(500);
  const [x, z] = at(0.5, 0.5);
  const copied = copyWithMarkers([{ x, z, label: tall }]);
  try {
    await onPage(fileUrl(copied.copy), async ({ page }) => {
      await viewSettled(page);
      const fits = async (how) => {
        await page.waitForSelector('.leaflet-popup .marker-popup');
        await viewSettled(page);
        const seen = await page.evaluate(() => {
          const map = document.getElementById('map').getBoundingClientRect();
          const close = document.querySelector('.leaflet-popup-close-button').getBoundingClientRect();
          const content = document.querySelector('.leaflet-popup-content');
          return { mapTop: map.top, mapBottom: map.bottom, closeTop: close.top, closeBottom: close.bottom,
            scrolls: content.scrollHeight > content.clientHeight,
            popup: document.querySelector('.leaflet-popup').getBoundingClientRect().height };
        });
        console.log(`${how}: ${JSON.stringify(seen)}`);
        assert.ok(seen.closeTop >= seen.mapTop && seen.closeBottom <= seen.mapBottom, `${how}: ${JSON.stringify(seen)}`);
        assert.ok(seen.scrolls, `${how}: the text does not scroll`);
        // Closing fades the popup out before it goes.
        await page.click('.leaflet-popup-close-button');
        await page.waitForFunction(() => !document.querySelector('.leaflet-popup'));
      };
      // Found in the list (the view centred on it), and clicked 30 px below the map's top.
      await page.fill('#marker-search', 'a');
      await page.press('#marker-search', 'Enter');
      await fits('found');
      await page.evaluate(() => {
        const view = window.vantorel.app;
        const marker = view.markers.all[0];
        const shift = view.map.latLngToContainerPoint(marker.latlng).y - 30;
        view.map.panBy([0, shift], { animate: false });
      });
      await viewSettled(page);
      await page.click('.marker-icon .dot');
      await fits('near the top');
    });
  } finally {
    copied.remove();
  }
});
