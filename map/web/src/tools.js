// The tools a click or Enter uses: copy the world point (no tool), drop a
// pin, or add a point to the measured path; Backspace undoes the last.
import { byId, setStatus, textElement } from './dom.js';
import { updateLegend } from './legend.js';
import { droppedPin } from './pins_file.js';
import { savePins } from './pins.js';
import { closesPath, describePath } from './world.js';

// The path on the map with its running length (and area, closed) beside
// its last point, where a phone shows it; the same words in the panel.
export function drawMeasure(app) {
  const measure = app.measure;
  if (measure.line) measure.line.remove();
  if (measure.label) measure.label.remove();
  measure.line = null;
  measure.label = null;
  const points = measure.points;
  const line = byId('measure');
  byId('measure-row').hidden = app.tool !== 'measure' && points.length === 0;
  byId('clear-measure').hidden = points.length === 0;
  if (points.length === 0) {
    line.textContent = app.tool === 'measure' ? 'click points (or press Enter) to measure a path' : '';
    updateLegend(app);
    return;
  }
  const latlngs = points.map((p) => app.toLatLng(p[0], p[1]));
  measure.line = L.polyline(latlngs, { color: '#ff5a1f', weight: 3, interactive: false }).addTo(app.map);
  const words = describePath(points);
  line.textContent = words.panel;
  measure.label = L.marker(latlngs[latlngs.length - 1], {
    icon: L.divIcon({ className: 'measure-label', html: textElement('span', words.map), iconSize: [0, 0] }),
    interactive: false, keyboard: false,
  }).addTo(app.map);
  updateLegend(app);
}

// The same tool again goes back to copying; the path stays until cleared.
export function setTool(app, wanted) {
  app.tool = app.tool === wanted ? 'copy' : wanted;
  byId('pin-tool').setAttribute('aria-pressed', String(app.tool === 'pin'));
  byId('measure-tool').setAttribute('aria-pressed', String(app.tool === 'measure'));
  drawMeasure(app);
}

export function clearMeasure(app) {
  app.measure.points = [];
  drawMeasure(app);
}

// A click on a marker, a pin or a cluster at world point (x, z): the pin
// and measure tools take it there, snapped to the mark's point. False when
// no tool takes it (the mark does its own).
export function actOnMark(app, x, z) {
  if (app.tool !== 'pin' && app.tool !== 'measure') return false;
  act(app, app.describeWorld([x, z]));
  return true;
}

// A measuring point within reach of the first one closes the path there.
function measuredPoint(app, d) {
  const points = app.measure.points;
  if (points.length === 0) return [d.x, d.z];
  const map = app.map;
  const first = points[0];
  const apart = map.latLngToContainerPoint(app.toLatLng(first[0], first[1]))
    .distanceTo(map.latLngToContainerPoint(app.toLatLng(d.x, d.z)));
  return closesPath(points.length, apart) ? [first[0], first[1]] : [d.x, d.z];
}

// What the tool does at a described world point.
export function act(app, d) {
  if (app.tool === 'pin') {
    savePins(app, app.pins.concat([droppedPin(app.pins, d.x, d.z)]));
  } else if (app.tool === 'measure') {
    app.measure.points.push(measuredPoint(app, d));
    drawMeasure(app);
  } else {
    const text = d.x.toFixed(2) + ', ' + d.z.toFixed(2);
    app.copies += 1;
    app.lastCopy = text;
    copy(text).then((done) => setStatus(done ? 'copied: ' + text : 'could not copy: ' + text, !done));
  }
}

// The last point of what the tool made goes; with no tool, nothing.
export function undo(app) {
  if (app.tool === 'measure' && app.measure.points.length) {
    app.measure.points.pop();
    drawMeasure(app);
  } else if (app.tool === 'pin' && app.pins.length) {
    savePins(app, app.pins.slice(0, -1));
  }
}

// The clipboard API needs a secure context and focus; a hidden text area
// and execCommand still work where it does not. The text area takes the
// focus for a moment: it goes back where it was, or the map's keys stop.
function copy(text) {
  const fallback = () => {
    const before = document.activeElement;
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.top = '0';
    area.style.left = '-10000px';
    document.body.appendChild(area);
    area.focus({ preventScroll: true });
    area.select();
    let done = false;
    try {
      done = document.execCommand('copy');
    } catch (error) {
      done = false;
    }
    area.remove();
    if (before && before !== document.body && typeof before.focus === 'function') before.focus({ preventScroll: true });
    return done;
  };
  if (window.isSecureContext && navigator.clipboard && navigator.clipboard.writeText) {
    return navigator.clipboard.writeText(text).then(() => true, fallback);
  }
  return Promise.resolve(fallback());
}

// The address with the view's hash, which writeHash keeps current.
function copyLink() {
  const link = location.href;
  copy(link).then((done) => setStatus(done ? 'copied the link: ' + link : 'could not copy the link: ' + link, !done));
}

export function bindToolButtons(app) {
  byId('copy-link').addEventListener('click', () => copyLink());
  byId('pin-tool').addEventListener('click', () => setTool(app, 'pin'));
  byId('measure-tool').addEventListener('click', () => setTool(app, 'measure'));
  byId('clear-measure').addEventListener('click', () => clearMeasure(app));
}
