// Small wire-record builders for the view tests: only the fields a test names differ.
export const NOW = Date.parse('2026-03-10T12:00:00.000Z');
export const HOUR = 3_600_000;
export const DAY = 24 * HOUR;
export const ago = (ms) => new Date(NOW - ms).toISOString();

export const HOSTILE = `<img src=x onerror="alert('x')">&`;

export function board(overrides = {}) {
  return {
    boardId: 'b1',
    title: 'Launch',
    archivedAt: null,
    archivesAt: null,
    keepActive: false,
    lastChangeAt: ago(HOUR),
    memberRole: 'moderator',
    createdAt: ago(30 * DAY),
    updatedAt: ago(30 * DAY),
    ...overrides,
  };
}

export const category = (categoryId, name, position, boardId = 'b1') => ({ categoryId, boardId, name, position });

let next = 0;
export function item(overrides = {}) {
  next += 1;
  return {
    itemId: `i${next}`,
    boardId: 'b1',
    kind: 'task',
    categoryId: 'c1',
    parentId: null,
    titleMarkdown: `Task ${next}`,
    descriptionMarkdown: '',
    status: 'todo',
    statusReason: '',
    percentComplete: null,
    effectiveProgressPercent: null,
    priority: 2,
    dueAt: null,
    flagged: false,
    icon: null,
    elvoListLinked: false,
    createdAt: ago(HOUR),
    updatedAt: ago(HOUR),
    creator: { account: 'Ann', override: '', accountId: 'a1' },
    updatedBy: { account: 'Ann', override: '', accountId: 'a1' },
    ...overrides,
  };
}

// Counts non-overlapping occurrences of a piece of markup.
export const count = (markup, piece) => markup.split(piece).length - 1;

// The Work view's drawing context as a wide, writable board shows it; a test names what differs.
export function workContext(overrides = {}) {
  return {
    base: '/track/',
    now: NOW,
    iconSrc: (u) => u,
    mode: 'wide',
    layout: 'columns',
    layoutParam: null,
    category: null,
    selectedId: null,
    readOnly: false,
    renameCategory: true,
    reorder: true,
    canMoveTask: () => true,
    deleteCategory: true,
    menu: null,
    collapsed: new Set(),
    opened: new Set(),
    attentionAll: false,
    ...overrides,
  };
}
