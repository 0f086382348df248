import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import test from 'node:test';
import { cssColour, markStyleVariables } from '../src/mark_style.js';

test('a colour with an opacity below 1 is written as rgba()', () => {
  assert.equal(cssColour('#143c82', 0.9), 'rgba(20, 60, 130, 0.9)');
  assert.equal(cssColour('#ffffff', 0.7), 'rgba(255, 255, 255, 0.7)');
  assert.equal(cssColour('#ffcc00', 1), '#ffcc00');
  assert.equal(cssColour('#ffcc00'), '#ffcc00');
});

test('the page\'s variables come from the one style file', () => {
  const style = JSON.parse(readFileSync(new URL('../src/mark_style.json', import.meta.url), 'utf8'));
  const css = markStyleVariables(style);
  const variables = Object.fromEntries([...css.matchAll(/--([a-z-]+): ([^;]+);/g)].map((m) => [m[1], m[2]]));
  assert.equal(variables['grid-stroke'], cssColour(style.grid.colour, style.grid.opacity));
  assert.equal(variables['dot-size'], style.marker.dot + 'px');
  assert.equal(variables['cluster-fill'], cssColour(style.cluster.colour, style.cluster.opacity));
  // Every variable page.css uses is written, and none it does not use.
  const used = new Set([...readFileSync(new URL('../src/page.css', import.meta.url), 'utf8')
    .matchAll(/var\(--([a-z-]+)/g)].map((m) => m[1]).filter((name) => name !== 'marker-colour'));
  assert.deepEqual(Object.keys(variables).sort(), [...used].sort());
});
