// What the page needs before it can show a map: the manifest, read and
// checked. No DOM and no Leaflet here.

export function isNumber(value) {
  return typeof value === 'number' && isFinite(value);
}

function isTransform(value) {
  return Array.isArray(value) && value.length === 6 && value.every(isNumber);
}

// Every field the page reads, checked; each problem names its field.
export function manifestProblems(data) {
  if (!data || typeof data !== 'object') return ['is not a map manifest'];
  const found = [];
  if (!Array.isArray(data.maps) || data.maps.length === 0) found.push('has no "maps"');
  if (!Array.isArray(data.pyramids) || data.pyramids.length === 0) found.push('has no "pyramids"');
  if (!Number.isInteger(data.webTileSize) || data.webTileSize < 1) found.push('has no "webTileSize"');
  if (found.length) return found;
  const names = {};
  data.maps.forEach((m, i) => {
    const where = '"maps"[' + i + ']';
    if (!m || typeof m.name !== 'string') {
      found.push(where + ' has no "name"');
      return;
    }
    names[m.name] = true;
    ['width', 'height', 'cells', 'cellSize'].forEach((key) => {
      if (!isNumber(m[key]) || m[key] <= 0) found.push(where + ' ("' + m.name + '") has no "' + key + '"');
    });
    ['worldToPixel', 'pixelToWorld'].forEach((key) => {
      if (!isTransform(m[key])) found.push(where + ' ("' + m.name + '") has no "' + key + '" of 6 numbers');
    });
    if (!m.bounds || !['minX', 'maxX', 'minZ', 'maxZ'].every((k) => isNumber(m.bounds[k]))) {
      found.push(where + ' ("' + m.name + '") has no "bounds"');
    }
    if (!m.firstCell || !isNumber(m.firstCell.x) || !isNumber(m.firstCell.z)) {
      found.push(where + ' ("' + m.name + '") has no "firstCell"');
    }
  });
  data.pyramids.forEach((p, i) => {
    const where = '"pyramids"[' + i + ']';
    if (!p || !Array.isArray(p.maps) || p.maps.length === 0 || !p.maps.every((n) => names[n])) {
      found.push(where + ' names no maps of "maps"');
    }
    if (!p || typeof p.tiles !== 'string') found.push(where + ' has no "tiles"');
    if (!p || !Number.isInteger(p.minZoom) || !Number.isInteger(p.maxZoom) || p.minZoom > p.maxZoom) {
      found.push(where + ' has no "minZoom" and "maxZoom"');
    }
  });
  if (data.markers !== undefined && !Array.isArray(data.markers)) found.push('has "markers" that are not a list');
  return found;
}

// From a server the page reads map.json, the file people edit, and not
// map.js; from file://, where it cannot fetch, map.js (the same object as a
// script), which it also falls back to when map.json cannot be read.
// `loadScript()` and `fetchJson(name)` give promises of the object.
export function loadManifest(protocol, loadScript, fetchJson) {
  if (!/^https?:$/.test(protocol)) return loadScript().then((script) => ({ data: script, file: 'map.js', note: '' }));
  return fetchJson('map.json').then((json) => ({ data: json, file: 'map.json', note: '' }),
    (error) => loadScript().then((script) => ({
      data: script,
      file: 'map.js',
      note: script ? 'map.json could not be read (' + error.message + '): using map.js.' : '',
    })));
}

export function mapsByName(data) {
  const byName = {};
  data.maps.forEach((m) => { byName[m.name] = m; });
  return byName;
}

// The line the capture selector and the panel show for a pyramid.
export function describePyramid(data, byName, pyramid) {
  const first = byName[pyramid.maps[0]];
  const last = byName[pyramid.maps[pyramid.maps.length - 1]];
  let text = (data.level ? data.level + ': ' : '') + first.cells + ' x ' + first.cells + ' cells of ' +
    first.cellSize + ' units';
  if (pyramid.maps.length > 1) text += ', ' + pyramid.maps.length + ' levels to ' + last.cellSize;
  if (first.captured) text += ', ' + first.captured.slice(0, 16).replace('T', ' ') + ' UTC';
  return text + ' (' + pyramid.maps.join(', ') + ')';
}

// Screen px per world unit at zoom 0 (a pixel of the pyramid's first level).
export function pixelsPerUnit(byName, pyramid) {
  return Math.abs(byName[pyramid.maps[0]].worldToPixel[0]);
}
