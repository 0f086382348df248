// One pyramid on the map: its tiles, controls and layers, and what the
// mouse, the wheel and the keys do on it.
import { addHomeButton, addOrientation, addScaleBar } from './controls.js';
import { byId } from './dom.js';
import { drawGrid, separateLabels } from './grid_layer.js';
import { addLegend, updateLegend } from './legend.js';
import { goHome, homeZoom, panLimits, updateMaxBounds, withFreeZoom } from './limits.js';
import { describePyramid } from './manifest.js';
import { buildMarkers } from './marker_layer.js';
import { checkSaveView } from './save_view.js';
import { listDownloads } from './panel.js';
import { addOverview } from './overview.js';
import { drawPins, loadPins } from './pins.js';
import { followCentre, goExactly, pixelCentre, showReadout, showWorld, writeHash } from './readout.js';
import { act, actOnMark, drawMeasure, setTool, undo } from './tools.js';
import { wheelLevels } from './wheel.js';

// A second click within this long makes a double-click, which zooms: the
// single click's action waits for it.
const kDoubleClickMs = 300;

// Shows pyramid `index`, at `place` ({x, z, zoom}) or the whole map.
export function show(app, index, place) {
  const data = app.data;
  const pyramid = data.pyramids[index];
  app.index = index;
  app.pyramid = pyramid;
  app.levels = pyramid.maps.map((name) => app.byName[name]);
  app.exact = null;
  byId('pyramid').value = String(index);
  byId('about').textContent = describePyramid(data, app.byName, pyramid);
  const first = app.levels[0];
  if (app.map) app.map.remove();
  app.measure = { points: [], line: null, label: null };
  const map = L.map('map', {
    crs: L.CRS.Simple, minZoom: pyramid.minZoom, maxZoom: pyramid.maxZoom + 2, zoomSnap: 1,
    // The page's own wheel handler (listenToWheel): notches and trackpads.
    scrollWheelZoom: false, maxBoundsViscosity: 1, attributionControl: false,
  });
  app.map = map;
  // Leaflet limits a new view with the bounds of the zoom it leaves; the
  // limits belong to the zoom it goes to.
  const limitCenter = map._limitCenter;
  map._limitCenter = function (center, zoom, bounds) {
    return limitCenter.call(this, center, zoom, bounds ? panLimits(app, zoom) : bounds);
  };
  zoomKeysOneLevel(map);
  app.imageBounds = L.latLngBounds([-first.height, 0], [0, first.width]);
  addTiles(app, map, pyramid);
  map.zoomControl.getContainer().querySelectorAll('a').forEach((a) => a.setAttribute('role', 'button'));
  addHomeButton(app, map);
  new L.Control.FullScreen({ position: 'topleft', title: 'Full screen', titleCancel: 'Leave full screen' }).addTo(map);
  const scale = addScaleBar(app, map);
  addOrientation(app, map);
  app.legend = addLegend(app, map);
  app.overview = addOverview(app, map);
  app.grid.layer = L.layerGroup().addTo(map);
  buildMarkers(app, map, (x, z) => actOnMark(app, x, z));
  app.pins = loadPins(app);
  drawPins(app);
  drawMeasure(app);
  listDownloads(app);
  listenToMap(app, map, scale);

  if (place && place.zoom === null) {
    // A link without a zoom: its point, at the home view's scale.
    withFreeZoom(map, () => goExactly(app, place.x, place.z, homeZoom(app)));
  } else if (place) {
    goExactly(app, place.x, place.z, place.zoom);
  } else {
    goHome(app);
  }
  updateMaxBounds(app);
  scale.update();
  map.fire('zoomend');
  drawGrid(app);
  separateLabels(app);
  updateLegend(app);
  writeHash(app);
  if (app.readout.centre) followCentre(app, true);
}

// Leaflet zooms three levels for a zoom key with Shift, and "+" needs
// Shift on many keyboards: every zoom key is one level, as the buttons.
function zoomKeysOneLevel(map) {
  const keyboard = map.keyboard;
  const leafletKeyDown = keyboard._onKeyDown;
  keyboard.disable();
  keyboard._onKeyDown = function (e) {
    if (!e.shiftKey || e.altKey || e.ctrlKey || e.metaKey || !(e.keyCode in this._zoomKeys)) {
      leafletKeyDown.call(this, e);
      return;
    }
    map.setZoom(map.getZoom() + this._zoomKeys[e.keyCode]);
    L.DomEvent.stop(e);
  };
  keyboard.enable();
}

// The tiles; once the view's tiles are done, any that failed is named.
function addTiles(app, map, pyramid) {
  const tiles = { errors: 0, loaded: 0, first: '' };
  app.layer = L.tileLayer(pyramid.tiles + '/{z}/{y}/{x}' + app.tileExtension, {
    tileSize: app.data.webTileSize, minZoom: pyramid.minZoom, maxZoom: pyramid.maxZoom + 2,
    minNativeZoom: pyramid.minZoom, maxNativeZoom: pyramid.maxZoom, bounds: app.imageBounds, noWrap: true,
  }).addTo(map);
  app.layer.on('tileerror', (e) => {
    tiles.errors += 1;
    if (!tiles.first) tiles.first = decodeURI(e.tile.getAttribute('src') || '');
  });
  app.layer.on('tileload', () => { tiles.loaded += 1; });
  app.layer.on('load', () => {
    checkSaveView(app);
    if (!tiles.errors) return;
    window.vantorel.failure(tiles.first, 'could not be loaded (' + tiles.errors + ' tile' + (tiles.errors > 1 ? 's' : '') +
      ' failed, ' + tiles.loaded + ' loaded): the folder ' + pyramid.tiles + '/ is missing or incomplete.');
  });
}

function listenToMap(app, map, scale) {
  const readout = app.readout;
  map.on('zoomend', () => {
    // Past the last level its pixels are shown as blocks, as "save PNG" draws them.
    map.getContainer().classList.toggle('overzoomed', map.getZoom() > app.pyramid.maxZoom);
    scale.update();
    byId('level').textContent = 'zoom ' + Number(map.getZoom().toFixed(2)) + ', tiles of ' + app.levels[app.shownLevel()].name;
    updateMaxBounds(app);
    updateLegend(app);
  });
  map.on('resize', () => updateMaxBounds(app));
  map.on('moveend', () => {
    drawGrid(app);
    separateLabels(app);
    writeHash(app);
    if (readout.centre) showWorld(app, app.centreWorld());
    else if (readout.lastMouse) showReadout(app, pixelCentre(app, readout.lastMouse));
  });
  map.on('move', () => {
    if (readout.centre) showReadout(app, map.getCenter());
  });
  map.on('mousemove', (e) => {
    // A touch's emulated mouse and a pointer over a control read nothing.
    if (readout.pointerType !== 'mouse' || e.originalEvent.target.closest('.leaflet-control')) return;
    if (readout.centre) followCentre(app, false);
    readout.lastMouse = e.containerPoint;
    showReadout(app, pixelCentre(app, e.containerPoint));
  });
  const waiting = [];
  map.on('click', (e) => {
    const d = app.describeWorld(app.worldAt(pixelCentre(app, e.containerPoint)));
    const timer = setTimeout(() => {
      waiting.splice(waiting.indexOf(timer), 1);
      act(app, d);
    }, kDoubleClickMs);
    waiting.push(timer);
  });
  map.on('dblclick', () => {
    waiting.splice(0).forEach(clearTimeout);
  });
  map.on('keydown', (e) => {
    const key = e.originalEvent.key;
    followCentre(app, true);
    if (e.originalEvent.target !== map.getContainer()) return;
    // The centre cross is the point keys act on.
    if (key === 'Enter' || key === ' ') {
      e.originalEvent.preventDefault();
      act(app, app.describeWorld(app.centreWorld()));
    } else if (key === 'Backspace') {
      e.originalEvent.preventDefault();
      undo(app);
    } else if (key === 'Escape' && app.tool !== 'copy') {
      setTool(app, app.tool);
    }
  });
  // The controls' buttons move the view without the mouse over the map.
  map.getContainer().querySelectorAll('.leaflet-control').forEach((control) => {
    control.addEventListener('click', () => followCentre(app, true));
  });
}

// The map's box, for every pyramid shown in it: which pointer is in use,
// and the wheel.
export function listenToMapBox(app) {
  const container = byId('map');
  container.setAttribute('tabindex', '0');
  ['pointerdown', 'pointermove'].forEach((name) => {
    container.addEventListener(name, (event) => {
      app.readout.pointerType = event.pointerType;
      if (event.pointerType === 'touch' && name === 'pointerdown') followCentre(app, true);
    }, true);
  });
  container.addEventListener('wheel', (event) => {
    event.preventDefault();
    const map = app.map;
    const wheel = app.wheel;
    const levels = wheelLevels(wheel, event);
    if (levels === 0) return;
    const from = map._animatingZoom && wheel.target !== null ? wheel.target : map.getZoom();
    const zoom = Math.max(map.getMinZoom(), Math.min(map.getMaxZoom(), from - levels));
    wheel.target = zoom;
    if (zoom === from) return;
    map.setZoomAround(map.mouseEventToContainerPoint(event), zoom);
  }, { passive: false });
}
