// Served over plain http by another user from a LAN name, and the
// requests and bytes of the first view.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { webMap, kLanName, tilesSettled, open, fileUrl, serveAsNobody, useBrowser } = require('./helpers.js');

useBrowser();

test('served by another user over plain http from a LAN name, it loads and copying keeps the keys', async () => {
  // runuser needs root: this test runs the web server as the user nobody, so
  // it must run as root, and fails plainly when not.
  assert.strictEqual(process.getuid(), 0,
    'this test serves the map with "runuser -u nobody", which needs root: run it as root');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-served-'));
  // mkdtemp makes a folder only its owner may enter; the copy inside gets
  // its modes from the build (cp keeps them, less the umask 022).
  fs.chmodSync(scratch, 0o755);
  const copy = path.join(scratch, 'web-map');
  childProcess.execFileSync('sh', ['-c', 'umask 022 && cp -r "$0" "$1"', webMap, copy]);
  const { server, port } = serveAsNobody(copy);
  try {
    const url = `http://${kLanName}:${await port}/index.html`;
    const failed = [];
    const { context, page, errors, requests } = await open(url);
    page.on('response', (response) => { if (response.status() >= 400) failed.push(`${response.status()} ${response.url()}`); });
    try {
      assert.strictEqual(await page.evaluate(() => window.isSecureContext), false, 'a LAN name over http');
      await tilesSettled(page);
      assert.deepStrictEqual(failed, []);
      await page.mouse.click(640, 420);
      await page.waitForFunction(() => /^(copied|could not copy): /.test(document.getElementById('copied').textContent));
      assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'map', 'the map kept the focus');
      const before = await page.evaluate(() => window.vantorel.app.map.getCenter());
      await page.keyboard.press('ArrowRight');
      await page.waitForFunction((lng) => window.vantorel.app.map.getCenter().lng !== lng, before.lng);
      assert.deepStrictEqual(errors, []);
      // Served, the page reads map.json and not map.js.
      assert.strictEqual(await page.evaluate(() => window.vantorel.app.manifestFile), 'map.json');
      assert.strictEqual(await page.locator('#source-note').isHidden(), true);
      const manifests = requests.filter((r) => /\/map\.js(on)?$/.test(new URL(r).pathname)).map((r) => new URL(r).pathname);
      assert.deepStrictEqual(manifests, ['/map.json']);
    } finally {
      await context.close();
    }
    // An edited map.json is what a served page shows; without it, map.js, saying so.
    const manifestPath = path.join(copy, 'map.json');
    const edited = JSON.parse(fs.readFileSync(manifestPath, 'utf8'));
    edited.level = 'Edited';
    fs.writeFileSync(manifestPath, JSON.stringify(edited));
    const again = await open(`http://${kLanName}:${await port}/index.html`);
    try {
      assert.strictEqual(await again.page.title(), 'Vantorel - Edited');
    } finally {
      await again.context.close();
    }
    fs.rmSync(manifestPath);
    const fallback = await open(`http://${kLanName}:${await port}/index.html`);
    try {
      assert.strictEqual(await fallback.page.evaluate(() => window.vantorel.app.manifestFile), 'map.js');
      assert.match(await fallback.page.textContent('#source-note'), /^map\.json could not be read \(HTTP 404\): using map\.js\.$/);
    } finally {
      await fallback.context.close();
    }
  } finally {
    server.kill();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});

test('figures: requests and bytes of the first view', async () => {
  // The first view's budgets: requests and bytes of every file it reads.
  // The home view fills the free part at a zoom between two levels, with
  // the finer level's tiles: 17 tiles at 1280 x 800, where the whole zoom
  // below it (a fifth of the screen) took 5.
  const budgets = { 1280: { requests: 24, bytes: 500e3 }, 3840: { requests: 100, bytes: 1.5e6 } };
  for (const [width, height] of [[1280, 800], [3840, 2160]]) {
    const { context, page, requests } = await open(fileUrl(webMap), { viewport: { width, height } });
    try {
      await tilesSettled(page);
      const files = requests.filter((url) => url.startsWith('file://'));
      const bytes = files.reduce((sum, url) => sum + fs.statSync(decodeURIComponent(new URL(url).pathname)).size, 0);
      const tiles = files.filter((url) => /\/tiles\//.test(url));
      const tileBytes = tiles.reduce((sum, url) => sum + fs.statSync(decodeURIComponent(new URL(url).pathname)).size, 0);
      console.log(`figures: first view at ${width}x${height}: ${files.length} requests, ${bytes} bytes ` +
        `(${tiles.length} tiles, ${tileBytes} bytes)`);
      assert.ok(files.length <= budgets[width].requests, `${width}x${height}: ${files.length} requests`);
      assert.ok(bytes <= budgets[width].bytes, `${width}x${height}: ${bytes} bytes`);
    } finally {
      await context.close();
    }
  }
});
