// The panel: collapsible with its state kept, the cross at the map's
// centre, and the stitched images to download.
import { byId, isSmallScreen, textElement } from './dom.js';
import { updateMaxBounds } from './limits.js';

const kPanelKey = 'vantorel-panel';

function panelStored() {
  try {
    return localStorage.getItem(kPanelKey);
  } catch (error) {
    return null;
  }
}

function setPanel(app, open, keep) {
  document.body.classList.toggle('panel-collapsed', !open);
  byId('panel-toggle').setAttribute('aria-expanded', String(open));
  byId('panel-toggle').setAttribute('aria-label', open ? 'hide the panel' : 'show the panel');
  if (keep) {
    try {
      localStorage.setItem(kPanelKey, open ? 'open' : 'collapsed');
    } catch (error) {
      // Kept for this page only.
    }
  }
  if (app.map) {
    app.map.invalidateSize({ pan: false });
    updateMaxBounds(app);
    if (app.legend) app.legend.fit();
  }
  placeCentreMark();
}

// The cross sits at the centre of the map's own box, which on phones ends
// above the panel.
function placeCentreMark() {
  const box = byId('map').getBoundingClientRect();
  byId('centre-mark').style.left = (box.left + box.width / 2) + 'px';
  byId('centre-mark').style.top = (box.top + box.height / 2) + 'px';
}

// Phones start with the strip; wide screens with the panel open.
export function setUpPanel(app) {
  window.addEventListener('resize', placeCentreMark);
  const stored = panelStored();
  setPanel(app, stored ? stored === 'open' : !isSmallScreen(), false);
  byId('panel-toggle').addEventListener('click', () => {
    setPanel(app, document.body.classList.contains('panel-collapsed'), true);
  });
}

// A link per level's stitched image.
export function listDownloads(app) {
  const box = byId('downloads');
  box.replaceChildren(document.createTextNode('images:'));
  const fromFiles = location.protocol === 'file:';
  app.levels.forEach((m) => {
    if (!m.image) return;
    const link = textElement('a', m.image);
    link.href = encodeURI(m.image);
    link.download = m.image;
    link.title = m.width + ' x ' + m.height + ' px';
    // From file:// a browser ignores "download" and would replace the
    // page with the image: a new tab keeps the map.
    if (fromFiles) {
      link.target = '_blank';
      link.rel = 'noopener';
      link.title += ': opens in a new tab (from file:// the browser does not download); save it from there';
    }
    box.appendChild(link);
  });
  box.hidden = box.childNodes.length < 2;
}
