// Offline page worker of the web build: keeps the page's own files and serves them only when the
// network fails or hangs. Online, the network always wins so a new release shows at the next load.
'use strict';

const VERSION = 'track-pages-1';
const CACHE_PREFIX = 'track-pages-';
const WAIT_MS = 3000;
const SLOW_MS = 5000;

// A file named by its content's digest ("main.0123456789ab.js") never changes under that name:
// the browser's own cache may answer it without asking the server again.
const CONTENT_NAMED = /\.[0-9a-f]{12}\.[a-z]+$/;

let slowUntil = 0;

const scopeUrl = () => new URL(self.registration.scope);

function isOwnRequest(url) {
  const scope = scopeUrl();
  return (
    url.origin === scope.origin &&
    url.pathname.startsWith(scope.pathname) &&
    !url.pathname.startsWith('/api/') &&
    url.href !== self.location.href
  );
}

// Only a plain same-origin OK answer is kept; when storage refuses, the older copy must go too,
// or it would be served in place of the file it no longer matches.
async function keep(request, response) {
  if (!response || !response.ok || response.redirected) return;
  if (response.type !== 'basic' && response.type !== 'default') return;
  let cache;
  try {
    cache = await caches.open(VERSION);
    await cache.put(request, response);
  } catch {
    try {
      if (cache) await cache.delete(request, { ignoreVary: true });
    } catch {
      /* nothing kept */
    }
  }
}

async function keptCopy(request) {
  try {
    const cache = await caches.open(VERSION);
    const own = await cache.match(request, { ignoreVary: true });
    if (own || request.mode !== 'navigate') return own;
    return await cache.match(scopeUrl().href, { ignoreVary: true });
  } catch {
    return undefined;
  }
}

function fromNetwork(request) {
  const cache = CONTENT_NAMED.test(new URL(request.url).pathname) ? 'default' : 'no-cache';
  const pending = fetch(request, { cache }).then((response) => {
    slowUntil = 0;
    // The page gets the answer at once; its clone is stored alongside.
    const stored = keep(request, response.clone());
    return { response, stored };
  });
  return pending;
}

async function networkFirst(event) {
  const request = event.request;
  const network = fromNetwork(request);
  // Whatever is answered, the network request finishes and keeps its answer in the background.
  event.waitUntil(network.then(({ stored }) => stored).catch(() => {}));

  if (Date.now() < slowUntil) {
    const copy = await keptCopy(request);
    if (copy) return copy;
  }

  let timer;
  const timeout = new Promise((resolve) => {
    timer = setTimeout(() => resolve('slow'), WAIT_MS);
  });
  const raced = await Promise.race([
    network.then(
      ({ response }) => response,
      () => 'failed',
    ),
    timeout,
  ]);
  clearTimeout(timer);
  if (raced === 'slow') slowUntil = Date.now() + SLOW_MS;
  if (raced !== 'slow' && raced !== 'failed') return raced;

  const copy = await keptCopy(request);
  if (copy) return copy;
  const { response } = await network;
  return response;
}

self.addEventListener('install', () => {
  self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      const names = await caches.keys();
      await Promise.all(
        names.filter((name) => name.startsWith(CACHE_PREFIX) && name !== VERSION).map((name) => caches.delete(name)),
      );
      await self.clients.claim();
    })(),
  );
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  let url;
  try {
    url = new URL(request.url);
  } catch {
    return;
  }
  if (!isOwnRequest(url)) return;
  event.respondWith(networkFirst(event));
});

self.addEventListener('message', (event) => {
  const data = event.data;
  if (!data || data.type !== 'keep' || !Array.isArray(data.urls)) return;
  const seen = new Set();
  const jobs = [];
  for (const text of data.urls) {
    if (typeof text !== 'string') continue;
    let url;
    try {
      url = new URL(text, self.registration.scope);
    } catch {
      continue;
    }
    if (!isOwnRequest(url) || seen.has(url.href)) continue;
    seen.add(url.href);
    const request = new Request(url.href, { cache: 'reload' });
    jobs.push(
      fetch(request).then(
        (response) => keep(request, response),
        () => {},
      ),
    );
  }
  event.waitUntil(Promise.all(jobs));
});
