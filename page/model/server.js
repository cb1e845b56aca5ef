// What the connected server can do, from the boards it sent and the routes it lacked.
const CURRENT_KEYS = ['lastChangeAt', 'archiveSource', 'keepActive'];
const OLDER_POLL_FLOOR_SECONDS = 30;

export const PRIORITY_CHOICES = Object.freeze(
  ['Lowest', 'Low', 'Normal', 'High', 'Highest'].map((label, value) => Object.freeze({ value, label })),
);
const OLDER_PRIORITIES = Object.freeze(PRIORITY_CHOICES.filter((p) => p.value >= 1 && p.value <= 3));

// Each feature and the routes it needs.
const FEATURE_ROUTES = Object.freeze({
  activity: ['activity'],
  people: ['people', 'activity'],
  members: ['members'],
  report: ['report'],
  settings: ['settings'],
  icons: ['icons'],
  reorder: ['categoryOrder'],
  deleteCategory: ['categoryDelete'],
});

export function serverLevel(boards) {
  if (!Array.isArray(boards) || boards.length === 0) return 'unknown';
  const current = boards.some((b) => b && typeof b === 'object' && CURRENT_KEYS.some((k) => k in b));
  return current ? 'current' : 'older';
}

export function capabilities(boards, missing = new Set()) {
  const level = serverLevel(boards);
  const older = level === 'older';
  const caps = { level, older, keepActive: !older };
  for (const [feature, routes] of Object.entries(FEATURE_ROUTES)) {
    caps[feature] = !older && !routes.some((route) => missing.has(route));
  }
  caps.priorities = older ? OLDER_PRIORITIES : PRIORITY_CHOICES;
  caps.pollFloor = older ? OLDER_POLL_FLOOR_SECONDS : 0;
  return caps;
}

export const notYet = (name) => `${name} is not available on this server yet.`;
