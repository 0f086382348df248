// Pins as data: what "export pins" writes and import reads, what the
// browser's storage keeps, and where. No DOM.
import { isNumber } from './manifest.js';

export const kMostPinFileBytes = 1 << 20;
export const kMostPins = 10000;
export const kMostPinLabel = 500;

// A pins file (what "export pins" wrote, or a markers file) comes from
// anywhere: its shape and every value are checked, and nothing is kept
// unless all of it is right. {pins} or {error}.
export function readPinsFile(text, bounds) {
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    return { error: 'it is not JSON (' + error.message + ')' };
  }
  if (!Array.isArray(parsed)) {
    const what = parsed === null ? 'null' : typeof parsed === 'object' ? 'an object' : 'a ' + typeof parsed;
    return { error: 'it holds ' + what + ' where a list of pins belongs' };
  }
  if (parsed.length > kMostPins) return { error: 'it has ' + parsed.length + ' pins, more than ' + kMostPins };
  const b = bounds;
  const pins = [];
  for (let i = 0; i < parsed.length; ++i) {
    const item = parsed[i];
    const where = 'pin ' + (i + 1);
    if (!item || typeof item !== 'object' || Array.isArray(item)) return { error: where + ' is not an object' };
    for (const key of ['x', 'z']) {
      if (!isNumber(item[key])) return { error: where + ': "' + key + '" is not a number' };
    }
    if (item.x < b.minX || item.x > b.maxX || item.z < b.minZ || item.z > b.maxZ) {
      return { error: where + ' at ' + item.x + ', ' + item.z + ' is outside the map (x ' + b.minX + ' to ' + b.maxX +
        ', z ' + b.minZ + ' to ' + b.maxZ + ')' };
    }
    if (item.label !== undefined && typeof item.label !== 'string') return { error: where + ': "label" is not text' };
    if (typeof item.label === 'string' && item.label.length > kMostPinLabel) {
      return { error: where + ': "label" is longer than ' + kMostPinLabel + ' characters' };
    }
    pins.push({ x: item.x, z: item.z, label: typeof item.label === 'string' ? item.label : where });
  }
  return { pins };
}

// The pins of a file added to `pins`: those not there already, unless that
// makes too many. {pins, added, skipped} or {error}.
export function mergePins(pins, read) {
  // A pin is the same as another with the same x, z and label; looked up,
  // not compared with every pin kept (10,000 by 10,000 took seconds).
  const key = (p) => JSON.stringify([p.x, p.z, p.label]);
  const kept = new Set(pins.map(key));
  const added = read.filter((p) => !kept.has(key(p)));
  if (pins.length + added.length > kMostPins) return { error: 'it would make more than ' + kMostPins + ' pins' };
  return { pins: pins.concat(added), added: added.length, skipped: read.length - added.length };
}

// Pins are kept per capture; every file:// page shares one storage. `first`
// is the pyramid's first map.
export function pinKey(pyramid, first) {
  if (pyramid.request) return 'vantorel-pins:' + pyramid.request;
  return 'vantorel-pins:' + first.cells + 'x' + first.cellSize + '@' + first.firstCell.x + ',' + first.firstCell.z;
}

// The pins of what storage kept (its text, or null): the well-formed ones.
export function storedPins(text) {
  try {
    const pins = JSON.parse(text || '[]');
    return Array.isArray(pins) ? pins.filter((p) => p && isFinite(p.x) && isFinite(p.z) && typeof p.label === 'string')
      : [];
  } catch (error) {
    return [];
  }
}

export function pinCountText(count) {
  return count === 0 ? 'no pins' : count === 1 ? '1 pin' : count + ' pins';
}

// A pin dropped at a world point: rounded as the readout shows it, named
// by its number.
export function droppedPin(pins, x, z) {
  return { x: Number(x.toFixed(2)), z: Number(z.toFixed(2)), label: 'pin ' + (pins.length + 1) };
}
