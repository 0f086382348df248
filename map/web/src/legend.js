// The legend: what the marks on the map are. Marker kinds with their
// colours and counts, the grid and the capture's edge while the grid is
// on, pins and the measured path while there are any. Folded on phones,
// as the overview. On phones, whose panel is below the map, it sits at the
// top right, clear of the buttons at the top left; it and the overview
// share the right side, so opening one folds the other, and its list
// scrolls in the room above them.
import { isSmallScreen } from './dom.js';

export function addLegend(app, map) {
  const Legend = L.Control.extend({
    options: { position: isSmallScreen() ? 'topright' : 'bottomleft' },
    onAdd() {
      const box = L.DomUtil.create('div', 'legend leaflet-bar');
      box.id = 'legend';
      const toggle = L.DomUtil.create('button', 'legend-toggle', box);
      toggle.type = 'button';
      toggle.textContent = 'legend';
      toggle.setAttribute('aria-controls', 'legend-list');
      this.list = L.DomUtil.create('ul', '', box);
      this.list.id = 'legend-list';
      this.toggle = toggle;
      L.DomEvent.disableClickPropagation(box);
      L.DomEvent.disableScrollPropagation(box);
      L.DomEvent.on(toggle, 'click', () => this.setOpen(this.list.hidden));
      this.setOpen(!isSmallScreen());
      map.on('resize', this.fit, this);
      return box;
    },
    onRemove() {
      map.off('resize', this.fit, this);
    },
    setOpen(open) {
      this.list.hidden = !open;
      this.toggle.setAttribute('aria-expanded', String(open));
      this.toggle.title = open ? 'hide the legend' : 'show the legend';
      if (open && this.options.position === 'topright' && app.overview) app.overview.setOpen(false);
      this.fit();
    },
    // At the top right the list ends above the controls at the bottom right.
    fit() {
      this.list.style.maxHeight = '';
      if (this.list.hidden || this.options.position !== 'topright') return;
      const below = map.getContainer().querySelector('.leaflet-bottom.leaflet-right').getBoundingClientRect();
      this.list.style.maxHeight = Math.max(0, Math.floor(below.top - this.list.getBoundingClientRect().top - 10)) + 'px';
    },
    // One line: a swatch drawn as the map draws the mark, and its words.
    line(swatchClass, colours, text) {
      const item = document.createElement('li');
      (colours.length ? colours : [null]).forEach((colour) => {
        const swatch = document.createElement('span');
        swatch.className = 'swatch ' + swatchClass;
        if (colour) swatch.style.setProperty('--marker-colour', colour);
        swatch.setAttribute('aria-hidden', 'true');
        item.appendChild(swatch);
      });
      item.appendChild(document.createTextNode(text));
      this.list.appendChild(item);
    },
    update() {
      this.list.replaceChildren();
      const markers = app.markers;
      markers.kinds.forEach((group) => {
        this.line('dot', group.colours.slice(0, 3), group.kind + ' (' + group.count + ')' + (group.on ? '' : ', hidden'));
      });
      if (markers.kinds.length) this.line('cluster', [], 'several markers: click to zoom in');
      if (app.grid.on) {
        const m = app.levels[app.shownLevel()];
        this.line('grid-line', [], 'cell grid: ' + m.cells + ' x ' + m.cells + ' cells of ' + m.cellSize + ' units');
        this.line('edge-line', [], 'edge of the capture');
      }
      if (app.pins.length) this.line('pin', [], 'pins (' + app.pins.length + ')');
      if (app.measure.points.length) this.line('measure-line', [], 'measured path');
      this.getContainer().hidden = this.list.childNodes.length === 0;
      this.fit();
    },
  });
  return new Legend().addTo(map);
}

export function updateLegend(app) {
  if (app.legend) app.legend.update();
}
