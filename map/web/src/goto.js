// The go-to field: a point as people type it or copied it. No DOM.

// "-450, 120", "-450 120", what a click copies and the readout's
// "x: -450.00, z: 120.00".
const kNumber = '([-+]?(?:\\d+\\.?\\d*|\\.\\d+))';
const kPoint = new RegExp('^\\s*\\(?\\s*(?:x\\s*[:=]\\s*)?' + kNumber + '\\s*(?:,\\s*|\\s+)(?:z\\s*[:=]\\s*)?' +
  kNumber + '\\s*\\)?\\s*$', 'i');

// {x, z}, or null when the text is not a point.
export function parsePoint(text) {
  const match = kPoint.exec(text);
  return match ? { x: Number(match[1]), z: Number(match[2]) } : null;
}

// The point of `bounds` nearest to x, z, and whether it moved there.
export function nearestInside(bounds, x, z) {
  const nx = Math.max(bounds.minX, Math.min(bounds.maxX, x));
  const nz = Math.max(bounds.minZ, Math.min(bounds.maxZ, z));
  return { x: nx, z: nz, moved: nx !== x || nz !== z };
}

// The status line after going to `asked`, once `went` is known.
export function goToStatus(asked, went) {
  if (!went.moved) return { text: '', problem: false };
  return {
    text: asked.x + ', ' + asked.z + ' is outside the map: went to its nearest point ' + went.x.toFixed(2) + ', ' +
      went.z.toFixed(2),
    problem: true,
  };
}
