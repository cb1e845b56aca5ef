import assert from 'node:assert/strict';
import { test } from 'node:test';
import { tipPosition } from './tooltip.js';

test('tipPosition centres over the point, 14 px above, kept 8 px inside the window', () => {
  const size = { width: 100, height: 40 };
  const cases = [
    [{ x: 500, y: 300 }, 1000, { left: 450, top: 246 }],
    [{ x: 10, y: 300 }, 1000, { left: 8, top: 246 }], // left edge
    [{ x: 990, y: 300 }, 1000, { left: 892, top: 246 }], // right edge
    [{ x: 500, y: 20 }, 1000, { left: 450, top: 8 }], // never above the top margin
    [{ x: 1180, y: 300 }, 0, { left: 1092, top: 246 }], // unreadable width: 1200 assumed
  ];
  for (const [point, width, want] of cases) assert.deepEqual(tipPosition(point, size, width), want);
});
