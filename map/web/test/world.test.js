import assert from 'node:assert/strict';
import test from 'node:test';
import { apply, cellAt, cellsInView, closesPath, describePath, gridLines, niceLength, orientationText, panLimitCorners,
  pathArea, pathLength, shownLevel } from '../src/world.js';
import { twoLevels } from './fixtures.js';

test('a world point and its pixel go both ways through the manifest', () => {
  const [map1] = twoLevels().maps;
  assert.deepEqual(apply(map1.worldToPixel, -100, 140), [0, 0]);
  assert.deepEqual(apply(map1.worldToPixel, 92, -52), [192, 192]);
  assert.deepEqual(apply(map1.pixelToWorld, 192, 192), [92, -52]);
});

test('the cell that holds a point, its edges belonging to the cell after them', () => {
  const map1 = twoLevels().maps[0];
  const table = [
    [-100, -52, 0, 0, true], [-36.01, -52, 0, 0, true], [-36, -52, 0, 1, true], [91.99, 139.99, 2, 2, true],
    [92, 0, 0, 3, false], [-100.01, 0, 0, -1, false], [0, -52.01, -1, 1, false],
  ];
  for (const [x, z, row, column, inside] of table) {
    assert.deepEqual(cellAt(map1, x, z), { row, column, inside }, `${x}, ${z}`);
  }
});

test('the cells named in a view lie within the map, whichever corner comes first', () => {
  const map2 = twoLevels().maps[1];
  assert.deepEqual(cellsInView(map2, [-1000, 1000], [1000, -1000]), { rows: [0, 5], columns: [0, 5] });
  assert.deepEqual(cellsInView(map2, [-5, -20], [-40, 20]), { rows: [1, 2], columns: [1, 2] });
});

test('the grid draws the cells\' inner edges', () => {
  const map1 = twoLevels().maps[0];
  assert.deepEqual(gridLines(map1), [
    [[-36, -52], [-36, 140]], [[-100, 12], [92, 12]],
    [[28, -52], [28, 140]], [[-100, 76], [92, 76]],
  ]);
});

test('zoom n shows level n, and the last level past it', () => {
  for (const [zoom, level] of [[-3, 0], [0, 0], [0.6, 1], [1, 1], [3, 1]]) assert.equal(shownLevel(zoom, 2), level);
});

test('the scale bar\'s length is 1, 2 or 5 times a power of ten', () => {
  const table = [[120, 100], [99, 50], [0.3, 0.2], [19.9, 10], [5, 5], [4.99, 2], [0.012, 0.01]];
  for (const [most, length] of table) assert.equal(niceLength(most), length, String(most));
});

test('orientation names the screen direction of +x and +z', () => {
  assert.equal(orientationText([1, 0, 0, 0, -1, 0]), '+x \u2192 right, +z \u2191 up');
  assert.equal(orientationText([-1, 0, 0, 0, 1, 0]), '+x \u2190 left, +z \u2193 down');
  assert.equal(orientationText([0, 1, 0, -1, 0, 0]), '+x \u2191 up, +z \u2192 right');
});

test('the view may pan until the image\'s edge reaches the middle', () => {
  const first = { width: 192, height: 96 };
  assert.deepEqual(panLimitCorners(first, { x: 400, y: 200 }, 0), [[-196, -200], [100, 392]]);
  assert.deepEqual(panLimitCorners(first, { x: 400, y: 200 }, 2), [[-121, -50], [25, 242]]);
});

test('a path\'s length adds up its legs', () => {
  assert.equal(pathLength([]), 0);
  assert.equal(pathLength([[1, 1]]), 0);
  assert.equal(pathLength([[0, 0], [3, 4], [3, -6]]), 15);
});

test('a closed path has an area whichever way it turns; an open one has none', () => {
  const square = [[0, 0], [4, 0], [4, 3], [0, 3], [0, 0]];
  const table = [
    [square, 12], [[...square].reverse(), 12],
    // An L shape: a concave corner counts what it leaves out.
    [[[0, 0], [2, 0], [2, 1], [1, 1], [1, 2], [0, 2], [0, 0]], 3],
    [square.slice(0, 4), null], [[[0, 0], [4, 0], [0, 0]], null], [[[1, 1], [1, 1.5], [2, 1], [1, 1.0001]], null],
  ];
  for (const [points, area] of table) assert.equal(pathArea(points), area, JSON.stringify(points));
});

test('a path is said with its length, and closed with its area', () => {
  assert.deepEqual(describePath([[0, 0], [3, 4]]), { panel: 'path of 2 points: 5.00 world units', map: '5.00 units' });
  assert.deepEqual(describePath([[0, 0], [4, 0], [4, 3], [0, 0]]),
    { panel: 'path of 4 points: 12.00 world units, closed, area 6.00 square units', map: '12.00 units, area 6.00' });
});

test('a point near the first closes a path of three points or more', () => {
  const table = [[3, 10, true], [3, 10.5, false], [2, 0, false], [5, 0, true]];
  for (const [count, px, closes] of table) assert.equal(closesPath(count, px), closes, `${count} points, ${px} px`);
});
