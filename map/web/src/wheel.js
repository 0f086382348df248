// Wheels: a mouse's notch is one level; a trackpad's small steps add up.
// No DOM: `state` ({sum, last}) is kept by the caller.

// A wheel event of at least this many px is a mouse's notch: one level.
// Smaller ones (trackpads) add up to a level over kWheelPxPerLevel, and
// start again after a pause.
const kWheelNotchPx = 50;
const kWheelPxPerLevel = 100;
const kWheelPauseMs = 400;

export function newWheelState() {
  return { sum: 0, last: -Infinity };
}

// The levels to zoom out (negative: in) for a wheel event's deltaY,
// deltaMode (0 px, 1 lines, 2 pages) and timeStamp.
export function wheelLevels(state, event) {
  const px = event.deltaY * (event.deltaMode === 1 ? 40 : event.deltaMode === 2 ? 800 : 1);
  if (px === 0) return 0;
  if (event.timeStamp - state.last > kWheelPauseMs || Math.sign(px) !== Math.sign(state.sum)) state.sum = 0;
  state.last = event.timeStamp;
  if (Math.abs(px) >= kWheelNotchPx) {
    state.sum = 0;
    return Math.sign(px) * Math.max(1, Math.round(Math.abs(px) / 120));
  }
  state.sum += px;
  // "|| 0": no -0 for a small step down.
  const levels = Math.trunc(state.sum / kWheelPxPerLevel) || 0;
  state.sum -= levels * kWheelPxPerLevel;
  return levels;
}
