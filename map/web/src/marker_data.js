// The build's markers as the page keeps them: grouped by kind, placed in
// the first level's pixels, searchable. No DOM and no Leaflet.
import { isNumber } from './manifest.js';
import { apply } from './world.js';

// A colour the page may put into a style: #rgb or #rrggbb only.
export function markerColour(value) {
  return typeof value === 'string' && /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.test(value) ? value : null;
}

// {all, kinds}: an entry per well-formed marker (x, z, u, v, label, kind,
// group, colour, search) and a group per kind in the order first seen
// (kind, count, on, up to four colours).
export function markerEntries(markers, worldToPixel, defaultColour) {
  const byKind = {};
  const all = [];
  const kinds = [];
  (markers || []).forEach((point) => {
    if (!point || !isNumber(point.x) || !isNumber(point.z)) return;
    const label = typeof point.label === 'string' ? point.label : '';
    const kind = typeof point.kind === 'string' && point.kind.trim() !== '' ? point.kind : 'markers';
    let group = byKind[kind];
    if (!group) {
      group = byKind[kind] = { kind, count: 0, on: true, colours: [] };
      kinds.push(group);
    }
    group.count += 1;
    const colour = markerColour(point.color);
    const shown = colour || defaultColour;
    if (group.colours.length < 4 && group.colours.indexOf(shown) < 0) group.colours.push(shown);
    const uv = apply(worldToPixel, point.x, point.z);
    all.push({ x: point.x, z: point.z, u: uv[0], v: uv[1], label, kind, group, colour,
      search: label.toLowerCase() });
  });
  return { all, kinds };
}

// Pins as the marker layer draws them: an entry per pin (its index in
// `pins` as `pin`) in `group`, placed on the first level.
export function pinEntries(pins, worldToPixel, group) {
  return pins.map((pin, index) => {
    const uv = apply(worldToPixel, pin.x, pin.z);
    return { x: pin.x, z: pin.z, u: uv[0], v: uv[1], label: pin.label, kind: group.kind, group, colour: null,
      search: pin.label.toLowerCase(), pin: index };
  });
}

// The entries of shown kinds whose label holds `wanted` (any case).
export function matchingMarkers(all, wanted) {
  const text = wanted.trim().toLowerCase();
  return all.filter((entry) => entry.group.on && (text === '' || entry.search.indexOf(text) >= 0));
}

// A label's first line, as lists and titles show it.
export function firstLine(label) {
  return label.split('\n')[0] || '(no label)';
}
