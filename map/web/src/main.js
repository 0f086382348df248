// The page's script: checks what it needs, then shows the map. Bundled
// by esbuild into one classic script that index.html holds, so the page
// opens from file:// and offline. The one name it shares on `window` is
// `vantorel`, the early failure catcher that index.html defines before
// anything loads; the browser test reads the page's state as
// `vantorel.app`.
import { createApp } from './app.js';
import { byId, setStatus, textElement } from './dom.js';
import { goToStatus, nearestInside, parsePoint } from './goto.js';
import { drawGrid, separateLabels } from './grid_layer.js';
import { updateLegend } from './legend.js';
import { clampZoom, parseLink } from './link.js';
import { describePyramid, loadManifest, manifestProblems, pixelsPerUnit } from './manifest.js';
import { show, listenToMapBox } from './map_view.js';
import { bindMarkerSearch } from './marker_layer.js';
import { setUpPanel } from './panel.js';
import { bindPinControls } from './pins.js';
import { goExactly } from './readout.js';
import { bindSaveView } from './save_view.js';
import { bindToolButtons } from './tools.js';

const catcher = window.vantorel;

function fetchJson(name) {
  return fetch(name, { cache: 'no-store' }).then((response) => {
    if (!response.ok) throw new Error('HTTP ' + response.status);
    return response.json();
  });
}

// map.js as a script of its own, read only when the page needs it; a
// missing one is said by the catcher, one that does not run too.
function loadManifestScript() {
  return new Promise((resolve) => {
    const script = document.createElement('script');
    script.src = 'map.js';
    script.onload = () => resolve(window.VANTOREL_MAP);
    script.onerror = () => {
      catcher.missing(script);
      resolve(undefined);
    };
    document.body.appendChild(script);
  });
}

function begin() {
  if (!window.L) {
    catcher.failure('leaflet/leaflet.js', 'did not load: the leaflet/ folder is missing or damaged.');
    return;
  }
  if (!L.Control.FullScreen) catcher.failure('leaflet/Control.FullScreen.js', 'did not load: the leaflet/ folder is incomplete.');
  if (catcher.cssMissing) catcher.failure(catcher.cssMissing, 'could not be loaded: the leaflet/ folder is incomplete.');
  if (catcher.failures.length) return;
  loadManifest(location.protocol, loadManifestScript, fetchJson).then((loaded) => {
    if (!loaded.data) {
      catcher.failure(loaded.file, 'did not define the map (window.VANTOREL_MAP): it is missing or damaged.');
      return;
    }
    const problems = manifestProblems(loaded.data);
    if (problems.length) {
      catcher.failure(loaded.file, problems.join('; ') + '.');
      return;
    }
    if (loaded.note) {
      byId('source-note').textContent = loaded.note;
      byId('source-note').hidden = false;
    }
    start(createApp(loaded.data, loaded.file));
  });
}

function start(app) {
  const data = app.data;
  catcher.app = app;
  const title = data.level ? 'Vantorel - ' + data.level : 'Vantorel';
  document.title = title;
  byId('heading').textContent = title;

  const select = byId('pyramid');
  data.pyramids.forEach((p, i) => {
    const option = textElement('option', describePyramid(data, app.byName, p));
    option.value = String(i);
    select.appendChild(option);
  });
  select.hidden = data.pyramids.length < 2;
  // The same world point and about the same scale on the other capture.
  select.addEventListener('change', () => {
    const centre = app.centreWorld();
    const next = data.pyramids[Number(select.value)];
    const zoom = Math.round(app.map.getZoom() +
      Math.log2(pixelsPerUnit(app.byName, app.pyramid) / pixelsPerUnit(app.byName, next)));
    show(app, Number(select.value), { x: centre[0], z: centre[1], zoom: clampZoom(next, zoom) });
  });

  window.addEventListener('hashchange', () => {
    if (location.hash === app.writtenHash) return;
    const wanted = parseLink(location.hash, data.pyramids);
    if (!wanted) return;
    if (wanted.index !== app.index) {
      show(app, wanted.index, wanted);
    } else {
      goExactly(app, wanted.x, wanted.z, wanted.zoom);
    }
  });

  byId('grid-switch').addEventListener('change', function () {
    app.grid.on = this.checked;
    drawGrid(app);
    separateLabels(app);
    updateLegend(app);
  });

  byId('goto').addEventListener('submit', (event) => {
    event.preventDefault();
    const text = byId('goto-point').value;
    const asked = parsePoint(text);
    if (!asked) {
      setStatus('not a point: ' + text + ' (type x, z)', true);
      return;
    }
    const went = nearestInside(app.levels[0].bounds, asked.x, asked.z);
    const status = goToStatus(asked, went);
    setStatus(status.text, status.problem);
    goExactly(app, went.x, went.z, app.map.getZoom());
  });

  bindMarkerSearch(app);
  bindPinControls(app);
  bindToolButtons(app);
  bindSaveView(app);
  setUpPanel(app);
  listenToMapBox(app);

  const wanted = parseLink(location.hash, data.pyramids);
  show(app, wanted ? wanted.index : 0, wanted);
}

begin();
