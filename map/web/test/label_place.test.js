import assert from 'node:assert/strict';
import test from 'node:test';
import { overlapsAny, placeName, popupMaxHeight } from '../src/label_place.js';

const box = (left, top, right, bottom) => ({ left, top, right, bottom });
// A name 40 x 12 px at (100, 100): each step moves it by 16 px.
const name = box(100, 100, 140, 112);

test('boxes that only touch do not overlap', () => {
  assert.equal(overlapsAny(name, [box(140, 100, 150, 112), box(100, 112, 140, 120), box(90, 90, 100, 100)]), false);
  assert.equal(overlapsAny(name, [box(139, 111, 150, 120)]), true);
  assert.equal(overlapsAny(name, []), false);
});

test('a name stays, moves up, down, two up, two down, or hides', () => {
  const cases = [
    [[], 0],
    [[box(0, 0, 10, 10)], 0],
    [[box(120, 105, 125, 108)], -16],
    [[box(120, 105, 125, 108), box(110, 84, 115, 90)], 16],
    [[box(120, 95, 125, 120)], -32],
    [[box(120, 70, 125, 120)], 32],
    [[box(120, 60, 125, 150)], null],
  ];
  for (const [taken, shift] of cases) assert.equal(placeName(name, taken), shift, JSON.stringify(taken));
});

test('a popup\'s text is as high as the room above its point leaves, within the least and the most', () => {
  const table = [[400, 336], [400.9, 336], [124, 60], [100, 60], [0, 60], [464, 400], [2000, 400]];
  for (const [room, height] of table) assert.equal(popupMaxHeight(room), height, `${room} px above`);
});
