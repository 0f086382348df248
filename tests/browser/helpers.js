// What the browser test's files share. They open the web maps vantorel-map
// wrote for a capture of the simulated game, in Debian's chromium. One,
// with lossless tiles, is read back pixel by pixel: the coordinates it
// shows under the cursor must be where the ground under the cursor says it
// is. The other, with the default tiles and a markers file, is used as a
// map maker would: links, going to a point, the grid, markers, pins,
// measuring, the wheel, the keyboard, a phone, and served by a web server
// of another user over plain http. Each *.test.js file is one feature.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const webMap = process.env.VANTOREL_WEB_MAP;
const lossless = process.env.VANTOREL_WEB_MAP_LOSSLESS;
const twoCaptures = process.env.VANTOREL_WEB_MAP_TWO;
const output = process.env.VANTOREL_BROWSER_OUTPUT || path.join(os.tmpdir(), 'vantorel-browser-output');
const browserPath = process.env.VANTOREL_CHROMIUM || '/usr/bin/chromium';

// A name on the local network: plain http to it is not a secure context.
const kLanName = 'vantorel.test';

function readCursor(text) {
  const match = /x: (-?[\d.]+), z: (-?[\d.]+)/.exec(text);
  assert.ok(match, `no coordinates in "${text}"`);
  return { x: Number(match[1]), z: Number(match[2]) };
}

function readManifest(folder) {
  const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'map.json'), 'utf8'));
  const levels = manifest.pyramids[0].maps.map((name) => manifest.maps.find((m) => m.name === name));
  return { manifest, levels };
}

function apply(m, a, b) {
  return [m[0] * a + m[1] * b + m[2], m[3] * a + m[4] * b + m[5]];
}

// PNGs decoded by the page's own canvas (no PNG library needed), then
// `body` run in the page with `read(name, x, y)` giving a pixel's RGB,
// `decoded` the images and `arg`.
async function withImages(page, images, body, arg) {
  return page.evaluate(async ({ images, source, arg }) => {
    const decoded = {};
    for (const [name, data] of Object.entries(images)) {
      const image = new Image();
      image.src = 'data:image/png;base64,' + data;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      decoded[name] = { width: image.width, height: image.height,
        pixels: context.getImageData(0, 0, image.width, image.height).data };
    }
    const read = (name, x, y) => {
      const d = decoded[name];
      const i = (y * d.width + x) * 4;
      return [d.pixels[i], d.pixels[i + 1], d.pixels[i + 2]];
    };
    // eslint-disable-next-line no-new-func
    return new Function('read', 'decoded', 'arg', source)(read, decoded, arg);
  }, { images: Object.fromEntries(Object.entries(images).map(([k, v]) => [k, v.toString('base64')])), source: body, arg });
}

// The colours of pixels of a screenshot.
async function pixelsOf(page, png, points) {
  return withImages(page, { png }, 'return arg.map(([x, y]) => read("png", x, y));', points);
}

// The current zoom's tiles all loaded and faded in fully, and no zoom
// animation running: a screenshot taken earlier blends tiles or levels.
// (Leaflet may keep the previous zoom's tiles underneath for a while.)
async function tilesSettled(page) {
  await page.waitForFunction(() => {
    // Past the last level the last level's tiles are enlarged.
    const view = window.vantorel.app;
    const zoom = Math.max(view.pyramid.minZoom, Math.min(Math.round(view.map.getZoom()), view.pyramid.maxZoom));
    const tiles = Array.from(document.querySelectorAll('img.leaflet-tile'))
      .filter((t) => new RegExp(`/tiles/\\d+/${zoom}/`).test(t.src));
    return tiles.length > 0 &&
      tiles.every((t) => t.complete && t.classList.contains('leaflet-tile-loaded') &&
        (t.style.opacity === '' || t.style.opacity === '1')) &&
      !document.querySelector('.leaflet-zoom-anim');
  }, null, { timeout: 60000 });
}

// Where the first level's image lies on screen and how many CSS px one of
// its pixels takes.
async function imagePlacement(page) {
  return page.evaluate(() => {
    const map = window.vantorel.app.map;
    const origin = map.latLngToContainerPoint([0, 0]);
    return { left: origin.x, top: origin.y, scale: Math.pow(2, map.getZoom()), zoom: map.getZoom() };
  });
}

// The world point at a continuous screen position, from the manifest alone.
function worldAtScreen(levels, placement, sx, sy) {
  return apply(levels[0].pixelToWorld, (sx - placement.left) / placement.scale, (sy - placement.top) / placement.scale);
}

// No pan or zoom animation running. Leaflet starts an animated zoom on the
// next animation frame, so two frames pass before looking.
async function viewSettled(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.waitForFunction(() => {
    const map = window.vantorel.app && window.vantorel.app.map;
    return map && !map._animatingZoom && !document.querySelector('.leaflet-zoom-anim') &&
      !(map._panAnim && map._panAnim._inProgress);
  });
}

let browser;

const launchArgs = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-proxy-server',
  `--host-resolver-rules=MAP ${kLanName} 127.0.0.1`];

// A page of its own context; every request and page error recorded.
async function open(url, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1, ...options });
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  await page.waitForFunction(() => window.vantorel.app && window.vantorel.app.map);
  return { context, page, requests, errors };
}

// Runs `body` on a page of its own; the page must raise no error.
async function onPage(url, options, body) {
  if (typeof options === 'function') [options, body] = [{}, options];
  const opened = await open(url, options);
  try {
    await body(opened);
    assert.deepStrictEqual(opened.errors, []);
  } finally {
    await opened.context.close();
  }
}

function fileUrl(folder, hash = '') {
  return 'file://' + path.join(folder, 'index.html') + hash;
}

// Serves `folder` over http as the user nobody; resolves to its port.
function serveAsNobody(folder) {
  const server = childProcess.spawn('runuser', ['-u', 'nobody', '--', '/usr/bin/python3', '-u', '-m', 'http.server',
    '0', '--bind', '127.0.0.1', '--directory', folder], { stdio: ['ignore', 'pipe', 'pipe'] });
  const port = new Promise((resolve, reject) => {
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const match = / port (\d+)/.exec(text);
      if (match) resolve(Number(match[1]));
    });
    server.stderr.on('data', (chunk) => { text += chunk; });
    server.on('exit', (code) => reject(new Error(`the server ended (${code}): ${text}`)));
  });
  return { server, port };
}

// A point of the first level's area at fractions of its width and depth.
function pointAt(levels, fx, fz) {
  const b = levels[0].bounds;
  return [b.minX + (b.maxX - b.minX) * fx, b.minZ + (b.maxZ - b.minZ) * fz];
}

async function zoomOf(page) {
  return page.evaluate(() => window.vantorel.app.map.getZoom());
}

// The world point at the map's centre, as the page keeps it.
async function centreOf(page) {
  await viewSettled(page);
  return page.evaluate(() => window.vantorel.app.centreWorld());
}

// A copy of a built map to damage; removed with the returned function.
function copyOfMap(folder) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-copy-'));
  const copy = path.join(scratch, 'web-map');
  fs.cpSync(folder, copy, { recursive: true });
  return { copy, remove: () => fs.rmSync(scratch, { recursive: true, force: true }) };
}

function rewriteManifestScript(copy, change) {
  const text = fs.readFileSync(path.join(copy, 'map.js'), 'utf8');
  const data = JSON.parse(text.replace(/^window\.VANTOREL_MAP = /, '').replace(/;\s*$/, ''));
  change(data);
  fs.writeFileSync(path.join(copy, 'map.js'), `window.VANTOREL_MAP = ${JSON.stringify(data)};\n`);
}

function inside(point, box) {
  return point[0] >= box.left && point[0] <= box.right && point[1] >= box.top && point[1] <= box.bottom;
}

// WCAG's contrast ratio of two sRGB colours.
function contrastRatio(a, b) {
  const luminance = (rgb) => {
    const [r, g, b2] = rgb.map((v) => {
      const c = v / 255;
      return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b2;
  };
  const [l1, l2] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (l1 + 0.05) / (l2 + 0.05);
}

// Every text of the panel, the map's controls, its markers', grid's and
// pins' labels and its popups, against what is behind it, from the page's
// own computed styles: backgrounds from the element out; where none is
// opaque the map's ground shows through, so the worse of a black and a
// white ground counts. Those under 4.5:1 are returned.
async function lowContrastTexts(page) {
  const texts = await page.evaluate(() => {
    const parse = (text) => (text.match(/[\d.]+/g) || []).map(Number);
    const found = [];
    const roots = [document.getElementById('panel'), ...document.querySelectorAll('.leaflet-control, ' +
      '.leaflet-marker-pane, .leaflet-tooltip-pane, .leaflet-popup-pane')];
    for (const root of roots) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const element = node.parentElement;
        if (!node.textContent.trim() || !element.getClientRects().length || getComputedStyle(element).visibility !== 'visible') continue;
        const layers = [];
        let opaque = false;
        for (let e = element; e; e = e.parentElement) {
          const [r, g, b, a = 1] = parse(getComputedStyle(e).backgroundColor);
          if (a > 0) layers.push([r, g, b, a]);
          if (a >= 1) {
            opaque = true;
            break;
          }
        }
        const [r, g, b, a = 1] = parse(getComputedStyle(element).color);
        for (const ground of opaque ? [[0, 0, 0]] : [[0, 0, 0], [255, 255, 255]]) {
          let back = ground;
          for (const [lr, lg, lb, la] of [...layers].reverse()) {
            back = [lr * la + back[0] * (1 - la), lg * la + back[1] * (1 - la), lb * la + back[2] * (1 - la)];
          }
          found.push({ text: node.textContent.trim().slice(0, 30), colour: [r * a + back[0] * (1 - a),
            g * a + back[1] * (1 - a), b * a + back[2] * (1 - a)], back });
        }
      }
    }
    return found;
  });
  const low = texts.map((t) => ({ ...t, ratio: contrastRatio(t.colour, t.back) })).filter((t) => t.ratio < 4.5)
    .map((t) => `"${t.text}" ${t.ratio.toFixed(2)}:1 on ${t.back.map(Math.round)}`);
  return { count: texts.length, low, texts: texts.map((t) => t.text) };
}

// Markers of the given points written into a copy's map.js, as a build
// with --markers writes them.
function copyWithMarkers(markers) {
  const copied = copyOfMap(webMap);
  rewriteManifestScript(copied.copy, (data) => { data.markers = markers; });
  return copied;
}

// A browser context of the file's chromium, for a case that opens its
// pages its own way.
function newContext(options) {
  return browser.newContext(options);
}

// Each test file's chromium: launched before its first case, closed after
// its last. Screenshots of every file go to one folder.
function useBrowser() {
  test.before(async () => {
    assert.ok(webMap && lossless && twoCaptures,
      'VANTOREL_WEB_MAP, VANTOREL_WEB_MAP_LOSSLESS and VANTOREL_WEB_MAP_TWO must name folders vantorel-map built');
    for (const folder of [webMap, lossless, twoCaptures]) {
      assert.ok(fs.existsSync(path.join(folder, 'index.html')), `${folder}/index.html is missing`);
    }
    fs.mkdirSync(output, { recursive: true });
    console.log(`screenshots go to ${output}`);
    browser = await chromium.launch({ executablePath: browserPath, headless: true, args: launchArgs });
  });

  test.after(async () => {
    if (browser) await browser.close();
  });
}

module.exports = {
  webMap,
  lossless,
  twoCaptures,
  output,
  kLanName,
  readCursor,
  readManifest,
  apply,
  withImages,
  pixelsOf,
  tilesSettled,
  imagePlacement,
  worldAtScreen,
  viewSettled,
  open,
  onPage,
  fileUrl,
  serveAsNobody,
  pointAt,
  zoomOf,
  centreOf,
  copyOfMap,
  rewriteManifestScript,
  inside,
  lowContrastTexts,
  copyWithMarkers,
  newContext,
  useBrowser,
};
