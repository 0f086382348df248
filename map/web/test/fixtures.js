// A small manifest of two levels, as the map tool writes one: 3 x 3 cells
// of 64 units, then 6 x 6 of 32, one pixel a unit on the first level.
export function twoLevels() {
  const level = (name, cells, cellSize, scale) => ({
    name,
    width: 192 * scale,
    height: 192 * scale,
    cells,
    cellSize,
    worldToPixel: [scale, 0, 100 * scale, 0, -scale, 140 * scale],
    pixelToWorld: [1 / scale, 0, -100, 0, -1 / scale, 140],
    bounds: { minX: -100, maxX: 92, minZ: -52, maxZ: 140 },
    firstCell: { x: -100 + cellSize / 2, z: -52 + cellSize / 2 },
  });
  return {
    level: 'MP_Test',
    webTileSize: 256,
    maps: [level('map1', 3, 64, 1), level('map2', 6, 32, 2)],
    pyramids: [{ maps: ['map1', 'map2'], tiles: 'tiles/0', minZoom: 0, maxZoom: 1, request: 'abc' }],
  };
}
