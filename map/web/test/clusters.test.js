import assert from 'node:assert/strict';
import test from 'node:test';
import { clusterText, gatherMarkers } from '../src/clusters.js';

// Markers at screen points of a 256 x 256 view with the image's corner at
// (10, 20) and two screen px a pixel.
const on = { on: true };
const screen = { origin: { x: 10, y: 20 }, scale: 2, size: { x: 256, y: 256 }, gather: true, cellPx: 64 };
const at = (name, sx, sy, group = on) => ({ name, u: (sx - 10) / 2, v: (sy - 20) / 2, group });
const names = (entries) => entries.map((e) => e.name).sort();

test('markers in one cell of the screen are one cluster at their mean; one alone is drawn', () => {
  const gathered = gatherMarkers([at('a', 1, 1), at('b', 63, 31), at('c', 65, 1), at('d', 100, 200)], screen);
  assert.deepEqual(names(gathered.drawn), ['c', 'd']);
  assert.equal(gathered.clusters.length, 1);
  assert.deepEqual(names(gathered.clusters[0].entries), ['a', 'b']);
  assert.deepEqual([gathered.clusters[0].x, gathered.clusters[0].y], [32, 16]);
});

test('only markers of shown kinds within a cell of the view are placed', () => {
  const hidden = { on: false };
  const entries = [at('left', -64, 5), at('past', -65, 5), at('below', 5, 320), at('far', 5, 321), at('off', 5, 5, hidden)];
  assert.deepEqual(names(gatherMarkers(entries, screen).drawn), ['below', 'left']);
});

test('at the last zoom every marker stands alone', () => {
  const entries = [at('a', 1, 1), at('b', 2, 2), at('c', 3, 3)];
  const gathered = gatherMarkers(entries, { ...screen, gather: false });
  assert.deepEqual(names(gathered.drawn), ['a', 'b', 'c']);
  assert.deepEqual(gathered.clusters, []);
});

test('cells are told apart on both axes, also left of and above the view', () => {
  const entries = [at('a', -10, 5), at('b', -20, 5), at('c', 5, -10), at('d', 5, -20), at('e', 200, 5), at('f', 5, 200)];
  const gathered = gatherMarkers(entries, screen);
  assert.deepEqual(gathered.clusters.map((c) => names(c.entries)).sort(), [['a', 'b'], ['c', 'd']]);
  assert.deepEqual(names(gathered.drawn), ['e', 'f']);
});

test('a cluster\'s count is shown in thousands from 10,000', () => {
  for (const [count, text] of [[2, '2'], [9999, '9999'], [10000, '10k'], [10499, '10k'], [123500, '124k']]) {
    assert.equal(clusterText(count), text);
  }
});
