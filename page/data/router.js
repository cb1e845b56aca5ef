// Routes and addresses, and the Back history: the browser's on the web, in memory on the
// desktop where the page address never changes.
export const HOME = Object.freeze({ level: 'home' });
export const SETTINGS = Object.freeze({ level: 'settings' });
export const TABS = Object.freeze(['work', 'team', 'reports']);
export const LAYOUTS = Object.freeze(['columns', 'list']);

const orNull = (value) => (value === undefined || value === null || value === '' ? null : String(value));

export function boardRoute(boardId, { tab = 'work', layout = null, category = null, taskId = null } = {}) {
  return {
    level: 'board',
    boardId: String(boardId),
    tab: TABS.includes(tab) ? tab : 'work',
    layout: LAYOUTS.includes(layout) ? layout : null,
    category: orNull(category),
    taskId: orNull(taskId),
  };
}

// A part that is not valid percent-encoding is kept as it stands rather than stopping the page.
function decodePart(part) {
  try {
    return decodeURIComponent(part);
  } catch {
    return part;
  }
}

export function parseRoute(path, query = '', base = '') {
  let rest = String(path ?? '');
  if (base && rest.startsWith(base)) rest = rest.slice(base.length);
  const parts = rest
    .replace(/^\/+|\/+$/g, '')
    .split('/')
    .map(decodePart);
  let params;
  try {
    params = new URLSearchParams(String(query ?? ''));
  } catch {
    params = new URLSearchParams();
  }
  const options = { layout: params.get('layout'), category: params.get('category') };
  if (parts[0] === 'settings') return SETTINGS;
  if (parts[0] === 'b' && parts[1]) {
    if (parts[2] === 't' && parts[3]) return boardRoute(parts[1], { ...options, taskId: parts[3] });
    return boardRoute(parts[1], { ...options, tab: parts[2] });
  }
  return HOME;
}

// A board's address as a person copies it from the browser ("…/b/{board}", with a tab or a task
// and the query), or that path alone: the board's route, or null for anything else.
export function routeFromAddress(address) {
  const text = String(address ?? '');
  if (!/^(\/|[a-z][a-z0-9+.-]*:)/i.test(text)) return null;
  let url;
  try {
    url = new URL(text, 'elvotrack://app/');
  } catch {
    return null;
  }
  const at = url.pathname.indexOf('/b/');
  if (at < 0) return null;
  const route = parseRoute(url.pathname.slice(at), url.search);
  return route.level === 'board' ? route : null;
}

export function formatRoute(route, base = '') {
  const root = base || '/';
  if (!route || route.level === 'home') return root;
  if (route.level === 'settings') return root + 'settings';
  if (route.level !== 'board') return root;
  const board = encodeURIComponent(route.boardId);
  const place = route.taskId
    ? `b/${board}/t/${encodeURIComponent(route.taskId)}`
    : `b/${board}/${TABS.includes(route.tab) ? route.tab : 'work'}`;
  const query = [];
  if (route.layout) query.push('layout=' + encodeURIComponent(route.layout));
  if (route.category) query.push('category=' + encodeURIComponent(route.category));
  return root + place + (query.length ? '?' + query.join('&') : '');
}

export const sameRoute = (a, b) => formatRoute(a, '/') === formatRoute(b, '/');

// The addresses views link a board's Work tab and a task by (not yet escaped for markup).
export const boardHref = (boardId, base, options = {}) => formatRoute(boardRoute(boardId, options), base);
export const taskHref = (boardId, itemId, base, options = {}) =>
  formatRoute(boardRoute(boardId, { ...options, taskId: itemId }), base);

export function createRouter({ base = '', history = null, location = null, listen = () => {} } = {}) {
  const web = Boolean(history && location);
  const entries = [web ? parseRoute(location.pathname, location.search, base) : HOME];
  let index = 0;
  const listeners = [];

  const tell = () => {
    for (const listener of [...listeners]) listener(entries[index]);
  };
  const record = (kind) => {
    if (web) history[kind]({ i: index }, '', formatRoute(entries[index], base));
  };

  // The browser moved (Back, Forward or a typed address): step to the neighbour entry that
  // holds that route, or start a new branch with it.
  if (web) {
    listen(() => {
      const route = parseRoute(location.pathname, location.search, base);
      if (index > 0 && sameRoute(entries[index - 1], route)) index -= 1;
      else if (index < entries.length - 1 && sameRoute(entries[index + 1], route)) index += 1;
      else {
        entries.splice(index + 1);
        entries.push(route);
        index = entries.length - 1;
      }
      tell();
    });
  }

  function replace(route) {
    entries[index] = route;
    record('replaceState');
    tell();
  }

  return {
    current: () => entries[index],
    push(route) {
      if (sameRoute(route, entries[index])) return;
      entries.splice(index + 1);
      entries.push(route);
      index = entries.length - 1;
      record('pushState');
      tell();
    },
    replace,
    back(fallback = HOME) {
      if (index === 0) return replace(fallback);
      if (web) return history.back();
      index -= 1;
      tell();
    },
    subscribe(listener) {
      listeners.push(listener);
      return () => {
        const i = listeners.indexOf(listener);
        if (i >= 0) listeners.splice(i, 1);
      };
    },
  };
}
