#!/usr/bin/env node
// Screenshots of web maps that vantorel-map built, on the screens a map
// maker uses: desktop at 1280 x 800 and 1920 x 1080, a 390 x 844 phone
// upright and on its side (touch), an 820 x 1180 tablet (touch). Each page
// is opened from file:// with the same hash, and shot once its tiles have
// loaded and faded in. For before and after pictures of the page: run it
// on the maps two builds of the tool made of the same capture.
//
//   node tools/web_map_screenshots.js OUT FOLDER [HASH]
//
// Needs playwright-core from tests/browser/node_modules and Debian's
// chromium (VANTOREL_CHROMIUM names another). Not part of scripts/test.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require(path.join(__dirname, '..', 'tests', 'browser', 'node_modules', 'playwright-core'));

const screens = [
  { name: 'desktop-1280x800', viewport: { width: 1280, height: 800 } },
  { name: 'desktop-1920x1080', viewport: { width: 1920, height: 1080 } },
  { name: 'phone-portrait-390x844', viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true },
  { name: 'phone-landscape-844x390', viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true },
  { name: 'tablet-820x1180', viewport: { width: 820, height: 1180 }, isMobile: true, hasTouch: true },
];

async function main() {
  const [out, folder, hash = ''] = process.argv.slice(2);
  if (!out || !folder || !fs.existsSync(path.join(out, 'index.html'))) {
    console.error('usage: web_map_screenshots.js OUT FOLDER [HASH]   (OUT: a folder vantorel-map build wrote)');
    process.exit(2);
  }
  fs.mkdirSync(folder, { recursive: true });
  const url = 'file://' + path.resolve(out, 'index.html') + hash;
  const browser = await chromium.launch({ executablePath: process.env.VANTOREL_CHROMIUM || '/usr/bin/chromium',
    headless: true, args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'] });
  try {
    for (const screen of screens) {
      const { name, ...options } = screen;
      const context = await browser.newContext({ deviceScaleFactor: 1, ...options });
      const page = await context.newPage();
      const started = Date.now();
      await page.goto(url);
      // Any page of the tool's: Leaflet's tiles in place, complete and
      // faded in, and no zoom animation running.
      await page.waitForFunction(() => {
        const tiles = Array.from(document.querySelectorAll('img.leaflet-tile'));
        return tiles.length > 0 && tiles.every((t) => t.complete && t.classList.contains('leaflet-tile-loaded') &&
          (t.style.opacity === '' || t.style.opacity === '1')) && !document.querySelector('.leaflet-zoom-anim');
      }, null, { timeout: 60000 });
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const file = path.join(folder, `${name}.png`);
      await page.screenshot({ path: file });
      console.log(`${file} (${Date.now() - started} ms)`);
      await context.close();
    }
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(String(error && error.stack || error));
  process.exit(1);
});
