// The tools a click or Enter uses: copy the world point (no tool), drop a
// pin, or add a point to the measured path; Backspace undoes the last.
import { byId, setStatus } from './dom.js';
import { updateLegend } from './legend.js';
import { droppedPin } from './pins_file.js';
import { savePins } from './pins.js';
import { pathLength } from './world.js';

export function drawMeasure(app) {
  const measure = app.measure;
  const line = byId('measure');
  if (measure.line) measure.line.remove();
  measure.line = null;
  if (measure.points.length === 0) {
    line.textContent = '';
    line.hidden = app.tool !== 'measure';
    if (app.tool === 'measure') line.textContent = 'click points (or press Enter) to measure a path';
    updateLegend(app);
    return;
  }
  measure.line = L.polyline(measure.points.map((p) => app.toLatLng(p[0], p[1])),
    { color: '#ff5a1f', weight: 3, interactive: false }).addTo(app.map);
  line.hidden = false;
  line.textContent = 'path of ' + measure.points.length + ' points: ' + pathLength(measure.points).toFixed(2) +
    ' world units';
  updateLegend(app);
}

// The same tool again goes back to copying.
export function setTool(app, wanted) {
  app.tool = app.tool === wanted ? 'copy' : wanted;
  byId('pin-tool').setAttribute('aria-pressed', String(app.tool === 'pin'));
  byId('measure-tool').setAttribute('aria-pressed', String(app.tool === 'measure'));
  if (app.tool !== 'measure') app.measure.points = [];
  drawMeasure(app);
}

// What the tool does at a described world point.
export function act(app, d) {
  if (app.tool === 'pin') {
    savePins(app, app.pins.concat([droppedPin(app.pins, d.x, d.z)]));
  } else if (app.tool === 'measure') {
    app.measure.points.push([d.x, d.z]);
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

export function bindToolButtons(app) {
  byId('pin-tool').addEventListener('click', () => setTool(app, 'pin'));
  byId('measure-tool').addEventListener('click', () => setTool(app, 'measure'));
}
