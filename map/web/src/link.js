// The view in the address: "#map=<first map>&x=..&z=..&zoom=..". No DOM.

// The zoom is whole, as `vantorel-map view` takes it: a view between two
// levels (the home view's fit) links to the nearer.
export function formatLink(mapName, centre, zoom) {
  return '#map=' + encodeURIComponent(mapName) + '&x=' + centre[0].toFixed(2) + '&z=' + centre[1].toFixed(2) +
    '&zoom=' + Math.round(zoom);
}

// {index, x, z, zoom} from a hash this page wrote, or null; the zoom kept
// to what the pyramid shows. A hand-made link may leave out the zoom
// (null: the caller's choice, the point kept) or name a finer level than
// the first, whose own zoom it then means.
export function parseLink(hash, pyramids) {
  if (!hash || hash.charAt(0) !== '#') return null;
  const params = new URLSearchParams(hash.slice(1));
  const name = params.get('map');
  const index = pyramids.findIndex((p) => p.maps.indexOf(name) >= 0);
  const number = (name) => {
    const text = params.get(name);
    return text !== null && /^\s*[-+]?(\d+\.?\d*|\.\d+)\s*$/.test(text) ? Number(text) : NaN;
  };
  const x = number('x');
  const z = number('z');
  if (index < 0 || !isFinite(x) || !isFinite(z)) return null;
  const level = pyramids[index].maps.indexOf(name);
  if (params.get('zoom') === null) return { index, x, z, zoom: level === 0 ? null : level };
  const zoom = number('zoom');
  if (!Number.isInteger(zoom)) return null;
  return { index, x, z, zoom: clampZoom(pyramids[index], zoom) };
}

// A pyramid shows its levels and two more, enlarged.
export function clampZoom(pyramid, zoom) {
  return Math.max(pyramid.minZoom, Math.min(pyramid.maxZoom + 2, zoom));
}
