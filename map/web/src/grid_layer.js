// The cell grid: lines, the capture's outline and the cells' names, which
// give way to the marks people put on the map.
import { textElement } from './dom.js';
import { placeName } from './label_place.js';
import { pixelsPerUnit } from './manifest.js';
import style from './mark_style.json';
import { cellsInView, gridLines } from './world.js';

// Narrowest cell on screen that gets its grid_<r>_<c> label.
const kLabelCellPx = 96;

export function drawGrid(app) {
  const grid = app.grid;
  if (!grid.layer) return;
  grid.layer.clearLayers();
  if (!grid.on) return;
  const map = app.map;
  const m = app.levels[app.shownLevel()];
  const b = m.bounds;
  const toLatLng = app.toLatLng;
  const lines = gridLines(m).map(([from, to]) => [toLatLng(from[0], from[1]), toLatLng(to[0], to[1])]);
  L.polyline(lines, { color: style.grid.colour, weight: style.grid.weight, opacity: style.grid.opacity,
    interactive: false }).addTo(grid.layer);
  L.rectangle(L.latLngBounds(toLatLng(b.minX, b.minZ), toLatLng(b.maxX, b.maxZ)),
    { color: style.outline.colour, weight: style.outline.weight, fill: false, interactive: false,
      className: 'capture-outline' })
    .addTo(grid.layer);
  const cellPx = m.cellSize * pixelsPerUnit(app.byName, app.pyramid) * Math.pow(2, map.getZoom());
  if (cellPx < kLabelCellPx) return;
  // Labels for the cells in view only.
  const seen = map.getBounds();
  const cells = cellsInView(m, app.worldAt(seen.getNorthWest()), app.worldAt(seen.getSouthEast()));
  for (let r = cells.rows[0]; r <= cells.rows[1]; ++r) {
    for (let c = cells.columns[0]; c <= cells.columns[1]; ++c) {
      const label = textElement('span', 'grid_' + r + '_' + c);
      L.marker(toLatLng(m.firstCell.x + c * m.cellSize, m.firstCell.z + r * m.cellSize), {
        icon: L.divIcon({ className: 'grid-label', html: label, iconSize: [0, 0] }),
        interactive: false, keyboard: false,
      }).addTo(grid.layer);
    }
  }
}

// Each cell's name moved above or below its cell's centre where it is
// clear of every marker and pin, its label, a cluster and the measured length, else
// hidden (the readout still names the cell).
export function separateLabels(app) {
  const container = app.map.getContainer();
  const taken = Array.from(container.querySelectorAll('.marker-icon .dot, .marker-icon .marker-label, ' +
    '.marker-cluster, .measure-label span'), (e) => e.getBoundingClientRect());
  container.querySelectorAll('.grid-label span').forEach((label) => {
    label.style.marginTop = '0px';
    label.style.visibility = '';
    if (!taken.length) return;
    const shift = placeName(label.getBoundingClientRect(), taken);
    if (shift === null) {
      label.style.visibility = 'hidden';
    } else {
      label.style.marginTop = shift + 'px';
    }
  });
}
