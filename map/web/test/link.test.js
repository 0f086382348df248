import assert from 'node:assert/strict';
import test from 'node:test';
import { clampZoom, formatLink, parseLink } from '../src/link.js';

const pyramids = [
  { maps: ['map1', 'map2'], minZoom: 0, maxZoom: 1 },
  { maps: ['grid & more', 'x'], minZoom: -2, maxZoom: 3 },
];

test('a link the page wrote comes back as the same view', () => {
  for (const [name, index] of [['map1', 0], ['grid & more', 1]]) {
    const hash = formatLink(name, [-450.126, 120], 2);
    assert.deepEqual(parseLink(hash, pyramids), { index, x: -450.13, z: 120, zoom: 2 });
  }
  assert.equal(formatLink('grid & more', [1, -2.5], -1), '#map=grid%20%26%20more&x=1.00&z=-2.50&zoom=-1');
});

test('a link that is not the page\'s is refused whole', () => {
  const refused = [
    '', 'map=map1&x=1&z=2&zoom=0', '#', '#map=map3&x=1&z=2&zoom=0', '#map=map1&z=2&zoom=0',
    '#map=map1&x=1e3&z=2&zoom=0', '#map=map1&x=0x10&z=2&zoom=0', '#map=map1&x=&z=2&zoom=0',
    '#map=map1&x=1&z=two&zoom=0', '#map=map1&x=1&z=2&zoom=1.5', '#map=map1&x=1&z=2&zoom=',
  ];
  for (const hash of refused) assert.equal(parseLink(hash, pyramids), null, hash);
});

test('a hand-made link keeps its point: without a zoom, or naming a finer level', () => {
  const table = [
    ['#map=map1&x=1&z=2', { index: 0, x: 1, z: 2, zoom: null }],
    ['#map=map2&x=1&z=2', { index: 0, x: 1, z: 2, zoom: 1 }],
    ['#map=map2&x=1&z=2&zoom=0', { index: 0, x: 1, z: 2, zoom: 0 }],
    ['#map=x&x=-1&z=2', { index: 1, x: -1, z: 2, zoom: 1 }],
  ];
  for (const [hash, wanted] of table) assert.deepEqual(parseLink(hash, pyramids), wanted, hash);
});

test('a link\'s zoom is whole: between two levels, the nearer', () => {
  for (const [zoom, written] of [[-1.74, '-2'], [0.49, '0'], [2.5, '3'], [3, '3']]) {
    assert.equal(formatLink('map1', [0, 0], zoom), '#map=map1&x=0.00&z=0.00&zoom=' + written, String(zoom));
  }
});

test('numbers as people type them are read', () => {
  for (const [text, value] of [['.5', 0.5], ['-3.', -3], ['+7', 7], [' 12 ', 12]]) {
    const wanted = parseLink('#map=map1&x=' + encodeURIComponent(text) + '&z=0&zoom=0', pyramids);
    assert.equal(wanted && wanted.x, value, text);
  }
});

test('the zoom stays within the pyramid\'s levels and two more', () => {
  const table = [[-5, 0], [0, 0], [3, 3], [4, 3], [9, 3]];
  for (const [asked, kept] of table) {
    assert.equal(parseLink('#map=map1&x=0&z=0&zoom=' + asked, pyramids).zoom, kept, String(asked));
  }
  assert.equal(clampZoom(pyramids[1], -3), -2);
  assert.equal(clampZoom(pyramids[1], 6), 5);
});
