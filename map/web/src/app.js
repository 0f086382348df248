// The page's one state: what the manifest holds, the map on screen and
// what the tools made. Every module gets it passed in; nothing else of the
// page is shared.
import { mapsByName } from './manifest.js';
import { newWheelState } from './wheel.js';
import { apply, cellAt, shownLevel } from './world.js';

export function createApp(data, manifestFile) {
  const app = {
    data,
    manifestFile,
    byName: mapsByName(data),
    tileExtension: data.tileExtension || '.png',
    // The pyramid shown: the map unit is one pixel of its first level,
    // lng = u, lat = -v.
    index: -1,
    pyramid: null,
    levels: [],
    map: null,
    layer: null,
    imageBounds: null,
    // The world point a link or go-to asked for, while the view stays there.
    exact: null,
    writtenHash: '',
    // Where the readout reads: under the mouse, or the map's centre (until
    // the mouse moves over the map).
    readout: { centre: true, lastMouse: null, pointerType: 'mouse' },
    tool: 'copy',
    copies: 0,
    lastCopy: null,
    grid: { on: false, layer: null },
    // Markers and pins share one layer (marker_layer).
    markers: { all: [], kinds: [], pins: [], layer: null, Icon: null, PinIcon: null, drawn: [], clusters: [],
      pinsDrawn: 0, takeClick: null },
    pins: [],
    measure: { points: [], line: null, label: null },
    wheel: { ...newWheelState(), target: null },
    legend: null,
    overview: null,
  };

  app.toLatLng = (x, z) => {
    const uv = apply(app.levels[0].worldToPixel, x, z);
    return L.latLng(-uv[1], uv[0]);
  };
  app.worldAt = (latlng) => apply(app.levels[0].pixelToWorld, latlng.lng, -latlng.lat);

  // The world point at the centre of the view: the point a link or go-to
  // asked for while the view has not moved from it, else the map's centre.
  app.centreWorld = () => {
    const map = app.map;
    const centre = map.getCenter();
    if (app.exact) {
      const apart = map.latLngToContainerPoint(centre).distanceTo(map.latLngToContainerPoint(app.exact.latlng));
      if (apart < 0.5) return [app.exact.x, app.exact.z];
      app.exact = null;
    }
    return app.worldAt(centre);
  };

  app.shownLevel = () => shownLevel(app.map.getZoom(), app.levels.length);

  // A world point with the cell of the shown level that holds it.
  app.describeWorld = (world) => {
    const level = app.shownLevel();
    const m = app.levels[level];
    return { x: world[0], z: world[1], level, map: m, ...cellAt(m, world[0], world[1]) };
  };
  return app;
}
