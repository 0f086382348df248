// The overview: the whole map small, the view outlined. Written here:
// leaflet-minimap has had no release since 2018. A click on it centres the
// view there; on phones it starts folded.
import { isSmallScreen } from './dom.js';
import style from './mark_style.json';

export function addOverview(app, map) {
  const Overview = L.Control.extend({
    options: { position: 'bottomright' },
    onAdd() {
      const box = L.DomUtil.create('div', 'overview leaflet-bar');
      box.id = 'overview';
      const toggle = L.DomUtil.create('a', 'overview-toggle', box);
      toggle.href = '#';
      toggle.setAttribute('role', 'button');
      const frame = L.DomUtil.create('div', 'overview-map', box);
      frame.setAttribute('aria-label', 'overview of the whole map: click to go there');
      L.DomEvent.disableClickPropagation(box);
      L.DomEvent.disableScrollPropagation(box);
      this.frame = frame;
      this.toggle = toggle;
      const folded = isSmallScreen();
      L.DomEvent.on(toggle, 'click', (event) => {
        L.DomEvent.preventDefault(event);
        this.setOpen(frame.hidden);
      });
      map.whenReady(() => this.setOpen(!folded));
      return box;
    },
    onRemove() {
      map.off('moveend', this.update, this);
      if (this.small) this.small.remove();
    },
    setOpen(open) {
      this.frame.hidden = !open;
      this.toggle.textContent = open ? '\u00d7' : '\u25a3';
      this.toggle.title = open ? 'hide the overview' : 'show the overview';
      this.toggle.setAttribute('aria-label', this.toggle.title);
      if (open && !this.small) this.build();
      if (open) this.update();
      // On phones the legend shares the right side (legend.js).
      if (open && app.legend && app.legend.options.position === 'topright') app.legend.setOpen(false);
      if (app.legend) app.legend.fit();
    },
    build() {
      const pyramid = app.pyramid;
      const small = L.map(this.frame, { crs: L.CRS.Simple, attributionControl: false, zoomControl: false,
        dragging: false, scrollWheelZoom: false, doubleClickZoom: false, boxZoom: false, keyboard: false,
        touchZoom: false, zoomSnap: 0, minZoom: pyramid.minZoom - 8 });
      L.tileLayer(pyramid.tiles + '/{z}/{y}/{x}' + app.tileExtension, { tileSize: app.data.webTileSize,
        minNativeZoom: pyramid.minZoom, maxNativeZoom: pyramid.minZoom, minZoom: pyramid.minZoom - 8,
        bounds: app.imageBounds, noWrap: true }).addTo(small);
      small.fitBounds(app.imageBounds, { animate: false });
      this.outline = L.rectangle(map.getBounds(), { color: style.outline.colour, weight: style.outline.weight,
        fill: false, interactive: false, className: 'overview-view' }).addTo(small);
      small.on('click', (e) => map.setView(e.latlng, map.getZoom()));
      map.on('moveend', this.update, this);
      this.small = small;
    },
    update() {
      if (this.small && !this.frame.hidden) {
        this.small.invalidateSize({ pan: false });
        this.small.fitBounds(app.imageBounds, { animate: false });
        this.outline.setBounds(map.getBounds());
      }
    },
  });
  return new Overview().addTo(map);
}
