// The marks' colours and sizes (mark_style.json) as the page's CSS
// variables, which build.mjs writes before page.css. No DOM.

// "#rrggbb" at `opacity` as CSS: rgba() below 1.
export function cssColour(hex, opacity) {
  if (opacity === undefined || opacity >= 1) return hex;
  const value = parseInt(hex.slice(1), 16);
  return 'rgba(' + (value >> 16) + ', ' + ((value >> 8) & 255) + ', ' + (value & 255) + ', ' + opacity + ')';
}

export function markStyleVariables(style) {
  const px = (value) => value + 'px';
  const variables = {
    'grid-stroke': cssColour(style.grid.colour, style.grid.opacity),
    'grid-weight': px(style.grid.weight),
    'outline-stroke': style.outline.colour,
    'outline-weight': px(style.outline.weight),
    'marker-default': style.marker.colour,
    'dot-size': px(style.marker.dot),
    'dot-ring': px(style.marker.ring),
    'dot-ring-colour': style.marker.ringColour,
    'dot-from-anchor': px(style.marker.boxFromAnchor),
    'cluster-fill': cssColour(style.cluster.colour, style.cluster.opacity),
    'cluster-size': px(style.cluster.size),
    'cluster-ring': px(style.cluster.ring),
    'cluster-ring-colour': style.cluster.ringColour,
  };
  return ':root {\n' + Object.entries(variables).map(([name, value]) => '  --' + name + ': ' + value + ';\n').join('') +
    '}\n';
}
