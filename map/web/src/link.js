// The view in the address: "#map=<first map>&x=..&z=..&zoom=..". No DOM.

export function formatLink(mapName, centre, zoom) {
  return '#map=' + encodeURIComponent(mapName) + '&x=' + centre[0].toFixed(2) + '&z=' + centre[1].toFixed(2) +
    '&zoom=' + zoom;
}

// {index, x, z, zoom} from a hash this page wrote, or null; the zoom kept
// to what the pyramid shows.
export function parseLink(hash, pyramids) {
  if (!hash || hash.charAt(0) !== '#') return null;
  const params = new URLSearchParams(hash.slice(1));
  const index = pyramids.findIndex((p) => p.maps[0] === params.get('map'));
  const number = (name) => {
    const text = params.get(name);
    return text !== null && /^\s*[-+]?(\d+\.?\d*|\.\d+)\s*$/.test(text) ? Number(text) : NaN;
  };
  const x = number('x');
  const z = number('z');
  const zoom = number('zoom');
  if (index < 0 || !isFinite(x) || !isFinite(z) || !Number.isInteger(zoom)) return null;
  return { index, x, z, zoom: clampZoom(pyramids[index], zoom) };
}

// A pyramid shows its levels and two more, enlarged.
export function clampZoom(pyramid, zoom) {
  return Math.max(pyramid.minZoom, Math.min(pyramid.maxZoom + 2, zoom));
}
