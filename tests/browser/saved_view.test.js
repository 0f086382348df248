// The saved view (save PNG) and vantorel-map view: the same pixels, grid,
// markers and texts for the same link, at 1x, 2x and 4x.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {
  lossless,
  output,
  kLanName,
  readManifest,
  apply,
  withImages,
  tilesSettled,
  viewSettled,
  open,
  onPage,
  fileUrl,
  serveAsNobody,
  rewriteManifestScript,
  useBrowser,
} = require('./helpers.js');

useBrowser();

const mapTool = process.env.VANTOREL_MAP_TOOL_PATH;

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

test('the saved view is the view command\'s image of the same link; from file:// the control is off and says why', async () => {
  assert.ok(mapTool, 'VANTOREL_MAP_TOOL_PATH must name the built vantorel-map');
  assert.strictEqual(process.getuid(), 0, 'this test serves the map with "runuser -u nobody", which needs root');
  const { levels } = readManifest(lossless);
  // A centre on a whole pixel of the first level, at zoom 1 (the second
  // level at its own pixels): the view's corner is on a whole pixel.
  const [x, z] = apply(levels[0].pixelToWorld, Math.round(levels[0].width * 0.4), Math.round(levels[0].height * 0.55));
  const hash = `#map=${levels[0].name}&x=${x.toFixed(2)}&z=${z.toFixed(2)}&zoom=1`;
  await onPage(fileUrl(lossless, hash), async ({ page }) => {
    await viewSettled(page);
    await tilesSettled(page);
    // Off once the tiles showed they cannot be read, saying why and what to do.
    await page.waitForFunction(() => document.getElementById('save-view').disabled);
    assert.match(await page.textContent('#save-note'), /^save PNG is off: from file:\/\/ .*Serve the map, or use vantorel-map view\.$/);
    assert.ok(await page.isVisible('#save-note'));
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
      // Served, the tiles can be read: "save PNG" stays on.
      assert.strictEqual(await page.isDisabled('#save-view'), false);
      assert.ok(await page.isHidden('#save-note'));
      const download = page.waitForEvent('download');
      await page.click('#save-view');
      const saved = fs.readFileSync(await (await download).path());
      const size = await page.evaluate(() => window.vantorel.app.map.getSize());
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

// How many pixels differ between a region of a screenshot and the same
// region of a saved view of the map's box (which starts at the page's top left).
async function differingInRegion(page, screenshot, saved, region) {
  return withImages(page, { a: screenshot, b: saved }, `
    let differ = 0;
    for (let j = arg.top; j < arg.bottom; ++j) {
      for (let i = arg.left; i < arg.right; ++i) {
        const [p, q] = [read('a', i, j), read('b', i, j)];
        if (p[0] !== q[0] || p[1] !== q[1] || p[2] !== q[2]) differ += 1;
      }
    }
    return differ;`, region);
}

test('past the last level the screen shows each pixel as a block, as the saved view draws it', async () => {
  assert.strictEqual(process.getuid(), 0, 'this test serves the map with "runuser -u nobody", which needs root');
  const { manifest, levels } = readManifest(lossless);
  const [x, z] = apply(levels[0].pixelToWorld, levels[0].width * 0.4, levels[0].height * 0.55);
  const zoom = manifest.pyramids[0].maxZoom + 2;
  const hash = `#map=${levels[0].name}&x=${x.toFixed(2)}&z=${z.toFixed(2)}&zoom=${zoom}`;
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-blocks-'));
  fs.chmodSync(scratch, 0o755);
  const copy = path.join(scratch, 'web-map');
  childProcess.execFileSync('sh', ['-c', 'umask 022 && cp -r "$0" "$1"', lossless, copy]);
  const { server, port } = serveAsNobody(copy);
  try {
    const { context, page } = await open(`http://${kLanName}:${await port}/index.html${hash}`);
    try {
      // Left of the panel, clear of the controls and the centre cross.
      const region = { left: 100, top: 120, right: 560, bottom: 380 };
      const compare = async () => {
        await viewSettled(page);
        await tilesSettled(page);
        await page.mouse.move(1270, 790);
        const screenshot = await page.screenshot();
        const download = page.waitForEvent('download');
        await page.click('#save-view');
        const saved = fs.readFileSync(await (await download).path());
        return differingInRegion(page, screenshot, saved, region);
      };
      const blocks = await compare();
      // The control: smoothed on screen, as before, the same check sees it.
      await page.addStyleTag({ content: '#map.overzoomed img.leaflet-tile { image-rendering: auto !important; }' });
      const smoothed = await compare();
      console.log(`zoom ${zoom}: ${blocks} pixels differ from the saved view; smoothed on screen ${smoothed}`);
      assert.strictEqual(blocks, 0);
      assert.ok(smoothed > 1000, `smoothed tiles differ in ${smoothed} pixels only: the check sees nothing`);
    } finally {
      await context.close();
    }
  } finally {
    server.kill();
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
      const size = await page.evaluate(() => window.vantorel.app.map.getSize());
      const measured = [[100, 300], [260, 300]];
      for (const [i, [sx, sy]] of measured.entries()) {
        await page.mouse.click(sx, sy);
        await page.waitForFunction((n) => document.getElementById('measure').textContent.startsWith(`path of ${n} `), i + 1);
      }
      await viewSettled(page);
      const shown = await page.evaluate(({ markers }) => {
        const view = window.vantorel.app;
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
  assert.ok(mapTool, 'VANTOREL_MAP_TOOL_PATH must name the built vantorel-map');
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
    const origin = window.vantorel.app.map.getContainer().getBoundingClientRect();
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
  assert.ok(mapTool, 'VANTOREL_MAP_TOOL_PATH must name the built vantorel-map');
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
