// Where a grid's cell name goes: it gives way to the marks people put on
// the map, moved above or below its cell's centre where that is clear of
// every mark, else hidden (the readout still names the cell). Rectangles
// are {left, top, right, bottom}. No DOM.

// Offsets tried, in the name's height plus 4 px.
export const kNameSteps = [0, -1, 1, -2, 2];
export const kNameStepGap = 4;

export function overlapsAny(rect, taken) {
  return taken.some((t) => rect.left < t.right && t.left < rect.right && rect.top < t.bottom && t.top < rect.bottom);
}

// The px a name at `rect` moves down to be clear of `taken`, or null when
// no step is clear.
export function placeName(rect, taken) {
  const height = rect.bottom - rect.top + kNameStepGap;
  for (const step of kNameSteps) {
    const shift = step * height;
    const moved = { left: rect.left, right: rect.right, top: rect.top + shift, bottom: rect.bottom + shift };
    if (!overlapsAny(moved, taken)) return shift;
  }
  return null;
}
