// Pins: the list finds, renames and deletes one; a file to import is
// checked whole before anything is kept.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { webMap, readManifest, viewSettled, onPage, fileUrl, pointAt, centreOf, useBrowser } = require('./helpers.js');

useBrowser();

test('pins: the list finds, renames and deletes one; a file to import is checked whole before anything is kept', async () => {
  const { levels } = readManifest(webMap);
  const b = levels[0].bounds;
  const at = (fx, fz) => pointAt(levels, fx, fz).map((v) => Number(v.toFixed(2)));
  const good = [
    { x: at(0.2, 0.3)[0], z: at(0.2, 0.3)[1], label: 'north camp' },
    { x: at(0.7, 0.6)[0], z: at(0.7, 0.6)[1], label: 'south depot' },
    { x: at(0.4, 0.8)[0], z: at(0.4, 0.8)[1], label: 'Depot\nwest side' },
  ];
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-pins-'));
  const file = (name, content) => {
    const where = path.join(scratch, name);
    fs.writeFileSync(where, content);
    return where;
  };
  // Each refused whole, with one line naming the file and the fault.
  const refused = [
    { name: 'object.json', content: JSON.stringify({ pins: good }), says: /an object where a list of pins belongs/ },
    { name: 'cut.json', content: JSON.stringify(good).slice(0, 40), says: /is not JSON/ },
    { name: 'text-x.json', content: JSON.stringify([good[0], { x: '5', z: good[1].z }]), says: /pin 2: "x" is not a number/ },
    { name: 'no-z.json', content: JSON.stringify([{ x: good[0].x, label: 'a' }]), says: /pin 1: "z" is not a number/ },
    { name: 'too-far.json', content: '[{"x": 1e400, "z": 0}]', says: /pin 1: "x" is not a number/ },
    { name: 'outside.json', content: JSON.stringify([good[0], { x: b.maxX + 5000, z: b.minZ }]),
      says: /pin 2 at -?[\d.]+, -?[\d.]+ is outside the map/ },
    { name: 'label-number.json', content: JSON.stringify([{ ...good[0], label: 7 }]), says: /pin 1: "label" is not text/ },
    { name: 'label-long.json', content: JSON.stringify([{ ...good[0], label: 'x'.repeat(501) }]),
      says: /pin 1: "label" is longer than 500 characters/ },
    { name: 'big.json', content: `[${' '.repeat(1 << 20)}]`, says: /is larger than 1024 KiB/ },
    { name: 'items.json', content: JSON.stringify([good[0], [1, 2]]), says: /pin 2 is not an object/ },
  ];
  try {
    await onPage(fileUrl(webMap), async ({ page }) => {
      await viewSettled(page);
      const status = () => page.evaluate(() => ({ text: document.getElementById('copied').textContent,
        problem: document.getElementById('copied').classList.contains('problem') }));
      const importFile = async (where) => {
        const before = await page.textContent('#copied');
        await page.setInputFiles('#import-pins', where);
        await page.waitForFunction((text) => document.getElementById('copied').textContent !== text, before);
        return status();
      };
      for (const { name, content, says } of refused) {
        const line = await importFile(file(name, content));
        assert.ok(line.problem, `${name}: ${line.text}`);
        assert.ok(line.text.startsWith(`could not import ${name}: `) && !line.text.includes('\n'), `${name}: ${line.text}`);
        assert.match(line.text, says, name);
        assert.strictEqual(await page.textContent('#pin-count'), 'no pins', `${name} left pins`);
        // The next import starts from a different line.
        await page.evaluate(() => { document.getElementById('copied').textContent = ''; });
      }
      const goodFile = file('good.json', JSON.stringify(good));
      assert.deepStrictEqual(await importFile(goodFile), { text: 'imported 3 pins from good.json', problem: false });
      assert.deepStrictEqual(await page.evaluate(() => window.vantorel.app.pins), good);
      await page.evaluate(() => { document.getElementById('copied').textContent = ''; });
      assert.deepStrictEqual(await importFile(goodFile),
        { text: 'imported 0 pins from good.json (3 already there)', problem: false });
      assert.strictEqual(await page.textContent('#pin-count'), '3 pins');

      // The list filters as one types; Enter goes to the first and opens its popup.
      const listed = () => page.$$eval('#pin-list button.go', (all) => all.map((e) => e.textContent));
      assert.deepStrictEqual(await listed(), ['north camp', 'south depot', 'Depot']);
      await page.fill('#pin-search', 'depot');
      assert.deepStrictEqual(await listed(), ['south depot', 'Depot']);
      await page.press('#pin-search', 'Enter');
      await page.waitForSelector('.leaflet-popup .marker-popup');
      const centre = await centreOf(page);
      assert.ok(Math.abs(centre[0] - good[1].x) < 1e-6 && Math.abs(centre[1] - good[1].z) < 1e-6, `went to ${centre}`);
      assert.strictEqual(await page.textContent('.leaflet-popup .marker-popup .text'), 'south depot');

      // Renaming one: Escape keeps the old name, Enter the new one, on the map and after a reload.
      await page.click('#pin-list li:nth-child(1) button[aria-label^="rename"]');
      await page.fill('#pin-list input', 'thrown away');
      await page.press('#pin-list input', 'Escape');
      assert.deepStrictEqual(await listed(), ['south depot', 'Depot']);
      await page.click('#pin-list li:nth-child(1) button[aria-label^="rename"]');
      await page.fill('#pin-list input', 'south depot (burnt)');
      await page.press('#pin-list input', 'Enter');
      assert.deepStrictEqual(await page.evaluate(() => window.vantorel.app.pins.map((p) => p.label)),
        ['north camp', 'south depot (burnt)', good[2].label]);
      assert.ok((await page.$$eval('.pin-icon .marker-label', (all) => all.map((e) => e.textContent))).includes('south depot (burnt)'));
      // Deleting one takes that pin only, whichever the filter shows.
      await page.click('#pin-list li:nth-child(2) button[aria-label^="delete"]');
      assert.deepStrictEqual(await page.evaluate(() => window.vantorel.app.pins.map((p) => p.label)),
        ['north camp', 'south depot (burnt)']);
      await page.reload();
      await page.waitForFunction(() => document.getElementById('pin-count').textContent === '2 pins');
      assert.deepStrictEqual(await listed(), ['north camp', 'south depot (burnt)']);
      // What "export pins" writes is what import takes back.
      const download = page.waitForEvent('download');
      await page.click('#export-pins');
      const exported = await (await download).path();
      await page.click('#clear-pins');
      await page.setInputFiles('#import-pins', exported);
      await page.waitForFunction(() => document.getElementById('pin-count').textContent === '2 pins');
      assert.deepStrictEqual(await page.evaluate(() => window.vantorel.app.pins.map((p) => p.label)),
        ['north camp', 'south depot (burnt)']);
    });
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});

// Pins spread over the map, as a file to import.
function spreadPins(levels, count) {
  const b = levels[0].bounds;
  const side = Math.ceil(Math.sqrt(count));
  const pins = [];
  for (let i = 0; i < count; ++i) {
    const fx = ((i % side) + 0.5) / side;
    const fz = (Math.floor(i / side) + 0.5) / side;
    pins.push({ x: Number((b.minX + (b.maxX - b.minX) * fx).toFixed(2)),
      z: Number((b.minZ + (b.maxZ - b.minZ) * fz).toFixed(2)), label: `camp ${i + 1}` });
  }
  return pins;
}

test('figures: importing 1,000, 5,000 and 10,000 pins, a reload with them and a pan', async () => {
  const { levels } = readManifest(webMap);
  const counts = (process.env.VANTOREL_PIN_COUNTS || '1000,5000,10000').split(',').map(Number);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-many-pins-'));
  try {
    for (const count of counts) {
      const where = path.join(scratch, `pins-${count}.json`);
      fs.writeFileSync(where, JSON.stringify(spreadPins(levels, count)));
      await onPage(fileUrl(webMap), async ({ page }) => {
        await viewSettled(page);
        const shown = `${count} pins`;
        const waitForPins = () => page.waitForFunction((text) => document.getElementById('pin-count').textContent === text,
          shown, { timeout: 240000, polling: 50 });
        let start = Date.now();
        await page.setInputFiles('#import-pins', where);
        await waitForPins();
        const imported = Date.now() - start;
        console.log(`figures: ${count} pins: import ${imported} ms`);
        start = Date.now();
        await page.reload({ waitUntil: 'commit' });
        await page.waitForFunction(() => window.vantorel.app && window.vantorel.app.map, null, { timeout: 240000 });
        await waitForPins();
        const reloaded = Date.now() - start;
        // A pan of the home view moves every pin on screen.
        const panned = await page.evaluate(() => {
          const from = performance.now();
          window.vantorel.app.map.panBy([100, 60], { animate: false });
          return performance.now() - from;
        });
        console.log(`figures: ${count} pins: reload ${reloaded} ms, pan ${panned.toFixed(0)} ms`);
        assert.strictEqual(await page.evaluate(() => window.vantorel.app.pins.length), count);
      });
    }
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
