import assert from 'node:assert/strict';
import test from 'node:test';
import { firstLine, markerColour, markerEntries, matchingMarkers, pinEntries } from '../src/marker_data.js';

test('only #rgb and #rrggbb colours reach a style', () => {
  for (const ok of ['#abc', '#A0B1C2', '#123456']) assert.equal(markerColour(ok), ok);
  for (const refused of ['abc', '#abcd', '#12345g', 'red', 'url(x)', '#abc;background:red', 5, null, undefined]) {
    assert.equal(markerColour(refused), null, String(refused));
  }
});

test('markers are grouped by kind in the order first seen, placed on the first level', () => {
  const markers = [
    { x: 1, z: 2, label: 'Camp\nnorth', kind: 'camp', color: '#00f' },
    { x: 'a', z: 2 }, null, { x: 1, z: Infinity },
    { x: 3, z: 4 },
    { x: 5, z: 6, kind: ' ', label: 7 },
    { x: 7, z: 8, kind: 'camp', color: 'blue' },
  ];
  const { all, kinds } = markerEntries(markers, [2, 0, 10, 0, -2, 20], '#d33');
  assert.deepEqual(kinds.map((k) => [k.kind, k.count, k.on, k.colours]),
    [['camp', 2, true, ['#00f', '#d33']], ['markers', 2, true, ['#d33']]]);
  assert.deepEqual(all.map((e) => [e.x, e.z, e.u, e.v, e.label, e.kind, e.colour, e.search]), [
    [1, 2, 12, 16, 'Camp\nnorth', 'camp', '#00f', 'camp\nnorth'],
    [3, 4, 16, 12, '', 'markers', null, ''],
    [5, 6, 20, 8, '', 'markers', null, ''],
    [7, 8, 24, 4, '', 'camp', null, ''],
  ]);
  assert.equal(all[0].group, kinds[0]);
  assert.deepEqual(markerEntries(undefined, [1, 0, 0, 0, 1, 0], '#d33'), { all: [], kinds: [] });
});

test('a kind keeps at most four colours for its legend', () => {
  const markers = ['#111', '#222', '#111', '#333', '#444', '#555'].map((color) => ({ x: 0, z: 0, color }));
  assert.deepEqual(markerEntries(markers, [1, 0, 0, 0, 1, 0], '#d33').kinds[0].colours, ['#111', '#222', '#333', '#444']);
});

test('the search finds labels of shown kinds in any case', () => {
  const markers = [{ x: 0, z: 0, label: 'North Gate', kind: 'gate' }, { x: 0, z: 0, label: 'gatehouse' },
    { x: 0, z: 0, label: 'camp' }];
  const { all, kinds } = markerEntries(markers, [1, 0, 0, 0, 1, 0], '#d33');
  assert.deepEqual(matchingMarkers(all, '  GATE ').map((e) => e.label), ['North Gate', 'gatehouse']);
  assert.equal(matchingMarkers(all, '').length, 3);
  kinds[0].on = false;
  assert.deepEqual(matchingMarkers(all, 'gate').map((e) => e.label), ['gatehouse']);
});

test('lists show a label\'s first line', () => {
  assert.equal(firstLine('a\nb'), 'a');
  assert.equal(firstLine(''), '(no label)');
  assert.equal(firstLine('\nb'), '(no label)');
});

test('pins are placed on the first level as markers are, each knowing its place in the list', () => {
  const group = { kind: 'pins', on: true };
  const entries = pinEntries([{ x: 1, z: 2, label: 'Depot\nWest' }, { x: 3, z: 4, label: '' }], [2, 0, 10, 0, -2, 20], group);
  assert.deepEqual(entries.map((e) => [e.x, e.z, e.u, e.v, e.label, e.search, e.pin]),
    [[1, 2, 12, 16, 'Depot\nWest', 'depot\nwest', 0], [3, 4, 16, 12, '', '', 1]]);
  assert.ok(entries.every((e) => e.group === group));
});
