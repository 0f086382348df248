// The build's markers on the map: a layer per kind, gathered on a grid of
// the screen; only what is drawn gets elements. Their kinds' switches and
// the list that finds one.
import { clusterText, gatherMarkers } from './clusters.js';
import { byId, textElement } from './dom.js';
import { fillFinder } from './finder.js';
import { separateLabels } from './grid_layer.js';
import { popupMaxHeight } from './label_place.js';
import { updateLegend } from './legend.js';
import style from './mark_style.json';
import { firstLine, markerEntries, matchingMarkers, pinEntries } from './marker_data.js';
import { goExactly } from './readout.js';

// A marker's or a pin's dot and label; `options.entry` is the marker.
// `kindClass` tells them apart.
function markerIconClass(kindClass) {
  return L.Icon.extend({
    options: { iconSize: [0, 0] },
    createIcon() {
      const entry = this.options.entry;
      const box = document.createElement('div');
      box.className = 'leaflet-marker-icon marker-icon ' + kindClass;
      const dot = document.createElement('span');
      dot.className = 'dot';
      if (entry.colour) box.style.setProperty('--marker-colour', entry.colour);
      box.appendChild(dot);
      if (entry.label.trim() !== '') box.appendChild(textElement('span', entry.label, 'marker-label'));
      return box;
    },
    createShadow() {
      return null;
    },
  });
}

// Pins are one more kind the marker layer draws, always shown.
const kPinGroup = { kind: 'pins', on: true };

function popupFor(point) {
  const box = document.createElement('div');
  box.className = 'marker-popup';
  if (point.label.trim() !== '') box.appendChild(textElement('p', point.label, 'text'));
  box.appendChild(textElement('div', point.x.toFixed(2) + ', ' + point.z.toFixed(2), 'where'));
  return box;
}

// A popup with a point's label and world x, z: a marker's or a pin's. A
// long text scrolls so the close button stays on the map; a point too near
// the top edge for even the least height moves the view down (autoPan
// only moves a popup that does not fit).
export function openMarker(app, point) {
  const roomAbove = app.map.latLngToContainerPoint(point.latlng).y;
  L.popup({ className: 'marker-popup', maxWidth: 320, maxHeight: popupMaxHeight(roomAbove), autoPan: true,
    autoPanPadding: [8, 8], offset: [0, -4] })
    .setLatLng(point.latlng).setContent(popupFor(point)).openOn(app.map);
}

// `takeClick(x, z)` is the tools' turn at a click on a mark at a world
// point: true when a tool took it.
export function buildMarkers(app, map, takeClick) {
  const markers = app.markers;
  markers.takeClick = takeClick;
  const { all, kinds } = markerEntries(app.data.markers, app.levels[0].worldToPixel, style.marker.colour);
  all.forEach((entry) => { entry.latlng = L.latLng(-entry.v, entry.u); });
  markers.all = all;
  markers.kinds = kinds;
  markers.layer = L.layerGroup().addTo(map);
  markers.Icon = markerIconClass('build-marker');
  markers.PinIcon = markerIconClass('pin-icon');
  map.on('moveend', () => drawMarkers(app));
  drawMarkerKinds(app);
  listMarkers(app);
}

// The pins as marks beside the markers, drawn the same cheap way: only
// what is in view gets elements, crowded ones gathered into circles.
export function setPinMarks(app) {
  const markers = app.markers;
  markers.pins = pinEntries(app.pins, app.levels[0].worldToPixel, kPinGroup);
  markers.pins.forEach((entry) => { entry.latlng = L.latLng(-entry.v, entry.u); });
  drawMarkers(app);
}

export function drawMarkers(app) {
  const map = app.map;
  const markers = app.markers;
  // Before the map has a view, its first move draws them.
  if (!markers.layer || !map._loaded) return;
  markers.layer.clearLayers();
  const screen = {
    origin: map.latLngToContainerPoint([0, 0]), scale: Math.pow(2, map.getZoom()), size: map.getSize(),
    // At the last zoom every marker stands alone.
    gather: map.getZoom() < map.getMaxZoom(), cellPx: style.cluster.cellPx,
  };
  const gathered = gatherMarkers(markers.all, screen);
  markers.drawn = gathered.drawn;
  markers.clusters = gathered.clusters.map((cluster) => cluster.entries.length);
  drawGathered(app, gathered, { Icon: markers.Icon, clusterClass: 'marker-cluster', what: 'markers' });
  const pins = gatherMarkers(markers.pins, screen);
  markers.pinsDrawn = pins.drawn.length;
  drawGathered(app, pins, { Icon: markers.PinIcon, clusterClass: 'marker-cluster pin-cluster', what: 'pins' });
}

// Circles, then the marks drawn alone. A click is the tools' first (at
// the mark's point, a circle's at its marks' mean); else a circle zooms in
// and a mark opens its popup.
function drawGathered(app, gathered, look) {
  const map = app.map;
  const markers = app.markers;
  gathered.clusters.forEach((cluster) => {
    const count = cluster.entries.length;
    const point = L.point(cluster.x, cluster.y);
    L.marker(map.containerPointToLatLng(point), {
      icon: L.divIcon({ className: look.clusterClass, html: textElement('div', clusterText(count)),
        iconSize: [style.cluster.size, style.cluster.size] }),
      keyboard: false, title: count + ' ' + look.what + ': click to zoom in',
    }).on('click', () => {
      const world = meanPoint(cluster.entries);
      if (!markers.takeClick(world[0], world[1])) map.setZoomAround(point, Math.min(map.getMaxZoom(), map.getZoom() + 2));
    }).addTo(markers.layer);
  });
  gathered.drawn.forEach((entry) => {
    L.marker(entry.latlng, { icon: new look.Icon({ entry }), keyboard: false, title: entry.label.split('\n')[0] })
      .on('click', () => {
        if (!markers.takeClick(entry.x, entry.z)) openMarker(app, entry);
      }).addTo(markers.layer);
  });
}

function meanPoint(entries) {
  let x = 0;
  let z = 0;
  entries.forEach((entry) => {
    x += entry.x;
    z += entry.z;
  });
  return [x / entries.length, z / entries.length];
}

function drawMarkerKinds(app) {
  const box = byId('marker-kinds');
  box.replaceChildren();
  byId('markers').hidden = app.markers.all.length === 0;
  app.markers.kinds.forEach((group) => {
    const label = document.createElement('label');
    const check = document.createElement('input');
    check.type = 'checkbox';
    check.checked = group.on;
    check.addEventListener('change', () => {
      group.on = check.checked;
      drawMarkers(app);
      listMarkers(app);
      separateLabels(app);
      updateLegend(app);
    });
    label.appendChild(check);
    label.appendChild(document.createTextNode(' ' + group.kind + ' (' + group.count + ')'));
    box.appendChild(label);
  });
}

function listMarkers(app) {
  fillFinder(byId('marker-list'), matchingMarkers(app.markers.all, byId('marker-search').value),
    (entry) => firstLine(entry.label) + ' - ' + entry.kind, (entry) => goToMarker(app, entry));
}

// The last zoom, where no marker is gathered into a circle.
function goToMarker(app, entry) {
  goExactly(app, entry.x, entry.z, app.map.getMaxZoom());
  drawMarkers(app);
  openMarker(app, entry);
}

// The search field: typing narrows the list, Enter goes to the first found.
export function bindMarkerSearch(app) {
  const search = byId('marker-search');
  search.addEventListener('input', () => listMarkers(app));
  search.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    const found = matchingMarkers(app.markers.all, search.value);
    if (found.length) goToMarker(app, found[0]);
  });
}
