// The view in the address and going places: links restore and follow the
// view, go-to and home land exactly, the map cannot be dragged away.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const {
  webMap,
  readCursor,
  readManifest,
  imagePlacement,
  viewSettled,
  open,
  onPage,
  fileUrl,
  pointAt,
  centreOf,
  useBrowser,
} = require('./helpers.js');

useBrowser();

function parseHash(hash) {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  return { map: params.get('map'), x: Number(params.get('x')), z: Number(params.get('z')),
    zoom: Number(params.get('zoom')) };
}

// Whether the view is the whole image as large as the part the panel
// leaves free takes it, as on load and after "home": inside that part and
// as wide or as high as it (the zoom between two levels).
async function showsWholeMap(page) {
  await viewSettled(page);
  const fit = await homeFit(page);
  return fit.inside && fit.fills;
}

async function homeFit(page) {
  return page.evaluate(() => {
    const view = window.vantorel.app;
    const map = view.map;
    const nw = map.latLngToContainerPoint(view.imageBounds.getNorthWest());
    const se = map.latLngToContainerPoint(view.imageBounds.getSouthEast());
    const size = map.getSize();
    const panel = document.getElementById('panel');
    const free = getComputedStyle(panel).position === 'absolute' ? size.x - panel.getBoundingClientRect().width - 16 : size.x;
    return { inside: nw.x >= -0.5 && nw.y >= -0.5 && se.x <= free + 0.5 && se.y <= size.y + 0.5,
      fills: se.x - nw.x >= free - 1 || se.y - nw.y >= size.y - 1,
      share: (se.x - nw.x) * (se.y - nw.y) / (size.x * size.y), zoom: map.getZoom() };
  });
}

test('the home view fills the free part; a link without a zoom keeps its point; "copy link" copies the view', async () => {
  const { levels } = readManifest(webMap);
  const [x, z] = pointAt(levels, 0.3, 0.7).map((v) => Number(v.toFixed(2)));
  await onPage(fileUrl(webMap), async ({ page }) => {
    await viewSettled(page);
    const fit = await homeFit(page);
    console.log(`figures: home view at 1280x800: the image covers ${(fit.share * 100).toFixed(1)}% of the map at zoom ` +
      `${fit.zoom.toFixed(2)}`);
    assert.ok(fit.inside && fit.fills, JSON.stringify(fit));
    // The link of a view between levels names the nearer whole zoom.
    assert.strictEqual(parseHash(await page.evaluate(() => location.hash)).zoom, Math.round(fit.zoom));
    await page.fill('#goto-point', `${x}, ${z}`);
    await page.press('#goto-point', 'Enter');
    await viewSettled(page);
    await page.click('#copy-link');
    await page.waitForFunction(() => /link/.test(document.getElementById('copied').textContent));
    const copied = await page.textContent('#copied');
    assert.strictEqual(copied, `copied the link: ${await page.evaluate(() => location.href)}`);
    assert.deepStrictEqual(parseHash(copied.slice(copied.indexOf('#'))), { map: levels[0].name, x, z,
      zoom: Math.round(fit.zoom) });
  });
  // Hand-made links: no zoom (the home view's scale), or a finer level named (its zoom).
  const cases = [[`#map=${levels[0].name}&x=${x}&z=${z}`, null], [`#map=${levels[1].name}&x=${x}&z=${z}`, 1]];
  for (const [hash, zoom] of cases) {
    await onPage(fileUrl(webMap, hash), async ({ page }) => {
      const [cx, cz] = await centreOf(page);
      assert.ok(Math.abs(cx - x) <= 0.01 && Math.abs(cz - z) <= 0.01, `${hash}: centre ${cx}, ${cz}`);
      const fit = await homeFit(page);
      assert.ok(zoom === null ? Math.abs(fit.zoom - (await page.evaluate(() => {
        const view = window.vantorel.app;
        return view.map.getBoundsZoom(view.imageBounds, false, [0, 0]);
      }))) < 1.5 : fit.zoom === zoom, `${hash}: zoom ${fit.zoom}`);
    });
  }
});

test('the view lives in the address: restored on load, kept as it moves, and after a reload', async () => {
  const { levels } = readManifest(webMap);
  const b = levels[0].bounds;
  const x = Number((b.minX + (b.maxX - b.minX) * 0.4).toFixed(2));
  const z = Number((b.minZ + (b.maxZ - b.minZ) * 0.6).toFixed(2));
  await onPage(fileUrl(webMap, `#map=${levels[0].name}&x=${x}&z=${z}&zoom=1`), async ({ page }) => {
    await viewSettled(page);
    assert.strictEqual(await page.evaluate(() => window.vantorel.app.map.getZoom()), 1);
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
      const view = window.vantorel.app;
      return view.worldAt(view.map.getCenter());
    });
    assert.ok(Math.abs(moved.x - expected[0]) <= 0.006 && Math.abs(moved.z - expected[1]) <= 0.006,
      `hash ${JSON.stringify(moved)} against the centre ${expected}`);
    assert.ok(Math.abs(moved.x - x) > 1, 'the drag moved the view');

    // A reload comes back to the same view.
    await page.reload();
    await page.waitForFunction(() => window.vantorel.app && window.vantorel.app.map);
    await viewSettled(page);
    const again = await page.evaluate(() => {
      const view = window.vantorel.app;
      return { centre: view.worldAt(view.map.getCenter()), zoom: view.map.getZoom() };
    });
    assert.strictEqual(again.zoom, moved.zoom);
    assert.ok(Math.abs(again.centre[0] - moved.x) <= 0.01 && Math.abs(again.centre[1] - moved.z) <= 0.01,
      `after the reload ${again.centre}, linked ${moved.x}, ${moved.z}`);

    // A link pasted into the address of the open page.
    const pasted = `#map=${levels[0].name}&x=${b.minX + 10}&z=${b.minZ + 10}&zoom=0`;
    await page.evaluate((hash) => { location.hash = hash; }, pasted);
    await page.waitForFunction(() => window.vantorel.app.map.getZoom() === 0);
  });

  // An unknown or malformed hash: the whole map, quietly.
  // (A link without a zoom keeps its point: below.)
  for (const hash of ['#map=nowhere&x=1&z=2&zoom=0', '#map=map1&x=abc&z=2&zoom=0', '#x=1', '#%%%', '#map=map1&x=1&z=2&zoom=1.5']) {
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
      return page.evaluate(() => window.vantorel.app.worldAt(window.vantorel.app.map.getCenter()));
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
      const view = window.vantorel.app;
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
      await page.waitForFunction((zoom) => window.vantorel.app.map.getZoom() === zoom, zoom);
      const [cx, cz] = await centreOf(page);
      const mapCentre = await page.evaluate(() => window.vantorel.app.worldAt(window.vantorel.app.map.getCenter()));
      assert.ok(Math.abs(cx - x) <= 0.005 && Math.abs(cz - z) <= 0.005, `${hash}: centre ${cx}, ${cz}`);
      assert.ok(Math.abs(mapCentre[0] - x) <= 0.01 && Math.abs(mapCentre[1] - z) <= 0.01,
        `${hash}: the map's own centre ${mapCentre}`);
      assert.strictEqual(await page.evaluate(() => location.hash), hash, 'the address keeps the pasted place');
    }

    // Go-to at the coarsest zoom keeps the typed point, not a pixel's.
    await page.evaluate((zoom) => window.vantorel.app.map.setZoom(zoom, { animate: false }), pyramid.minZoom);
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
