import assert from 'node:assert/strict';
import test from 'node:test';
import { droppedPin, kMostPins, mergePins, pinCountText, pinKey, readPinsFile, storedPins } from '../src/pins_file.js';
import { twoLevels } from './fixtures.js';

const bounds = { minX: -100, maxX: 92, minZ: -52, maxZ: 140 };

test('a pins file is read whole: labels kept, a missing one named by its place', () => {
  const text = JSON.stringify([{ x: -100, z: 140, label: 'gate\nnorth' }, { x: 92, z: -52 }, { x: 0, z: 0, label: '' }]);
  assert.deepEqual(readPinsFile(text, bounds), { pins: [
    { x: -100, z: 140, label: 'gate\nnorth' }, { x: 92, z: -52, label: 'pin 2' }, { x: 0, z: 0, label: '' }] });
  assert.deepEqual(readPinsFile('[]', bounds), { pins: [] });
});

test('a pins file with anything wrong is refused, naming what', () => {
  const cases = [
    ['{', /^it is not JSON \(/],
    ['null', /^it holds null where a list of pins belongs$/],
    ['{"x": 1}', /^it holds an object where/],
    ['"pins"', /^it holds a string where/],
    ['7', /^it holds a number where/],
    [JSON.stringify(new Array(kMostPins + 1).fill(0)), /^it has 10001 pins, more than 10000$/],
    ['[{"x": 1, "z": 2}, 3]', /^pin 2 is not an object$/],
    ['[[1, 2]]', /^pin 1 is not an object$/],
    ['[{"x": "1", "z": 2}]', /^pin 1: "x" is not a number$/],
    ['[{"x": 1}]', /^pin 1: "z" is not a number$/],
    ['[{"x": 92.5, "z": 0}]', /^pin 1 at 92.5, 0 is outside the map \(x -100 to 92, z -52 to 140\)$/],
    ['[{"x": 0, "z": -53}]', /outside the map/],
    ['[{"x": 0, "z": 0, "label": 5}]', /^pin 1: "label" is not text$/],
    [JSON.stringify([{ x: 0, z: 0, label: 'a'.repeat(501) }]), /^pin 1: "label" is longer than 500 characters$/],
  ];
  for (const [text, error] of cases) {
    const read = readPinsFile(text, bounds);
    assert.equal(read.pins, undefined, text.slice(0, 40));
    assert.match(read.error, error, text.slice(0, 40));
  }
  assert.deepEqual(readPinsFile(JSON.stringify([{ x: 0, z: 0, label: 'a'.repeat(500) }]), bounds).pins.length, 1);
});

test('importing adds the pins not there already, up to the most kept', () => {
  const a = { x: 1, z: 2, label: 'a' };
  const b = { x: 1, z: 2, label: 'b' };
  assert.deepEqual(mergePins([a], [a, b]), { pins: [a, b], added: 1, skipped: 1 });
  const full = new Array(kMostPins - 1).fill(null).map((_, i) => ({ x: i, z: 0, label: 'p' }));
  assert.equal(mergePins(full, [a]).pins.length, kMostPins);
  assert.deepEqual(mergePins(full, [a, b]), { error: 'it would make more than 10000 pins' });
  assert.equal(mergePins(full, [full[0], a]).added, 1);
  // The same place and label only: neither a label that reads like a number nor the same point named otherwise.
  const c = { x: 1, z: 2, label: '1' };
  assert.deepEqual(mergePins([a, c], [{ x: 1, z: 2, label: 'a' }, { x: 12, z: 2, label: 'a' }, { x: 1, z: 21, label: '' }]),
    { pins: [a, c, { x: 12, z: 2, label: 'a' }, { x: 1, z: 21, label: '' }], added: 2, skipped: 1 });
});

test('pins are kept per capture: its request, or its first level\'s cells', () => {
  const data = twoLevels();
  assert.equal(pinKey(data.pyramids[0], data.maps[0]), 'vantorel-pins:abc');
  assert.equal(pinKey({ maps: ['map2'] }, data.maps[1]), 'vantorel-pins:6x32@-84,-36');
});

test('what storage kept is read leniently: well-formed pins only', () => {
  assert.deepEqual(storedPins(null), []);
  assert.deepEqual(storedPins('not json'), []);
  assert.deepEqual(storedPins('{"x": 1}'), []);
  assert.deepEqual(storedPins('[{"x": 1, "z": 2, "label": "a"}, {"x": 1, "z": 2}, null, {"x": "q", "z": 1, "label": ""}]'),
    [{ x: 1, z: 2, label: 'a' }]);
});

test('a dropped pin is rounded as the readout shows it and numbered', () => {
  assert.deepEqual(droppedPin([{}, {}], -1.23456, 7.006), { x: -1.23, z: 7.01, label: 'pin 3' });
  for (const [count, text] of [[0, 'no pins'], [1, '1 pin'], [2, '2 pins']]) assert.equal(pinCountText(count), text);
});
