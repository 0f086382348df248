// Where texts go on the map. A grid's cell name: it gives way to the marks people put on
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

// A popup opens above its point, its close button at its top: its text
// scrolls past the height that keeps the button below the map's top edge.
// `roomAbove` is the px from the map's top to the point. Leaflet's frame
// around the text (the tip, the margins, the offset) takes kPopupFramePx.
export const kPopupFramePx = 64;
export const kPopupLeastPx = 60;
export const kPopupMostPx = 400;
export function popupMaxHeight(roomAbove) {
  return Math.max(kPopupLeastPx, Math.min(kPopupMostPx, Math.floor(roomAbove - kPopupFramePx)));
}
