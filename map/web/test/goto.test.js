import assert from 'node:assert/strict';
import test from 'node:test';
import { goToStatus, nearestInside, parsePoint } from '../src/goto.js';

test('a point as people type or copy it', () => {
  const read = [
    ['-450, 120', -450, 120], ['-450 120', -450, 120], ['x: -450.00, z: 120.00', -450, 120],
    ['(1.5, -.5)', 1.5, -0.5], ['X=1 Z=2', 1, 2], ['  +3,4  ', 3, 4], ['7.,8', 7, 8],
  ];
  for (const [text, x, z] of read) assert.deepEqual(parsePoint(text), { x, z }, text);
});

test('what is not a point is refused', () => {
  for (const text of ['', '1', '1,2,3', 'a, b', '1e3, 2', 'z: 1, x: 2', '1,,2', 'x: 1, y: 2']) {
    assert.equal(parsePoint(text), null, text);
  }
});

test('a point outside the map goes to its nearest point and says so', () => {
  const bounds = { minX: -100, maxX: 92, minZ: -52, maxZ: 140 };
  assert.deepEqual(nearestInside(bounds, 0, 0), { x: 0, z: 0, moved: false });
  assert.deepEqual(nearestInside(bounds, -100, 140), { x: -100, z: 140, moved: false });
  assert.deepEqual(nearestInside(bounds, -500, 141), { x: -100, z: 140, moved: true });
  // Outside along one axis alone, either one, at each edge.
  const alone = [
    [-101, 0, -100, 0], [93, 0, 92, 0], [0, -53, 0, -52], [0, 141, 0, 140],
  ];
  for (const [x, z, nx, nz] of alone) {
    assert.deepEqual(nearestInside(bounds, x, z), { x: nx, z: nz, moved: true }, `${x}, ${z}`);
  }
  assert.deepEqual(goToStatus({ x: 0, z: 0 }, nearestInside(bounds, 0, 0)), { text: '', problem: false });
  assert.deepEqual(goToStatus({ x: 500, z: -60 }, nearestInside(bounds, 500, -60)),
    { text: '500, -60 is outside the map: went to its nearest point 92.00, -52.00', problem: true });
});
