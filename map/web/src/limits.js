// The part of the map the panel leaves free, the whole map's view and how
// far the view may pan.
import { byId } from './dom.js';
import { panLimitCorners } from './world.js';

// On wide screens the panel floats at the top right: the strip below it is
// kept for it. On phones it sits below the map and covers none of it.
function panelReserve() {
  const panel = byId('panel');
  if (getComputedStyle(panel).position !== 'absolute') return 0;
  return Math.ceil(panel.getBoundingClientRect().width) + 16;
}

function homeOptions() {
  return { paddingTopLeft: [0, 0], paddingBottomRight: [panelReserve(), 0], animate: false };
}

// The whole image as large as the free part of the screen takes it: the
// fit may fall between two levels (the map's other zooms stay whole).
export function goHome(app) {
  app.exact = null;
  withFreeZoom(app.map, () => app.map.fitBounds(app.imageBounds, homeOptions()));
}

// The zoom of the home view.
export function homeZoom(app) {
  const options = homeOptions();
  return withFreeZoom(app.map, () => app.map.getBoundsZoom(app.imageBounds, false,
    L.point(options.paddingTopLeft).add(options.paddingBottomRight)));
}

// `body` run with Leaflet's zoom snapping off; what it gives back.
export function withFreeZoom(map, body) {
  const snap = map.options.zoomSnap;
  map.options.zoomSnap = 0;
  try {
    return body();
  } finally {
    map.options.zoomSnap = snap;
  }
}

// The image's edge may reach the middle of the map, never leave it, so
// every point of it can be the centre; at the zoom the view goes to, not
// the one it leaves. The map's box is the free part on phones; on wide
// screens the panel stays right of the middle.
export function panLimits(app, zoom) {
  return L.latLngBounds(...panLimitCorners(app.levels[0], app.map.getSize(), zoom));
}

export function updateMaxBounds(app) {
  app.map.setMaxBounds(panLimits(app, app.map.getZoom()));
}
