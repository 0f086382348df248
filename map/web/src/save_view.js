// The view as a PNG, at the screen's size or 2x and 4x. Tiles are
// enlarged by repeating each pixel (no smoothing), so a saved view at 2x is
// the 1x view with every pixel made 2 x 2. Lines, circles and texts are
// drawn again at the larger size from what is on screen: the vector layers
// from their shown points, the markers, clusters and labels from their
// boxes and computed styles.
import { byId, setStatus } from './dom.js';

// The page's background, also the padding of the edge tiles.
const kGround = '#202020';

function boxOn(element, origin, scale) {
  const r = element.getBoundingClientRect();
  return { x: (r.left - origin.left) * scale, y: (r.top - origin.top) * scale, w: r.width * scale, h: r.height * scale };
}
function drawVectors(context, map, scale) {
  map.eachLayer(function (layer) {
    if (!(layer instanceof L.Path) || !layer._map || !layer.options.stroke && !layer.options.fill) return;
    const o = layer.options;
    const toCanvas = function (p) {
      const c = map.layerPointToContainerPoint(p);
      return [c.x * scale, c.y * scale];
    };
    context.beginPath();
    if (layer instanceof L.CircleMarker) {
      const c = toCanvas(layer._point);
      context.arc(c[0], c[1], layer._radius * scale, 0, 2 * Math.PI);
    } else if (layer instanceof L.Polyline) {
      (layer._parts || []).forEach(function (part) {
        part.forEach(function (p, i) {
          const c = toCanvas(p);
          if (i === 0) context.moveTo(c[0], c[1]);
          else context.lineTo(c[0], c[1]);
        });
        if (layer instanceof L.Polygon) context.closePath();
      });
    }
    if (o.fill) {
      context.globalAlpha = o.fillOpacity;
      context.fillStyle = o.fillColor || o.color;
      context.fill();
    }
    if (o.stroke) {
      context.globalAlpha = o.opacity;
      context.strokeStyle = o.color;
      context.lineWidth = o.weight * scale;
      context.lineCap = o.lineCap;
      context.lineJoin = o.lineJoin;
      context.stroke();
    }
    context.globalAlpha = 1;
  });
}
// A box as its style draws it: background, border, round corners, then
// its text, wrapped to its width and cut at its edge.
function drawBox(context, element, origin, scale) {
  const style = getComputedStyle(element);
  if (style.visibility !== 'visible' || !element.getClientRects().length) return;
  const b = boxOn(element, origin, scale);
  const radius = Math.min(parseFloat(style.borderTopLeftRadius) * scale || 0, b.w / 2, b.h / 2);
  const border = parseFloat(style.borderTopWidth) * scale || 0;
  context.save();
  context.beginPath();
  context.roundRect(b.x, b.y, b.w, b.h, radius);
  if (border > 0) {
    context.fillStyle = style.borderTopColor;
    context.fill();
    context.beginPath();
    context.roundRect(b.x + border, b.y + border, b.w - 2 * border, b.h - 2 * border, Math.max(0, radius - border));
  }
  context.fillStyle = style.backgroundColor;
  context.fill();
  const text = element.innerText;
  if (text && text.trim() !== '') {
    context.clip();
    const size = parseFloat(style.fontSize) * scale;
    const lineHeight = (parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.2) * scale;
    context.font = style.fontWeight + ' ' + size + 'px ' + style.fontFamily;
    context.fillStyle = style.color;
    context.textBaseline = 'middle';
    const left = b.x + (parseFloat(style.paddingLeft) * scale || 0) + border;
    const width = b.w - left + b.x - (parseFloat(style.paddingRight) * scale || 0) - border;
    const centred = style.textAlign === 'center';
    context.textAlign = centred ? 'center' : 'left';
    if (style.textShadow !== 'none') {
      context.shadowColor = '#000';
      context.shadowBlur = 2 * scale;
    }
    let y = b.y + (parseFloat(style.paddingTop) * scale || 0) + border + lineHeight / 2;
    // innerText keeps the label's own line breaks; the box wrapped the rest.
    text.split('\n').forEach(function (line) {
      let rest = line;
      while (rest !== '' && y < b.y + b.h) {
        let cut = rest.length;
        while (cut > 1 && context.measureText(rest.slice(0, cut)).width > width + 0.5 * scale) cut -= 1;
        context.fillText(rest.slice(0, cut), centred ? b.x + b.w / 2 : left, y);
        rest = rest.slice(cut).replace(/^\s+/, '');
        y += lineHeight;
      }
    });
  }
  context.restore();
}
// What the page draws of a view at `scale` times the screen's pixels.
export function drawView(app, scale) {
  const map = app.map;
  const size = map.getSize();
  const canvas = document.createElement('canvas');
  canvas.width = size.x * scale;
  canvas.height = size.y * scale;
  const context = canvas.getContext('2d');
  context.imageSmoothingEnabled = false;
  context.fillStyle = kGround;
  context.fillRect(0, 0, canvas.width, canvas.height);
  const origin = map.getContainer().getBoundingClientRect();
  const zoom = Math.max(app.pyramid.minZoom, Math.min(app.pyramid.maxZoom, Math.round(map.getZoom())));
  Object.keys(app.layer._tiles).forEach(function (key) {
    const tile = app.layer._tiles[key];
    if (tile.coords.z !== zoom || !tile.loaded) return;
    const b = boxOn(tile.el, origin, scale);
    context.drawImage(tile.el, b.x, b.y, b.w, b.h);
  });
  drawVectors(context, map, scale);
  // In the document's order: markers, pins, grid labels, the measured length.
  map.getContainer().querySelectorAll('.leaflet-marker-pane .dot, .leaflet-marker-pane .marker-label, ' +
    '.leaflet-marker-pane .marker-cluster, .leaflet-marker-pane .grid-label span, ' +
    '.leaflet-marker-pane .measure-label span').forEach(function (element) { drawBox(context, element, origin, scale); });
  return canvas;
}

// Whether the page may read its tiles' pixels: from file:// a browser
// takes every file for another origin and taints a canvas they are drawn
// on, so nothing could be saved. Tried on one loaded tile.
function tilesReadable(app) {
  const tile = Object.values(app.layer._tiles).find((t) => t.loaded && t.el.naturalWidth > 0);
  if (!tile) return true;
  const canvas = document.createElement('canvas');
  canvas.width = 1;
  canvas.height = 1;
  const context = canvas.getContext('2d');
  context.drawImage(tile.el, 0, 0, 1, 1);
  try {
    context.getImageData(0, 0, 1, 1);
    return true;
  } catch (error) {
    return false;
  }
}

// Once tiles are loaded: "save PNG" is off, with the reason beside it,
// where the page cannot read them.
export function checkSaveView(app) {
  const button = byId('save-view');
  if (button.disabled || tilesReadable(app)) return;
  button.disabled = true;
  byId('save-scale').hidden = true;
  const note = byId('save-note');
  note.textContent = 'save PNG is off: from file:// the browser hides the tiles\' pixels. Serve the map, or use ' +
    'vantorel-map view.';
  note.title = 'vantorel-map view OUT \'#map=...\' -o view.png draws the view of a link (the address\'s #map=... part)';
  note.hidden = false;
}

function saveView(app) {
  const map = app.map;
  const scale = Number(byId('save-scale').value);
  const size = map.getSize();
  try {
    drawView(app, scale).toBlob((blob) => {
      if (!blob) {
        setStatus('could not save the view: ' + size.x * scale + ' x ' + size.y * scale + ' px is too large here', true);
        return;
      }
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = (app.data.level || 'vantorel') + '-view' + (scale > 1 ? '@' + scale + 'x' : '') + '.png';
      document.body.appendChild(link);
      link.click();
      link.remove();
      setStatus('saved the view (' + size.x * scale + ' x ' + size.y * scale + ' px)', false);
    }, 'image/png');
  } catch (error) {
    setStatus('could not save the view: ' + error.message, true);
  }
}

export function bindSaveView(app) {
  byId('save-view').addEventListener('click', () => saveView(app));
}
