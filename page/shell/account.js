// The page's half of signing in, shared by the suite's apps. A classic script (global Account).
// The person signs in in the system browser; the host listens for the redirect on loopback and
// keeps the device token, so this module never sees it: every call that needs it is a host command.
(function (root) {
  'use strict';

  const SUITE_SITE = 'https://account.elvooffice.com';
  const AUTHORIZE_PATH = '/account/authorize/?';
  const REDIRECT_PREFIX = 'http://127.0.0.1:';
  const REDIRECT_PATH = '/callback';
  const DEFAULT_APP = 'page';
  const UNKNOWN_PLATFORM = 'a computer';
  const VERIFIER_BYTES = 32;
  const STATE_BYTES = 16;

  const NO_HOST_TEXT = 'this needs the desktop app';
  const NOT_COMPLETED_TEXT = 'The sign-in was not completed.';
  const STATE_MISMATCH_TEXT = 'That sign-in did not match the one this app started.';
  const NO_CODE_TEXT = 'The browser came back without a code.';
  const NO_TOKEN_TEXT = 'The site would not issue a token.';
  const WAITING_STEP = 'Waiting for your browser...';
  const FINISHING_STEP = 'Finishing...';
  const ENDED_REASON = 'The site no longer recognises this device.';
  const STREAMING_REASON = 'This site does not serve streaming.';

  // Set when the identity call answers 401 / the destinations call answers 404.
  let ended = null;
  let streaming = null;
  // The attempt waiting for the browser ({ promise, url, onStep }): a second one would replace
  // the host's listener, so a second sign-in opens the browser again on the same address.
  let attempt = null;

  const isText = (v) => typeof v === 'string';
  const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const isSuccess = (status) => status >= 200 && status <= 299;

  function invoke(command, args) {
    const host = root.ElvoHost;
    if (!host || !host.core || typeof host.core.invoke !== 'function') return Promise.reject(NO_HOST_TEXT);
    return host.core.invoke(command, args || {});
  }

  // The bridge rejects with the host's text; anything else is read for its message.
  function textOf(reason, fallback) {
    if (isText(reason)) return reason;
    if (reason && isText(reason.message)) return reason.message;
    return fallback;
  }

  async function passThrough(command, args) {
    try {
      return await invoke(command, args);
    } catch (reason) {
      throw new Error(textOf(reason, String(reason)), { cause: reason });
    }
  }

  function base64Url(bytes) {
    let binary = '';
    for (const byte of bytes) binary += String.fromCharCode(byte);
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function randomText(count) {
    const bytes = new Uint8Array(count);
    root.crypto.getRandomValues(bytes);
    return base64Url(bytes);
  }

  async function challengeOf(verifier) {
    const digest = await root.crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
    return base64Url(new Uint8Array(digest));
  }

  function platformName() {
    const nav = root.navigator || {};
    const reported = nav.userAgentData && nav.userAgentData.platform;
    if (isText(reported) && reported.trim()) return reported.trim();
    const first = isText(nav.platform) ? nav.platform.trim().split(/\s+/)[0] : '';
    return first || UNKNOWN_PLATFORM;
  }

  async function site() {
    try {
      const value = await invoke('get_setting', { key: 'accountSite' });
      if (isText(value) && value.trim()) return value.replace(/\/+$/, '');
    } catch {
      // An unreadable setting means the suite's own site.
    }
    return SUITE_SITE;
  }

  async function readSetting(key) {
    try {
      return await invoke('get_setting', { key });
    } catch {
      return null;
    }
  }

  async function remembered() {
    const state = await readSetting('accountState');
    if (isRecord(state)) return state;
    const cache = await readSetting('accountCache');
    return isRecord(cache) ? cache : null;
  }

  function displayName(account) {
    if (!isRecord(account)) return '';
    const name = isText(account.name) ? account.name.trim() : '';
    if (name) return name;
    const username = isText(account.username) ? account.username.trim() : '';
    const at = username.indexOf('@');
    return at >= 0 ? username.slice(0, at) : username;
  }

  async function refresh() {
    let answer;
    try {
      answer = await invoke('account_whoami', {});
    } catch {
      return remembered();
    }
    const status = isRecord(answer) ? answer.status : undefined;
    if (status === 0) return null;
    if (status === 401) {
      // The host has already forgotten the token and the account keys.
      if (!ended) ended = { reason: ENDED_REASON, at: Date.now() };
      return null;
    }
    if (!isSuccess(status)) return remembered();
    ended = null;
    const body = answer.body === undefined ? null : answer.body;
    const who = isRecord(body) ? body : {};
    const state = {
      username: isText(who.username) ? who.username : '',
      name: isText(who.name) ? who.name : '',
      at: Date.now(),
    };
    await invoke('set_setting', { key: 'accountState', value: state }).catch(() => {});
    return body;
  }

  async function whoAmI() {
    return displayName(await refresh()) || null;
  }

  // The host's wait for the browser, given up when `signal` aborts (the person cancelled): the
  // attempt then fails with the signal's reason and its listener is closed where it can be.
  function waitForBrowser(signal) {
    const wait = invoke('await_sign_in', {});
    if (!signal) return wait;
    return new Promise((resolve, reject) => {
      const stop = () => reject(signal.reason);
      if (signal.aborted) return stop();
      signal.addEventListener('abort', stop, { once: true });
      wait.then(resolve, reject).finally(() => signal.removeEventListener('abort', stop));
    });
  }

  async function attemptSignIn(app, appName, onStep, signal, current) {
    const base = await site();
    const port = await passThrough('begin_sign_in');
    const verifier = randomText(VERIFIER_BYTES);
    const challenge = await challengeOf(verifier);
    const state = randomText(STATE_BYTES);
    const query = [
      ['redirect', REDIRECT_PREFIX + port + REDIRECT_PATH],
      ['device', String(appName) + ' on ' + platformName()],
      ['app', app || DEFAULT_APP],
      ['challenge', challenge],
      ['state', state],
    ]
      .map(([key, value]) => key + '=' + encodeURIComponent(value))
      .join('&');
    current.url = base + AUTHORIZE_PATH + query;
    try {
      await passThrough('open_in_browser', { url: current.url });
    } catch (error) {
      // Nobody will wait on the listener just opened.
      await invoke('cancel_sign_in', {}).catch(() => {});
      throw error;
    }
    onStep(WAITING_STEP);
    let callback;
    try {
      callback = await waitForBrowser(signal);
    } catch {
      await invoke('cancel_sign_in', {}).catch(() => {});
      if (signal && signal.aborted) throw signal.reason;
      throw new Error(NOT_COMPLETED_TEXT);
    }
    onStep(FINISHING_STEP);
    const back = isRecord(callback) ? callback : {};
    // The state first: an answer this app did not ask for is refused, whatever it says, so that
    // another program on the machine cannot show its own "error" text here. An absent state is
    // refused as firmly as a foreign one, and the code is never exchanged.
    if (!isText(back.state) || back.state !== state) throw new Error(STATE_MISMATCH_TEXT);
    if (isText(back.error) && back.error) throw new Error(back.error);
    if (!isText(back.code) || !back.code) throw new Error(NO_CODE_TEXT);
    try {
      await invoke('account_exchange', { code: back.code, verifier });
    } catch (reason) {
      throw new Error(textOf(reason, NO_TOKEN_TEXT), { cause: reason });
    }
    return refresh();
  }

  // The browser again for the waiting attempt; when it cannot be opened, the attempt's steps
  // say so (the attempt itself goes on waiting).
  function reopen(current) {
    if (!current.url) return;
    passThrough('open_in_browser', { url: current.url }).then(
      () => current.onStep(WAITING_STEP),
      (error) => current.onStep(error.message),
    );
  }

  // `options.onStep` hears the progress texts; `options.signal` (an AbortSignal) lets the person
  // give the attempt up.
  function signIn(app, appName, options) {
    if (attempt) {
      reopen(attempt);
      return attempt.promise;
    }
    const onStep = options && typeof options.onStep === 'function' ? options.onStep : () => {};
    const signal = options && options.signal ? options.signal : null;
    const current = { url: null, onStep, promise: null };
    attempt = current;
    current.promise = attemptSignIn(app, appName, onStep, signal, current).finally(() => {
      if (attempt === current) attempt = null;
    });
    return current.promise;
  }

  async function signOut() {
    // The host forgets the token and the account keys whatever the network does.
    await invoke('account_sign_out', {}).catch(() => {});
    ended = null;
  }

  async function destinations() {
    let answer;
    try {
      answer = await invoke('account_destinations', {});
    } catch {
      return [];
    }
    const status = isRecord(answer) ? answer.status : undefined;
    if (status === 404) {
      if (!streaming) streaming = { reason: STREAMING_REASON, at: Date.now() };
      return [];
    }
    if (!isSuccess(status)) return [];
    streaming = null;
    const list = isRecord(answer.body) ? answer.body.destinations : null;
    return Array.isArray(list) ? list : [];
  }

  root.Account = Object.freeze({
    signIn,
    signOut,
    refresh,
    whoAmI,
    site,
    destinations,
    displayName,
    get sessionEnded() {
      return ended;
    },
    get streamingUnavailable() {
      return streaming;
    },
  });
})(globalThis);
