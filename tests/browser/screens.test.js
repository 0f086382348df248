// Phones and the panel: the page laid out for each screen, big enough to
// touch and read, the panel out of the map's way.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const {
  webMap,
  output,
  readCursor,
  readManifest,
  pixelsOf,
  tilesSettled,
  viewSettled,
  open,
  onPage,
  fileUrl,
  inside,
  useBrowser,
} = require('./helpers.js');

useBrowser();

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
    const firstZoom = await page.evaluate(() => window.vantorel.app.map.getZoom());
    await page.tap('.leaflet-control-zoom-in');
    // From the home view's fit between two levels to the next whole one.
    await page.waitForFunction((z) => window.vantorel.app.map.getZoom() === Math.round(z + 1), firstZoom);
    await viewSettled(page);
    const expected = await page.evaluate(() => window.vantorel.app.worldAt(window.vantorel.app.map.getCenter()));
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
    const view = window.vantorel.app;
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

// How much of the screen the panel covers, whether anything scrolls
// sideways, and where the centre cross and the whole image lie against it.
async function panelLayout(page) {
  return page.evaluate(() => {
    const width = window.innerWidth;
    const height = window.innerHeight;
    const panel = document.getElementById('panel').getBoundingClientRect();
    const overlap = (a0, a1, b0, b1) => Math.max(0, Math.min(a1, b1) - Math.max(a0, b0));
    const covered = overlap(panel.left, panel.right, 0, width) * overlap(panel.top, panel.bottom, 0, height);
    const view = window.vantorel.app;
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
      await page.waitForFunction(() => window.vantorel.app && window.vantorel.app.map);
      assert.strictEqual(await page.evaluate(() => !document.body.classList.contains('panel-collapsed')), open,
        `${screen.name}: the panel's state after a reload`);
    });
  }
});

// Every pair of the visible controls (the map's corner controls, the
// panel) that cover each other, with the px they share.
async function controlOverlaps(page) {
  return page.evaluate(() => {
    const named = (e) => e.id || Array.from(e.classList).find((c) => c.startsWith('leaflet-control-')) || e.className;
    const boxes = [document.getElementById('panel'), ...document.querySelectorAll('.leaflet-control')]
      .filter((e) => e.getClientRects().length && getComputedStyle(e).visibility === 'visible' && !e.hidden)
      .map((e) => ({ name: named(e), box: e.getBoundingClientRect() }));
    const found = [];
    for (let i = 0; i < boxes.length; ++i) {
      for (let j = i + 1; j < boxes.length; ++j) {
        const a = boxes[i].box;
        const b = boxes[j].box;
        const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
        const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
        if (w > 0 && h > 0) found.push(`${boxes[i].name} and ${boxes[j].name}: ${Math.round(w * h)} px²`);
      }
    }
    return { controls: boxes.length, found };
  });
}

test('no control covers another on any screen, with the panel, the legend and the overview open or folded', async () => {
  const screens = [
    { name: 'desktop', viewport: { width: 1280, height: 800 } },
    { name: 'desktop-1080', viewport: { width: 1920, height: 1080 } },
    { name: 'phone-portrait', viewport: { width: 390, height: 844 }, phone: true },
    { name: 'phone-landscape', viewport: { width: 844, height: 390 }, phone: true },
    { name: 'tablet', viewport: { width: 820, height: 1180 }, phone: true },
  ];
  const problems = [];
  for (const screen of screens) {
    const options = { viewport: screen.viewport, ...(screen.phone ? { deviceScaleFactor: 2, isMobile: true, hasTouch: true } : {}) };
    await onPage(fileUrl(webMap), options, async ({ page }) => {
      await viewSettled(page);
      const set = async (selector, open, isOpen) => {
        if (await page.evaluate(isOpen) !== open) await page.click(selector);
        await viewSettled(page);
      };
      // Two pins: the panel at its tallest, with their list.
      await set('#panel-toggle', true, () => !document.body.classList.contains('panel-collapsed'));
      await page.click('#pin-tool');
      await page.focus('#map');
      await page.keyboard.press('Enter');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.getElementById('pin-count').textContent === '2 pins');
      await page.click('#pin-tool');
      // Opened in turn, then both asked for (a phone keeps one of them open).
      const extras = [[false, false], [true, false], [false, true], [true, true]];
      for (const panel of [true, false]) {
        for (const [legend, overview] of extras) {
          await set('#panel-toggle', panel, () => !document.body.classList.contains('panel-collapsed'));
          await set('.legend-toggle', false, () => !document.getElementById('legend-list').hidden);
          await set('.overview-toggle', false, () => !document.querySelector('.overview-map').hidden);
          if (legend) await set('.legend-toggle', true, () => !document.getElementById('legend-list').hidden);
          if (overview) await set('.overview-toggle', true, () => !document.querySelector('.overview-map').hidden);
          const shown = await page.evaluate(() => [!document.getElementById('legend-list').hidden,
            !document.querySelector('.overview-map').hidden]);
          const { controls, found } = await controlOverlaps(page);
          const label = `${screen.name}, panel ${panel ? 'open' : 'folded'}, legend ${shown[0] ? 'open' : 'folded'}, ` +
            `overview ${shown[1] ? 'open' : 'folded'}`;
          console.log(`figures: overlaps on ${label}: ${found.length} of ${controls} controls` +
            (found.length ? ` (${found.join('; ')})` : ''));
          if (found.length) problems.push(`${label}: ${found.join('; ')}`);
          if (found.length) await page.screenshot({ path: path.join(output, `overlap-${screen.name}-${panel}-${legend}-${overview}.png`) });
        }
      }
    });
  }
  assert.deepStrictEqual(problems, []);
});

test('printed: the map with its scale, orientation and legend, nothing to click', async () => {
  await onPage(fileUrl(webMap), async ({ page }) => {
    await tilesSettled(page);
    // Folded on screen, the legend is printed open.
    await page.click('.legend-toggle');
    assert.ok(await page.isHidden('#legend-list'));
    await page.emulateMedia({ media: 'print' });
    const shown = await page.evaluate(() => {
      const visible = (selector) => Array.from(document.querySelectorAll(selector))
        .some((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility === 'visible');
      const names = ['#map', 'img.leaflet-tile', '#scale', '#orientation', '#legend-list', '#panel',
        '.leaflet-control-zoom', '#home', '#overview', '#centre-mark', '.legend-toggle'];
      return Object.fromEntries(names.map((name) => [name, visible(name)]));
    });
    assert.deepStrictEqual(shown, { '#map': true, 'img.leaflet-tile': true, '#scale': true, '#orientation': true,
      '#legend-list': true, '#panel': false, '.leaflet-control-zoom': false, '#home': false, '#overview': false,
      '#centre-mark': false, '.legend-toggle': false });
    await page.pdf({ path: path.join(output, 'print.pdf'), landscape: true });
  });
});
