import assert from 'node:assert/strict';
import test from 'node:test';
import { newWheelState, wheelLevels } from '../src/wheel.js';

// Wheel events [deltaY, deltaMode, timeStamp] one after another, and the
// levels each gives.
function levelsOf(events) {
  const state = newWheelState();
  return events.map(([deltaY, deltaMode, timeStamp]) => wheelLevels(state, { deltaY, deltaMode, timeStamp }));
}

test('a mouse\'s notch is one level, however the browser counts it', () => {
  assert.deepEqual(levelsOf([[100, 0, 0], [-100, 0, 10], [3, 1, 20], [1, 2, 30], [50, 0, 40], [0, 0, 50]]),
    [1, -1, 1, 7, 1, 0]);
  assert.deepEqual(levelsOf([[360, 0, 0], [-240, 0, 1000]]), [3, -2]);
});

test('a trackpad\'s small steps add up to a level over 100 px', () => {
  assert.deepEqual(levelsOf([[30, 0, 0], [30, 0, 16], [30, 0, 32], [30, 0, 48], [49, 0, 64], [31, 0, 80]]),
    [0, 0, 0, 1, 0, 1]);
});

test('a pause or a turn of direction starts the sum again', () => {
  assert.deepEqual(levelsOf([[40, 0, 0], [40, 0, 100], [40, 0, 501]]), [0, 0, 0]);
  assert.deepEqual(levelsOf([[40, 0, 0], [40, 0, 100], [-40, 0, 200], [40, 0, 300]]), [0, 0, 0, 0]);
  assert.deepEqual(levelsOf([[-40, 0, 0], [-40, 0, 100], [-40, 0, 200]]), [0, 0, -1]);
});
