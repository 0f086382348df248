import assert from 'node:assert/strict';
import test from 'node:test';
import { describePyramid, loadManifest, manifestProblems, mapsByName, pixelsPerUnit } from '../src/manifest.js';
import { twoLevels } from './fixtures.js';

test('a manifest the tool wrote has no problems', () => {
  assert.deepEqual(manifestProblems(twoLevels()), []);
  assert.deepEqual(manifestProblems({ ...twoLevels(), markers: [] }), []);
});

test('each problem names its field', () => {
  const cases = [
    [(d) => null, ['is not a map manifest']],
    [(d) => { d.maps = []; delete d.webTileSize; }, ['has no "maps"', 'has no "webTileSize"']],
    [(d) => { d.pyramids = {}; }, ['has no "pyramids"']],
    [(d) => { d.webTileSize = 0.5; }, ['has no "webTileSize"']],
    [(d) => { d.maps[0] = { width: 1 }; }, ['"maps"[0] has no "name"', '"pyramids"[0] names no maps of "maps"']],
    [(d) => { d.maps[1].cellSize = -1; d.maps[1].cells = '6'; },
      ['"maps"[1] ("map2") has no "cells"', '"maps"[1] ("map2") has no "cellSize"']],
    [(d) => { d.maps[0].worldToPixel.pop(); d.maps[0].pixelToWorld[2] = NaN; },
      ['"maps"[0] ("map1") has no "worldToPixel" of 6 numbers', '"maps"[0] ("map1") has no "pixelToWorld" of 6 numbers']],
    [(d) => { delete d.maps[0].bounds.maxZ; delete d.maps[1].firstCell; },
      ['"maps"[0] ("map1") has no "bounds"', '"maps"[1] ("map2") has no "firstCell"']],
    [(d) => { d.pyramids[0].maps.push('map3'); }, ['"pyramids"[0] names no maps of "maps"']],
    [(d) => { delete d.pyramids[0].tiles; d.pyramids[0].minZoom = 2; },
      ['"pyramids"[0] has no "tiles"', '"pyramids"[0] has no "minZoom" and "maxZoom"']],
    [(d) => { d.markers = {}; }, ['has "markers" that are not a list']],
  ];
  for (const [breakIt, problems] of cases) {
    const data = twoLevels();
    const broken = breakIt(data);
    assert.deepEqual(manifestProblems(broken === null ? null : data), problems, breakIt.toString());
  }
});

test('from file:// the page reads map.js alone; served, map.json alone, and map.js when map.json fails', async () => {
  const data = twoLevels();
  const never = () => assert.fail('not to be read here');
  const script = (value) => async () => value;
  assert.deepEqual(await loadManifest('file:', script(data), never), { data, file: 'map.js', note: '' });
  const edited = { ...twoLevels(), level: 'edited' };
  for (const protocol of ['http:', 'https:']) {
    assert.deepEqual(await loadManifest(protocol, never, async () => edited), { data: edited, file: 'map.json', note: '' });
  }
  const unread = await loadManifest('http:', script(data), async () => { throw new Error('HTTP 404'); });
  assert.deepEqual(unread, { data, file: 'map.js', note: 'map.json could not be read (HTTP 404): using map.js.' });
  assert.deepEqual(await loadManifest('http:', script(undefined), async () => { throw new Error('HTTP 404'); }),
    { data: undefined, file: 'map.js', note: '' });
});

test('a pyramid is described by its first and last level', () => {
  const data = twoLevels();
  const byName = mapsByName(data);
  assert.equal(describePyramid(data, byName, data.pyramids[0]),
    'MP_Test: 3 x 3 cells of 64 units, 2 levels to 32 (map1, map2)');
  data.maps[0].captured = '2026-03-04T05:06:07Z';
  delete data.level;
  assert.equal(describePyramid(data, byName, { maps: ['map1'] }), '3 x 3 cells of 64 units, 2026-03-04 05:06 UTC (map1)');
  assert.equal(pixelsPerUnit(byName, { maps: ['map2'] }), 2);
});
