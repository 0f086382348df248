// The readout (the world point and its cell) and the view in the address.
import { byId } from './dom.js';
import { formatLink } from './link.js';

export function showWorld(app, world) {
  const d = app.describeWorld(world);
  byId('cursor').textContent = 'x: ' + d.x.toFixed(2) + ', z: ' + d.z.toFixed(2);
  byId('cell').textContent = d.inside
    ? 'cell of ' + d.map.name + ': row ' + d.row + ', column ' + d.column + ' (grid_' + d.row + '_' + d.column + ')'
    : 'cell: outside the map';
}

export function showReadout(app, latlng) {
  showWorld(app, app.worldAt(latlng));
}

// The centre of the CSS pixel under the pointer, not its top-left corner.
export function pixelCentre(app, containerPoint) {
  return app.map.containerPointToLatLng(
    L.point(Math.floor(containerPoint.x) + 0.5, Math.floor(containerPoint.y) + 0.5));
}

// Whether the readout follows the map's centre (keyboard, touch, buttons,
// links) rather than the mouse.
export function followCentre(app, on) {
  app.readout.centre = on;
  document.body.classList.toggle('centre-readout', on);
  if (on && app.map) showWorld(app, app.centreWorld());
}

export function writeHash(app) {
  const hash = formatLink(app.pyramid.maps[0], app.centreWorld(), app.map.getZoom());
  if (hash === location.hash) return;
  app.writtenHash = hash;
  try {
    history.replaceState(history.state, '', hash);
  } catch (error) {
    location.replace(hash);
  }
}

// Centres the view on a world point exactly (not on a screen pixel near
// it) and keeps that point for the address and the readout.
export function goExactly(app, x, z, zoom) {
  const latlng = app.toLatLng(x, z);
  app.map.setView(latlng, zoom, { animate: false });
  app.exact = { x, z, latlng };
  followCentre(app, true);
  writeHash(app);
}
