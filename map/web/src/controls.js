// The map's small controls: the scale bar, which way +x and +z point, and
// the button to the whole map. Leaflet's classes are made when called, so
// a page whose leaflet.js did not load still runs up to its message.
import { goHome } from './limits.js';
import { niceLength, orientationText } from './world.js';

export function addScaleBar(app, map) {
  const ScaleBar = L.Control.extend({
    options: { position: 'bottomleft' },
    onAdd() {
      this.box = L.DomUtil.create('div', 'scale-bar');
      this.text = L.DomUtil.create('div', '', this.box);
      this.bar = L.DomUtil.create('div', 'bar', this.box);
      this.box.id = 'scale';
      return this.box;
    },
    update() {
      // World units per screen pixel at this zoom.
      const perPixel = 1 / Math.abs(app.levels[0].worldToPixel[0]) / Math.pow(2, map.getZoom());
      const length = niceLength(120 * perPixel);
      this.bar.style.width = (length / perPixel).toFixed(1) + 'px';
      this.text.textContent = length + ' world units';
    },
  });
  return new ScaleBar().addTo(map);
}

export function addOrientation(app, map) {
  const Orientation = L.Control.extend({
    options: { position: 'bottomright' },
    onAdd() {
      const box = L.DomUtil.create('div', 'orientation');
      box.id = 'orientation';
      box.textContent = orientationText(app.levels[0].worldToPixel);
      box.setAttribute('aria-label', 'orientation: ' + box.textContent);
      return box;
    },
  });
  return new Orientation().addTo(map);
}

export function addHomeButton(app, map) {
  const HomeButton = L.Control.extend({
    options: { position: 'topleft' },
    onAdd() {
      const bar = L.DomUtil.create('div', 'leaflet-bar');
      bar.id = 'home';
      const link = L.DomUtil.create('a', 'home-button', bar);
      link.href = '#';
      link.title = 'Whole map';
      link.setAttribute('role', 'button');
      link.setAttribute('aria-label', 'Whole map');
      link.textContent = '\u2302';
      L.DomEvent.disableClickPropagation(bar);
      L.DomEvent.on(link, 'click', (event) => {
        L.DomEvent.preventDefault(event);
        goHome(app);
      });
      return bar;
    },
  });
  return new HomeButton().addTo(map);
}
