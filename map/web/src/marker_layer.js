// The build's markers on the map: a layer per kind, gathered on a grid of
// the screen; only what is drawn gets elements. Their kinds' switches and
// the list that finds one.
import { clusterText, gatherMarkers } from './clusters.js';
import { byId, textElement } from './dom.js';
import { fillFinder } from './finder.js';
import { separateLabels } from './grid_layer.js';
import { updateLegend } from './legend.js';
import style from './mark_style.json';
import { firstLine, markerEntries, matchingMarkers } from './marker_data.js';
import { goExactly } from './readout.js';

// A marker's dot and label; `options.entry` is the marker.
function markerIconClass() {
  return L.Icon.extend({
    options: { iconSize: [0, 0] },
    createIcon() {
      const entry = this.options.entry;
      const box = document.createElement('div');
      box.className = 'leaflet-marker-icon marker-icon';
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

function popupFor(point) {
  const box = document.createElement('div');
  box.className = 'marker-popup';
  if (point.label.trim() !== '') box.appendChild(textElement('p', point.label, 'text'));
  box.appendChild(textElement('div', point.x.toFixed(2) + ', ' + point.z.toFixed(2), 'where'));
  return box;
}

// A popup with a point's label and world x, z: a marker's or a pin's.
export function openMarker(app, point) {
  L.popup({ className: 'marker-popup', maxWidth: 320, autoPan: false, offset: [0, -4] })
    .setLatLng(point.latlng).setContent(popupFor(point)).openOn(app.map);
}

export function buildMarkers(app, map) {
  const markers = app.markers;
  const { all, kinds } = markerEntries(app.data.markers, app.levels[0].worldToPixel, style.marker.colour);
  all.forEach((entry) => { entry.latlng = L.latLng(-entry.v, entry.u); });
  markers.all = all;
  markers.kinds = kinds;
  markers.layer = L.layerGroup().addTo(map);
  markers.Icon = markerIconClass();
  map.on('moveend', () => drawMarkers(app));
  drawMarkerKinds(app);
  listMarkers(app);
}

export function drawMarkers(app) {
  const map = app.map;
  const markers = app.markers;
  const layer = markers.layer;
  if (!layer) return;
  layer.clearLayers();
  const gathered = gatherMarkers(markers.all, {
    origin: map.latLngToContainerPoint([0, 0]), scale: Math.pow(2, map.getZoom()), size: map.getSize(),
    // At the last zoom every marker stands alone.
    gather: map.getZoom() < map.getMaxZoom(), cellPx: style.cluster.cellPx,
  });
  markers.drawn = gathered.drawn;
  markers.clusters = gathered.clusters.map((cluster) => cluster.entries.length);
  gathered.clusters.forEach((cluster) => {
    const count = cluster.entries.length;
    const point = L.point(cluster.x, cluster.y);
    L.marker(map.containerPointToLatLng(point), {
      icon: L.divIcon({ className: 'marker-cluster', html: textElement('div', clusterText(count)),
        iconSize: [style.cluster.size, style.cluster.size] }),
      keyboard: false, title: count + ' markers: click to zoom in',
    }).on('click', () => {
      map.setZoomAround(point, Math.min(map.getMaxZoom(), map.getZoom() + 2));
    }).addTo(layer);
  });
  markers.drawn.forEach((entry) => {
    L.marker(entry.latlng, { icon: new markers.Icon({ entry }), keyboard: false, title: entry.label.split('\n')[0] })
      .on('click', () => openMarker(app, entry)).addTo(layer);
  });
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
