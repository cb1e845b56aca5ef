// Runs `fn` with the environment's default time zone set to `zone`. Node rereads TZ whenever
// process.env.TZ changes, so one test file can check several zones.
export function inZone(zone, fn) {
  const before = process.env.TZ;
  process.env.TZ = zone;
  try {
    return fn();
  } finally {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  }
}

// London has a clock change on the last Sunday of October (25 Oct 2026, 02:00 BST -> 01:00 GMT);
// Kolkata has none and a half-hour offset.
export const TEST_ZONES = Object.freeze(['Europe/London', 'Asia/Kolkata', 'America/New_York']);
