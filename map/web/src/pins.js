// Pins: dropped with the pin tool or imported from a file, kept in the
// browser's storage per capture, listed, renamed, deleted and exported.
import { byId, setStatus, textElement } from './dom.js';
import { fillFinder } from './finder.js';
import { updateLegend } from './legend.js';
import { openMarker, setPinMarks } from './marker_layer.js';
import { firstLine } from './marker_data.js';
import { kMostPinFileBytes, kMostPinLabel, mergePins, pinCountText, pinKey, readPinsFile, storedPins }
  from './pins_file.js';
import { goExactly } from './readout.js';

function storageKey(app) {
  return pinKey(app.pyramid, app.levels[0]);
}

export function loadPins(app) {
  try {
    return storedPins(localStorage.getItem(storageKey(app)));
  } catch (error) {
    return [];
  }
}

export function savePins(app, pins) {
  try {
    localStorage.setItem(storageKey(app), JSON.stringify(pins));
  } catch (error) {
    // Storage is off: the pins last as long as this page.
  }
  app.pins = pins;
  drawPins(app);
}

export function drawPins(app) {
  const pins = app.pins;
  setPinMarks(app);
  byId('pin-count').textContent = pinCountText(pins.length);
  // With no pins there is nothing to export or clear: a row less.
  byId('export-pins').hidden = pins.length === 0;
  byId('clear-pins').hidden = pins.length === 0;
  listPins(app);
  updateLegend(app);
}

// The file is written when asked for, not at every change.
function exportPins(app) {
  const link = byId('export-pins');
  const json = JSON.stringify(app.pins, null, 1) + '\n';
  link.href = 'data:application/json;charset=utf-8,' + encodeURIComponent(json);
  link.download = (app.data.level || 'vantorel') + '-pins.json';
}

// The pins' list: the same finder as the markers', each row with its own
// rename and delete.
function listPins(app) {
  byId('pins').hidden = app.pins.length === 0;
  const wanted = byId('pin-search').value.trim().toLowerCase();
  const found = app.pins.map((pin, index) => ({ pin, index }))
    .filter((e) => wanted === '' || e.pin.label.toLowerCase().indexOf(wanted) >= 0);
  fillFinder(byId('pin-list'), found, (e) => firstLine(e.pin.label), (e) => goToPin(app, e), (item, e) => {
    const rename = textElement('button', 'rename');
    rename.type = 'button';
    rename.setAttribute('aria-label', 'rename ' + firstLine(e.pin.label));
    rename.addEventListener('click', () => renameRow(app, item, e.index));
    const remove = textElement('button', '\u00d7');
    remove.type = 'button';
    remove.title = 'delete this pin';
    remove.setAttribute('aria-label', 'delete ' + firstLine(e.pin.label));
    remove.addEventListener('click', () => {
      savePins(app, app.pins.filter((pin, i) => i !== e.index));
      setStatus('deleted ' + firstLine(e.pin.label), false);
    });
    item.appendChild(rename);
    item.appendChild(remove);
  });
}

function goToPin(app, e) {
  goExactly(app, e.pin.x, e.pin.z, app.map.getZoom());
  openMarker(app, { latlng: app.toLatLng(e.pin.x, e.pin.z), label: e.pin.label, x: e.pin.x, z: e.pin.z });
}

// The row becomes a field with the label: Enter keeps it, Escape not.
function renameRow(app, item, index) {
  const form = document.createElement('form');
  const field = document.createElement('input');
  field.type = 'text';
  field.value = app.pins[index].label;
  field.maxLength = kMostPinLabel;
  field.setAttribute('aria-label', 'new name of the pin');
  form.appendChild(field);
  item.replaceChildren(form);
  field.focus();
  field.select();
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const pins = app.pins.slice();
    pins[index] = { x: pins[index].x, z: pins[index].z, label: field.value };
    savePins(app, pins);
  });
  field.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') listPins(app);
  });
}

// The file comes from anywhere: its size is checked before it is read,
// then all of it (readPinsFile) before anything is kept.
function importPins(app, file) {
  const refuse = (what) => setStatus('could not import ' + file.name + ': ' + what + '.', true);
  if (file.size > kMostPinFileBytes) return refuse('it is larger than ' + kMostPinFileBytes / 1024 + ' KiB');
  file.text().then((text) => {
    const read = readPinsFile(text, app.levels[0].bounds);
    if (read.error) return refuse(read.error);
    const merged = mergePins(app.pins, read.pins);
    if (merged.error) return refuse(merged.error);
    savePins(app, merged.pins);
    setStatus('imported ' + merged.added + ' pin' + (merged.added === 1 ? '' : 's') + ' from ' + file.name +
      (merged.skipped ? ' (' + merged.skipped + ' already there)' : ''), false);
  }, (error) => refuse('it could not be read (' + error.message + ')'));
}

export function bindPinControls(app) {
  byId('clear-pins').addEventListener('click', () => savePins(app, []));
  byId('export-pins').addEventListener('click', () => exportPins(app));
  byId('pin-search').addEventListener('input', () => listPins(app));
  byId('pin-search').addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    const first = byId('pin-list').querySelector('button.go');
    if (first) first.click();
  });
  byId('import-pins').addEventListener('change', function () {
    if (this.files.length) importPins(app, this.files[0]);
    this.value = '';
  });
}
