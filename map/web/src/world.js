// World units, a map's pixels and its cells. No DOM and no Leaflet.

// A manifest's 2 x 3 transform applied to (a, b).
export function apply(m, a, b) {
  return [m[0] * a + m[1] * b + m[2], m[3] * a + m[4] * b + m[5]];
}

// The level whose tiles a zoom shows: zoom n shows level n, past the last
// level the last one enlarged.
export function shownLevel(zoom, levelCount) {
  return Math.max(0, Math.min(levelCount - 1, Math.round(zoom)));
}

// The cell of `level` (a manifest map) that holds a world point.
export function cellAt(level, x, z) {
  const column = Math.floor((x - (level.firstCell.x - level.cellSize / 2)) / level.cellSize);
  const row = Math.floor((z - (level.firstCell.z - level.cellSize / 2)) / level.cellSize);
  const inside = row >= 0 && column >= 0 && row < level.cells && column < level.cells;
  return { row, column, inside };
}

// The cells whose names a view between two world corners shows: first and
// last row and column, within the map.
export function cellsInView(level, cornerA, cornerB) {
  const a = cellAt(level, cornerA[0], cornerA[1]);
  const b = cellAt(level, cornerB[0], cornerB[1]);
  const last = level.cells - 1;
  return {
    rows: [Math.max(0, Math.min(a.row, b.row)), Math.min(last, Math.max(a.row, b.row))],
    columns: [Math.max(0, Math.min(a.column, b.column)), Math.min(last, Math.max(a.column, b.column))],
  };
}

// The grid's inner lines in world units, each [[x, z], [x, z]]: the cells'
// edges inside the bounds (the outline draws the outer ones).
export function gridLines(level) {
  const b = level.bounds;
  const lines = [];
  for (let i = 1; i < level.cells; ++i) {
    const x = b.minX + i * level.cellSize;
    const z = b.minZ + i * level.cellSize;
    lines.push([[x, b.minZ], [x, b.maxZ]]);
    lines.push([[b.minX, z], [b.maxX, z]]);
  }
  return lines;
}

// The longest of 1, 2 or 5 times a power of ten that is at most `most`.
export function niceLength(most) {
  const power = Math.pow(10, Math.floor(Math.log10(most)));
  for (const step of [5, 2, 1]) {
    if (step * power <= most) return step * power;
  }
  return power;
}

// Which way +x and +z point on screen, from a world-to-pixel transform.
export function orientationText(m) {
  const arrow = (du, dv) =>
    Math.abs(du) >= Math.abs(dv) ? (du < 0 ? '\u2190 left' : '\u2192 right') : (dv < 0 ? '\u2191 up' : '\u2193 down');
  return '+x ' + arrow(m[0], m[3]) + ', +z ' + arrow(m[1], m[4]);
}

// How far the view's centre may go, in map units ([south, west] and
// [north, east] corners, lat = -v): the image's edge may reach the middle
// of a `size` box at `zoom`, never leave it.
export function panLimitCorners(first, size, zoom) {
  const scale = Math.pow(2, zoom);
  const dx = size.x / 2 / scale;
  const dy = size.y / 2 / scale;
  return [[-first.height - dy, -dx], [dy, first.width + dx]];
}

// The length of a path of [x, z] points.
export function pathLength(points) {
  let length = 0;
  for (let i = 1; i < points.length; ++i) {
    length += Math.hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]);
  }
  return length;
}

// The area a closed path (its last point is its first) encloses, or null
// for an open one.
export function pathArea(points) {
  const n = points.length;
  if (n < 4 || points[0][0] !== points[n - 1][0] || points[0][1] !== points[n - 1][1]) return null;
  let twice = 0;
  for (let i = 1; i < n; ++i) twice += points[i - 1][0] * points[i][1] - points[i][0] * points[i - 1][1];
  return Math.abs(twice) / 2;
}

// What the panel and the map say of a measured path: {panel, map}.
export function describePath(points) {
  const length = pathLength(points).toFixed(2);
  const area = pathArea(points);
  const areaText = area === null ? '' : ', area ' + area.toFixed(2);
  return {
    panel: 'path of ' + points.length + ' points: ' + length + ' world units' +
      (area === null ? '' : ', closed' + areaText + ' square units'),
    map: length + ' units' + areaText,
  };
}

// Whether a point `px` screen px from the first of `count` points closes
// the path there: three points before it and within a dot's reach.
const kCloseReachPx = 10;
export function closesPath(count, px) {
  return count >= 3 && px <= kCloseReachPx;
}
