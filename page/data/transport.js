// One way to call the Track API from either window: the host's `track_request` on the
// desktop, a same-origin fetch in a browser. Every failure leaves as one error shape whose
// message is a sentence fit to show.
import { isInactive } from '../core/boards.js';
import { systemClock } from './clock.js';

export const GUARD_MESSAGE = 'This board is archived. Restore it to change anything on it.';
export const OFFLINE_MESSAGE = 'Could not reach the server. Check your connection; Track tries again on its own.';
export const UNCONFIRMED_MESSAGE = 'Could not confirm that it was saved. Check the board before trying again.';
export const NOTHING_SAVED_MESSAGE = 'Nothing was saved. ' + OFFLINE_MESSAGE;
export const CSRF_MESSAGE = 'Your session has expired. Reload the page and try again.';
export const FALLBACK_MESSAGE = 'Something went wrong. Try again.';
export const TIMEOUT_MESSAGE = 'The server did not answer in time';
export const STATUS_MESSAGES = Object.freeze({
  401: 'Your session has ended. Sign in again.',
  403: 'You do not have permission to do that.',
  404: 'That could not be found. It may have been removed.',
  409: 'That changed elsewhere. Reload and try again.',
  413: 'That is too large to send.',
});
export const READ_TIMEOUT_MS = 20 * 1000;

const HOST_UNREACHABLE = 'Could not reach ElvoTrack';
const SIGNED_OUT_HOST = 'Sign in with ElvoOffice first';
const GATEWAY_STATUSES = new Set([502, 503, 504]);

const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const textOf = (e) => (typeof e === 'string' ? e : typeof e?.message === 'string' ? e.message : String(e ?? ''));

// The error shape of every failure: the sentence as message, plus the fields that apply.
export function apiError(message, fields = {}) {
  return Object.assign(new Error(message), fields);
}

export function looksLikeHtml(text) {
  return typeof text === 'string' && /^\s*<(!doctype|html|head|body)/i.test(text);
}

// Each text value is a message; a list value contributes its text entries.
function fieldMessages(value) {
  if (!isPlainObject(value)) return '';
  const messages = [];
  for (const entry of Object.values(value)) {
    if (typeof entry === 'string') messages.push(entry);
    else if (Array.isArray(entry)) messages.push(...entry.filter((m) => typeof m === 'string'));
  }
  return messages.filter((m) => m !== '').join(' ');
}

export function errorSentence(status, data) {
  if (isPlainObject(data)) {
    const inner = isPlainObject(data.error) ? data.error.detail : undefined;
    if (typeof inner === 'string' && inner !== '') return inner;
    if (isPlainObject(inner)) {
      const joined = fieldMessages(inner);
      if (joined) return joined;
    }
    const detail = data.detail;
    if (typeof detail === 'string' && detail !== '' && !looksLikeHtml(detail)) {
      return /^csrf/i.test(detail) ? CSRF_MESSAGE : detail;
    }
    if (!('error' in data) && !looksLikeHtml(detail)) {
      const joined = fieldMessages(data);
      if (joined) return joined;
    }
  }
  return STATUS_MESSAGES[status] ?? FALLBACK_MESSAGE;
}

// A route this server lacks (an HTML 404), as opposed to a record that is gone (JSON 404).
export function isRouteMissing(error) {
  if (error?.status !== 404) return false;
  const data = error.data;
  if (data === null || data === undefined || typeof data !== 'object') return true;
  if (!isPlainObject(data)) return false;
  const keys = Object.keys(data);
  return keys.length === 1 && keys[0] === 'detail' && looksLikeHtml(data.detail);
}

export function isSignedOut(error) {
  return error?.status === 401 || textOf(error).includes(SIGNED_OUT_HOST);
}

export function writeFailure(error) {
  const message = textOf(error);
  if (error?.offline && !error.nothingSaved && !error.unconfirmed) return 'Nothing was saved. ' + message;
  return message;
}

// The value of the first cookie called `name` in a document's cookie text, percent-decoded where
// it can be; null when there is none.
export function cookieValue(cookieText, name) {
  for (const part of String(cookieText ?? '').split('; ')) {
    const at = part.indexOf('=');
    if (at > 0 && part.slice(0, at) === name) {
      const raw = part.slice(at + 1);
      try {
        return decodeURIComponent(raw);
      } catch {
        return raw;
      }
    }
  }
  return null;
}

export function csrfFrom(cookieText) {
  return cookieValue(cookieText, 'elvolist_csrftoken') ?? cookieValue(cookieText, 'csrftoken') ?? '';
}

// Refuses writes while the board given by `readBoard` is archived; archiving and restoring
// themselves always go out.
export function archivedGuard(readBoard) {
  return (path, method) => {
    if (method === 'GET') return null;
    const route = String(path).split('?')[0];
    if (/^track\/boards\/[^/]+\/(archive|restore)\/$/.test(route)) return null;
    return isInactive(readBoard(path)) ? GUARD_MESSAGE : null;
  };
}

function failureFor(method, status, data) {
  if (method === 'GET' && GATEWAY_STATUSES.has(status)) {
    return apiError(OFFLINE_MESSAGE, { status, data, offline: true });
  }
  return apiError(errorSentence(status, data), { status, data });
}

export function createTransport({
  desktop = null,
  fetchImpl = null,
  cookie = () => '',
  guard = null,
  readTimeoutMs = READ_TIMEOUT_MS,
  knownOffline = () => false,
  clock = systemClock,
} = {}) {
  // Per conditional path, the last list read: its entity tag (if the server sends them), its
  // text (in a browser) and the body parsed from it.
  const lists = new Map();

  function networkFailure(method) {
    if (method === 'GET') return apiError(OFFLINE_MESSAGE, { offline: true });
    if (knownOffline()) return apiError(NOTHING_SAVED_MESSAGE, { offline: true, nothingSaved: true });
    return apiError(UNCONFIRMED_MESSAGE, { offline: true, unconfirmed: true });
  }

  // Races `promise` against a timer of `ms`; the timer never outlives the call.
  function withLimit(promise, ms, onTimeout) {
    if (!(ms > 0)) return promise;
    return new Promise((resolve, reject) => {
      const timer = clock.setTimeout(() => {
        onTimeout?.();
        reject(apiError(TIMEOUT_MESSAGE, { timedOut: true }));
      }, ms);
      promise.then(
        (value) => {
          clock.clearTimeout(timer);
          resolve(value);
        },
        (error) => {
          clock.clearTimeout(timer);
          reject(error);
        },
      );
    });
  }

  async function viaHost(path, method, options, limit) {
    const args = { method, path, body: options.body ?? null };
    const remembered = options.conditional ? lists.get(path) : undefined;
    if (remembered?.etag) args.ifNoneMatch = remembered.etag;
    let answer;
    try {
      answer = await withLimit(
        Promise.resolve().then(() => desktop.invoke('track_request', args)),
        limit,
      );
    } catch (error) {
      if (error?.timedOut || textOf(error).startsWith(HOST_UNREACHABLE)) throw networkFailure(method);
      throw error instanceof Error ? error : apiError(textOf(error));
    }
    const status = answer?.status;
    const body = answer?.body ?? null;
    const etag = answer?.etag || null;
    if (options.conditional && status === 304 && remembered?.etag) {
      if (etag) remembered.etag = etag;
      return remembered.body;
    }
    if (!(status >= 200 && status <= 299)) throw failureFor(method, status, body);
    if (options.conditional && etag) lists.set(path, { etag, body });
    return body;
  }

  async function viaFetch(path, method, options, limit) {
    const { body, headers: extra, conditional: _c, timeoutMs: _t, method: _m, ...rest } = options;
    const headers = { Accept: 'application/json', ...extra };
    let payload;
    if (body !== undefined && body !== null) {
      if (typeof body === 'string') payload = body;
      else {
        payload = JSON.stringify(body);
        headers['Content-Type'] = 'application/json';
      }
    }
    const token = csrfFrom(cookie());
    if (token) headers['X-CSRFToken'] = token;
    // A list read is revalidated by the page itself, as on the desktop: an unchanged list costs a
    // 304 and no text at all, and the tag a write's answer names can stand for the list the page
    // brought up to date (the browser's cache would only ever know the tag it read).
    const remembered = options.conditional ? lists.get(path) : undefined;
    if (remembered?.etag) headers['If-None-Match'] = remembered.etag;
    const controller = limit > 0 && typeof AbortController === 'function' ? new AbortController() : null;
    const init = { ...rest, method, headers, credentials: 'same-origin' };
    if (options.conditional) init.cache = 'no-store';
    if (payload !== undefined) init.body = payload;
    if (controller) init.signal = controller.signal;
    const isNetwork = (error) => error?.timedOut || error?.name === 'TypeError';
    let response;
    try {
      response = await withLimit(
        Promise.resolve().then(() => fetchImpl('/api/' + path, init)),
        limit,
        () => controller?.abort(),
      );
    } catch (error) {
      if (isNetwork(error)) throw networkFailure(method);
      throw error;
    }
    if (response.status === 304 && remembered?.etag) {
      const etag = response.headers?.get?.('etag');
      if (etag) remembered.etag = etag;
      return remembered.body;
    }
    let data = null;
    if (response.status !== 204) {
      let text;
      try {
        text = await withLimit(
          Promise.resolve().then(() => response.text()),
          limit,
          () => controller?.abort(),
        );
      } catch (error) {
        // A body that stalls or breaks off means the server did not really answer.
        if (isNetwork(error)) throw networkFailure(method);
        text = '';
      }
      // From a server without entity tags, a list read whose text is exactly the last one
      // yields the body parsed then: an unchanged poll neither parses nor serialises its lists.
      if (remembered && response.ok && remembered.text === text) return remembered.body;
      try {
        data = text ? JSON.parse(text) : null;
      } catch {
        data = null;
      }
      if (options.conditional && response.ok)
        lists.set(path, { etag: response.headers?.get?.('etag') || null, text, body: data });
    }
    if (!response.ok) throw failureFor(method, response.status, data);
    return data;
  }

  async function request(path, options = {}) {
    const method = String(options.method ?? 'GET').toUpperCase();
    if (method !== 'GET' && guard) {
      const refusal = guard(path, method);
      if (refusal) throw apiError(refusal, { status: 403 });
    }
    const limit =
      method === 'GET' ? (options.timeoutMs > 0 ? options.timeoutMs : readTimeoutMs > 0 ? readTimeoutMs : 0) : 0;
    return desktop ? viaHost(path, method, options, limit) : viaFetch(path, method, options, limit);
  }

  return {
    request,
    read: (path) => request(path, { conditional: true }),
    // The list last read at `path` with its entity tag, or none.
    held(path) {
      const list = lists.get(path);
      return list?.etag ? { etag: list.etag, body: list.body } : undefined;
    },
    // A list the page brought up to date from a write's answer, standing for `etag` from now on.
    hold(path, etag, body) {
      lists.set(path, { etag, body });
    },
  };
}
