// A small window stand-in for page modules that reach the environment: a document with a
// few elements, history and location, storages, media queries, events, the service worker
// container and, for the desktop, the host bridge.
import { createFakeStorage } from "./storage.js";

function createEvents() {
  const listeners = new Map();
  return {
    addEventListener(type, fn) {
      if (!listeners.has(type)) listeners.set(type, []);
      listeners.get(type).push(fn);
    },
    removeEventListener(type, fn) {
      const list = listeners.get(type) ?? [];
      const i = list.indexOf(fn);
      if (i >= 0) list.splice(i, 1);
    },
    dispatchEvent(event) {
      const e = typeof event === "string" ? { type: event } : event;
      for (const fn of [...(listeners.get(e.type) ?? [])]) fn(e);
      return true;
    },
    listenerCount: (type) => (listeners.get(type) ?? []).length,
  };
}

export function createFakeElement(tagName, ownerLog = null) {
  const attributes = new Map();
  const classes = new Set();
  const element = {
    tagName: String(tagName).toUpperCase(),
    children: [],
    parent: null,
    attributes,
    style: {},
    textContent: "",
    get id() {
      return attributes.get("id") ?? "";
    },
    set id(v) {
      attributes.set("id", String(v));
    },
    setAttribute: (k, v) => void attributes.set(k, String(v)),
    getAttribute: (k) => (attributes.has(k) ? attributes.get(k) : null),
    hasAttribute: (k) => attributes.has(k),
    removeAttribute: (k) => void attributes.delete(k),
    classList: {
      add: (...names) => names.forEach((n) => classes.add(n)),
      remove: (...names) => names.forEach((n) => classes.delete(n)),
      contains: (n) => classes.has(n),
      toggle(n, force) {
        const on = force === undefined ? !classes.has(n) : Boolean(force);
        if (on) classes.add(n);
        else classes.delete(n);
        return on;
      },
    },
    appendChild(child) {
      child.parent = element;
      element.children.push(child);
      return child;
    },
    submit() {
      ownerLog?.push({ submitted: element });
    },
    ...createEvents(),
  };
  return element;
}

function find(root, predicate) {
  for (const child of root.children) {
    if (predicate(child)) return child;
    const inner = find(child, predicate);
    if (inner) return inner;
  }
  return null;
}

function createFakeHistory(win) {
  const entries = [{ state: null, url: win.location.pathname + win.location.search }];
  let index = 0;
  const go = (url) => {
    const parsed = new URL(url, "http://127.0.0.1" + win.location.pathname);
    win.location.pathname = parsed.pathname;
    win.location.search = parsed.search;
    win.location.href = "http://127.0.0.1" + parsed.pathname + parsed.search;
  };
  const history = {
    entries,
    get index() {
      return index;
    },
    get state() {
      return entries[index].state;
    },
    pushState(state, _title, url) {
      entries.splice(index + 1);
      entries.push({ state, url });
      index += 1;
      go(url);
    },
    replaceState(state, _title, url) {
      entries[index] = { state, url };
      go(url);
    },
    // Like a browser: the address changes and popstate arrives later, on its own turn.
    back() {
      if (index === 0) return;
      index -= 1;
      go(entries[index].url);
      setImmediate(() => win.dispatchEvent({ type: "popstate", state: entries[index].state }));
    },
    forward() {
      if (index >= entries.length - 1) return;
      index += 1;
      go(entries[index].url);
      setImmediate(() => win.dispatchEvent({ type: "popstate", state: entries[index].state }));
    },
  };
  return history;
}

function createMediaQuery(media, matches) {
  const events = createEvents();
  return {
    media,
    matches,
    ...events,
    // Test hook: the window was resized across the query's edge.
    set(next) {
      this.matches = next;
      events.dispatchEvent({ type: "change", matches: next, media });
    },
  };
}

export function createFakeWindow({
  path = "/track/",
  search = "",
  cookie = "",
  hidden = false,
  narrow = false,
  local = createFakeStorage(),
  session = createFakeStorage(),
  localThrows = false,
  bridge = null,
  serviceWorker = null,
  resources = [],
  fetch = null,
} = {}) {
  const log = [];
  const events = createEvents();
  const win = {
    log,
    ...events,
    location: {
      pathname: path,
      search,
      href: "http://127.0.0.1" + path + search,
      navigations: [],
      assign(url) {
        win.location.navigations.push(url);
      },
    },
    navigator: { platform: "Linux x86_64", ...(serviceWorker ? { serviceWorker } : {}) },
    performance: {
      getEntriesByType: (type) => (type === "resource" ? resources.map((name) => ({ name })) : []),
    },
    mediaQueries: [],
    matchMedia(query) {
      const mq = createMediaQuery(query, narrow);
      win.mediaQueries.push(mq);
      return mq;
    },
    console: { errors: [], error: (...args) => win.console.errors.push(args) },
  };
  Object.defineProperty(win, "localStorage", {
    get() {
      if (localThrows) throw new Error("SecurityError: local storage is blocked");
      return local;
    },
  });
  win.sessionStorage = session;
  if (fetch) win.fetch = fetch;
  if (bridge) win.ElvoHost = bridge;
  win.history = createFakeHistory(win);

  const documentElement = createFakeElement("html", log);
  const head = createFakeElement("head", log);
  const body = createFakeElement("body", log);
  documentElement.appendChild(head);
  documentElement.appendChild(body);
  const root = createFakeElement("div", log);
  root.id = "root";
  body.appendChild(root);
  const docEvents = createEvents();
  win.document = {
    ...docEvents,
    hidden,
    cookie,
    documentElement,
    head,
    body,
    readyState: "complete",
    createElement: (tag) => createFakeElement(tag, log),
    getElementById: (id) => find(documentElement, (el) => el.id === id),
    // Test hook: the window was shown or hidden.
    setHidden(next) {
      win.document.hidden = next;
      docEvents.dispatchEvent({ type: "visibilitychange" });
    },
  };
  return win;
}

// A service worker container that registers at once and records what it was told.
export function createFakeServiceWorker({ fails = false } = {}) {
  const messages = [];
  const container = {
    messages,
    registrations: [],
    register(url, options) {
      container.registrations.push({ url, options });
      return fails ? Promise.reject(new Error("registration refused")) : Promise.resolve({});
    },
    ready: Promise.resolve({ active: { postMessage: (m) => messages.push(m) } }),
  };
  return container;
}
