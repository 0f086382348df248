// Markers gathered on a grid of the screen: after each move one pass over
// all markers puts the ones in view into cells; a cell with several is one
// circle with their count. 100,000 markers cost milliseconds a move, where
// building a clustering plugin's index for them took seconds. No DOM.

// `entries` have u, v (px of the first level) and group.on; `screen` is
// {origin: the container point of u = v = 0, scale, size: {x, y}, gather,
// cellPx}. Returns the entries drawn alone and the clusters, each with its
// entries and its screen point (their mean).
export function gatherMarkers(entries, screen) {
  const { origin, scale, size, gather, cellPx } = screen;
  const drawn = [];
  const cells = new Map();
  for (const entry of entries) {
    if (!entry.group.on) continue;
    const sx = origin.x + entry.u * scale;
    const sy = origin.y + entry.v * scale;
    if (sx < -cellPx || sy < -cellPx || sx > size.x + cellPx || sy > size.y + cellPx) continue;
    if (!gather) {
      drawn.push(entry);
      continue;
    }
    const key = Math.floor(sx / cellPx) * 65536 + Math.floor(sy / cellPx);
    let cell = cells.get(key);
    if (!cell) cells.set(key, cell = { entries: [], sx: 0, sy: 0 });
    cell.entries.push(entry);
    cell.sx += sx;
    cell.sy += sy;
  }
  const clusters = [];
  cells.forEach((cell) => {
    const count = cell.entries.length;
    if (count === 1) {
      drawn.push(cell.entries[0]);
    } else {
      clusters.push({ entries: cell.entries, x: cell.sx / count, y: cell.sy / count });
    }
  });
  return { drawn, clusters };
}

// A cluster's count as its circle shows it: from 10,000 in thousands.
export function clusterText(count) {
  return count >= 10000 ? Math.round(count / 1000) + 'k' : String(count);
}
