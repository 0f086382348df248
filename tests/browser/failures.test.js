// A missing or damaged file of a built map says so on the page, naming it.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { webMap, fileUrl, copyOfMap, rewriteManifestScript, newContext, useBrowser } = require('./helpers.js');

useBrowser();

test('a missing or damaged file says so on the page, naming it', async () => {
  const cases = [
    { name: 'no map.js', damage: (copy) => fs.rmSync(path.join(copy, 'map.js')), file: 'map.js' },
    { name: 'map.js cut short', file: 'map.js', damage: (copy) => {
      const file = path.join(copy, 'map.js');
      fs.writeFileSync(file, fs.readFileSync(file, 'utf8').slice(0, 300));
    } },
    { name: 'no pyramids', file: 'map.js', text: /"pyramids"/,
      damage: (copy) => rewriteManifestScript(copy, (data) => { delete data.pyramids; }) },
    { name: 'a transform of 5 numbers', file: 'map.js', text: /"worldToPixel"/,
      damage: (copy) => rewriteManifestScript(copy, (data) => { data.maps[0].worldToPixel.pop(); }) },
    { name: 'no leaflet/', file: 'leaflet/leaflet.js', damage: (copy) => fs.rmSync(path.join(copy, 'leaflet'),
      { recursive: true }) },
    { name: 'no tiles/', file: 'tiles/', damage: (copy) => fs.rmSync(path.join(copy, 'tiles'), { recursive: true }) },
  ];
  for (const { name, damage, file, text } of cases) {
    const { copy, remove } = copyOfMap(webMap);
    try {
      damage(copy);
      const context = await newContext({ viewport: { width: 1280, height: 800 } });
      try {
        const page = await context.newPage();
        await page.goto(fileUrl(copy));
        await page.waitForSelector('#failure:not([hidden])', { timeout: 20000 });
        const message = await page.textContent('#failure');
        console.log(`${name}: ${message}`);
        assert.ok(message.includes(file), `${name}: "${message}" does not name ${file}`);
        assert.match(message, /vantorel-map build/, name);
        if (text) assert.match(message, text, name);
        const box = await page.locator('#failure').boundingBox();
        assert.ok(box && box.width > 100 && box.height > 30, `${name}: the message is not in view`);
      } finally {
        await context.close();
      }
    } finally {
      remove();
    }
  }
});
