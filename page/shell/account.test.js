import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createHash, webcrypto } from 'node:crypto';
import { createFakeHost } from '../../tests/fakes/host.js';

const SOURCE = readFileSync(new URL('./account.js', import.meta.url), 'utf8');
const SUITE_SITE = 'https://account.elvooffice.com';
const MISMATCH = 'That sign-in did not match the one this app started.';
const PORT = 50123;

// RFC 7636, Appendix B: the verifier's octets, the verifier and its S256 challenge.
const RFC_OCTETS = [
  116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186, 22, 212, 37, 77, 105, 214, 191, 240, 91,
  88, 5, 88, 83, 132, 141, 121,
];
const RFC_VERIFIER = 'dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk';
const RFC_CHALLENGE = 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM';

// A fresh Account over a fake host whose browser comes back with `callback(params)`, where
// `params` are the query of the address the page opened.
function setup({
  settings = {},
  callback = (params) => ({ code: 'the-code', state: params.get('state'), error: null }),
  whoami = () => ({ status: 200, body: { username: 'ann@example.com', name: 'Ann Lee' } }),
  handlers = {},
  crypto = webcrypto,
  navigator = { platform: 'Linux x86_64' },
  bridge = true,
} = {}) {
  const opened = [];
  const host = createFakeHost({
    settings,
    handlers: {
      begin_sign_in: () => PORT,
      open_in_browser: ({ url }) => {
        opened.push(url);
        return null;
      },
      await_sign_in: () => callback(new URL(opened.at(-1)).searchParams),
      cancel_sign_in: () => null,
      account_exchange: () => {
        host.settings.accountToken = 'token';
        return null;
      },
      account_whoami: () => whoami(host),
      account_destinations: () => ({ status: 200, body: { destinations: [] } }),
      account_sign_out: () => {
        for (const key of ['accountToken', 'accountState', 'accountCache', 'accountName']) delete host.settings[key];
        return null;
      },
      ...handlers,
    },
  });
  const root = { crypto, navigator };
  if (bridge) root.ElvoHost = host.bridge();
  new Function('globalThis', SOURCE)(root);
  const exchanges = () => host.calls.filter((c) => c.command === 'account_exchange').map((c) => c.args);
  return { account: root.Account, host, opened, exchanges };
}

// Hands out the given byte runs in order to getRandomValues, with the real digest.
function scriptedCrypto(...runs) {
  return {
    getRandomValues(bytes) {
      bytes.set(runs.shift());
      return bytes;
    },
    subtle: webcrypto.subtle,
  };
}

const base64Url = (bytes) => Buffer.from(bytes).toString('base64url');

test('the proof key of RFC 7636 Appendix B and the authorisation address in order', async () => {
  const stateBytes = Array.from({ length: 16 }, (_, i) => 250 - i);
  const steps = [];
  const { account, host, opened, exchanges } = setup({
    settings: { accountSite: 'https://site.example//' },
    crypto: scriptedCrypto(RFC_OCTETS, stateBytes),
  });
  const answer = await account.signIn('track', 'Track', { onStep: (s) => steps.push(s) });

  const state = base64Url(stateBytes);
  assert.equal(
    opened[0],
    'https://site.example/account/authorize/?redirect=http%3A%2F%2F127.0.0.1%3A50123%2Fcallback' +
      `&device=Track%20on%20Linux&app=track&challenge=${RFC_CHALLENGE}&state=${state}`,
  );
  assert.deepEqual(exchanges(), [{ code: 'the-code', verifier: RFC_VERIFIER }]);
  assert.deepEqual(steps, ['Waiting for your browser...', 'Finishing...']);
  assert.deepEqual(answer, { username: 'ann@example.com', name: 'Ann Lee' });
  assert.deepEqual(host.commands(), [
    'get_setting',
    'begin_sign_in',
    'open_in_browser',
    'await_sign_in',
    'account_exchange',
    'account_whoami',
    'set_setting',
  ]);
});

test('every attempt has a fresh verifier, challenge and state from the platform generator', async () => {
  const { account, opened, exchanges } = setup();
  for (let i = 0; i < 4; i++) await account.signIn('', 'Track');
  const seen = new Set();
  opened.forEach((url, i) => {
    const params = new URL(url).searchParams;
    const verifier = exchanges()[i].verifier;
    assert.match(verifier, /^[A-Za-z0-9_-]{43}$/);
    assert.match(params.get('state'), /^[A-Za-z0-9_-]{22}$/);
    assert.equal(params.get('challenge'), createHash('sha256').update(verifier).digest('base64url'));
    assert.equal(params.get('app'), 'page');
    for (const value of [verifier, params.get('state')]) {
      assert.ok(!seen.has(value), 'repeated across attempts');
      seen.add(value);
    }
  });
});

test('the device is named after the platform the browser reports', async () => {
  const cases = [
    [{ userAgentData: { platform: 'Linux' }, platform: 'X11 whatever' }, 'Linux'],
    [{ platform: 'Linux x86_64' }, 'Linux'],
    [{ platform: '' }, 'a computer'],
    [null, 'a computer'],
  ];
  for (const [navigator, name] of cases) {
    const { account, opened } = setup({ navigator });
    await account.signIn('track', 'Track');
    assert.equal(new URL(opened[0]).searchParams.get('device'), `Track on ${name}`);
  }
});

test('a refused or failed attempt fails with its sentence and exchanges nothing it should not', async () => {
  const right = (p) => p.get('state');
  const cases = [
    ['no state', { callback: () => ({ code: 'c', state: null, error: null }) }, MISMATCH, 0],
    ['state absent', { callback: () => ({ code: 'c' }) }, MISMATCH, 0],
    ['foreign state', { callback: () => ({ code: 'c', state: 'someone-else', error: null }) }, MISMATCH, 0],
    [
      'no code',
      { callback: (p) => ({ code: null, state: right(p), error: null }) },
      'The browser came back without a code.',
      0,
    ],
    [
      'empty code',
      { callback: (p) => ({ code: '', state: right(p), error: null }) },
      'The browser came back without a code.',
      0,
    ],
    ['site error', { callback: (p) => ({ code: null, state: right(p), error: 'You declined.' }) }, 'You declined.', 0],
    // Another program that reaches the listener first cannot put its own words in front of the person.
    [
      'error with a foreign state',
      { callback: () => ({ code: null, state: 'forged', error: 'Reinstall the app.' }) },
      MISMATCH,
      0,
    ],
    [
      'error without a state',
      { callback: () => ({ code: null, state: null, error: 'Reinstall the app.' }) },
      MISMATCH,
      0,
    ],
    [
      'wait failed',
      {
        handlers: {
          await_sign_in: () => {
            throw 'Sign-in timed out. Nothing was changed.';
          },
        },
      },
      'The sign-in was not completed.',
      0,
    ],
    [
      'exchange refused',
      {
        handlers: {
          account_exchange: () => {
            throw 'That code has expired.';
          },
        },
      },
      'That code has expired.',
      1,
    ],
    [
      'exchange error',
      {
        handlers: {
          account_exchange: () => {
            throw new Error('boom');
          },
        },
      },
      'boom',
      1,
    ],
    [
      'exchange no text',
      {
        handlers: {
          account_exchange: () => {
            throw {};
          },
        },
      },
      'The site would not issue a token.',
      1,
    ],
    [
      'listener',
      {
        handlers: {
          begin_sign_in: () => {
            throw 'Could not listen: busy';
          },
        },
      },
      'Could not listen: busy',
      0,
    ],
    [
      'browser',
      {
        handlers: {
          open_in_browser: () => {
            throw 'Only a secure web address can be opened';
          },
        },
      },
      'Only a secure web address can be opened',
      0,
    ],
    ['no host', { bridge: false }, 'this needs the desktop app', 0],
  ];
  for (const [name, options, text, exchanged] of cases) {
    const { account, host, exchanges } = setup(options);
    await assert.rejects(account.signIn('track', 'Track'), { message: text }, name);
    assert.equal(exchanges().length, exchanged, name);
    assert.ok(!host.commands().includes('account_whoami'), name);
  }
});

test('a failed wait or browser start releases the listener', async () => {
  for (const command of ['await_sign_in', 'open_in_browser']) {
    const { account, host } = setup({
      handlers: {
        [command]: () => {
          throw 'x';
        },
      },
    });
    await assert.rejects(account.signIn('track', 'Track'));
    assert.equal(host.commands().at(-1), 'cancel_sign_in', command);
  }
});

test('a second sign-in while one waits opens the browser again and joins it instead of replacing the listener', async () => {
  let release;
  const { account, host, opened } = setup({
    handlers: { await_sign_in: () => new Promise((resolve) => (release = resolve)) },
  });
  const first = account.signIn('track', 'Track');
  while (!release) await new Promise((r) => setTimeout(r, 1));
  const second = account.signIn('track', 'Track');
  while (opened.length < 2) await new Promise((r) => setTimeout(r, 1));
  assert.equal(opened[1], opened[0], 'the same address, for the same attempt');
  release({ code: 'c', state: 'wrong', error: null });
  await assert.rejects(first, { message: MISMATCH });
  await assert.rejects(second, { message: MISMATCH });
  assert.equal(host.commands().filter((c) => c === 'begin_sign_in').length, 1);
  // Once settled, a new attempt may start.
  release = null;
  const third = account.signIn('track', 'Track');
  while (!release) await new Promise((r) => setTimeout(r, 1));
  release({ code: 'c', state: 'wrong', error: null });
  await assert.rejects(third, { message: MISMATCH });
  assert.equal(host.commands().filter((c) => c === 'begin_sign_in').length, 2);
});

test('displayName prefers the name, else the username without its domain', () => {
  const { account } = setup();
  const cases = [
    [null, ''],
    [undefined, ''],
    ['Ann', ''],
    [{}, ''],
    [{ name: '  Ann Lee ', username: 'ann' }, 'Ann Lee'],
    [{ name: '   ', username: 'ann@example.com' }, 'ann'],
    [{ name: null, username: ' bob ' }, 'bob'],
    [{ username: 'a@b@c' }, 'a'],
    [{ name: 5, username: 'x' }, 'x'],
  ];
  for (const [record, want] of cases) assert.equal(account.displayName(record), want, JSON.stringify(record));
});

test('refresh and whoAmI follow the identity answer', async () => {
  const remembered = { username: 'old', name: 'Old Name', at: 1 };
  const cases = [
    ['no token', () => ({ status: 0, body: null }), null, null],
    ['server error', () => ({ status: 502, body: null }), remembered, 'Old Name'],
    [
      'offline',
      () => {
        throw 'Could not reach account.elvooffice.com.';
      },
      remembered,
      'Old Name',
    ],
    ['no names', () => ({ status: 200, body: { username: '', name: '' } }), { username: '', name: '' }, null],
  ];
  for (const [name, whoami, refreshed, shown] of cases) {
    const { account } = setup({ settings: { accountState: remembered }, whoami });
    assert.deepEqual(await account.refresh(), refreshed, name);
    assert.equal(await account.whoAmI(), shown, name);
    assert.equal(account.sessionEnded, null, name);
  }
});

test('a working identity call is remembered for the next offline start', async () => {
  const before = Date.now();
  const { account, host } = setup({ whoami: () => ({ status: 200, body: { username: 'ann@example.com', extra: 1 } }) });
  assert.equal(await account.whoAmI(), 'ann');
  const state = host.settings.accountState;
  assert.deepEqual({ ...state, at: 0 }, { username: 'ann@example.com', name: '', at: 0 });
  assert.ok(state.at >= before && state.at <= Date.now());
});

test('the remembered account falls back to the older key', async () => {
  const offline = () => {
    throw 'offline';
  };
  const cases = [
    [{ accountState: 'text', accountCache: { username: 'c' } }, { username: 'c' }],
    [{ accountState: ['x'], accountCache: null }, null],
    [{}, null],
  ];
  for (const [settings, want] of cases) {
    const { account } = setup({ settings, whoami: offline });
    assert.deepEqual(await account.refresh(), want, JSON.stringify(settings));
  }
});

test('a 401 ends the session until a working identity call or a sign-out', async () => {
  let answer = { status: 401, body: { detail: 'unknown device' } };
  const { account } = setup({
    settings: { accountState: { username: 'ann', name: 'Ann' } },
    whoami: () => {
      if (answer === 'offline') throw 'Could not reach account.elvooffice.com.';
      return answer;
    },
  });
  assert.equal(await account.whoAmI(), null);
  const note = account.sessionEnded;
  assert.equal(note.reason, 'The site no longer recognises this device.');
  assert.equal(typeof note.at, 'number');

  answer = 'offline'; // the remembered account, the note unchanged
  assert.equal(await account.whoAmI(), 'Ann');
  assert.equal(account.sessionEnded, note);

  answer = { status: 200, body: { username: 'ann', name: 'Ann' } };
  await account.refresh();
  assert.equal(account.sessionEnded, null);

  answer = { status: 401, body: null };
  await account.refresh();
  assert.notEqual(account.sessionEnded, null);
  await account.signOut();
  assert.equal(account.sessionEnded, null);
});

test('signOut completes when the host call fails', async () => {
  const { account, host } = setup({
    handlers: {
      account_sign_out: () => {
        throw 'Failed to create app config dir: x';
      },
    },
  });
  await account.signOut();
  assert.deepEqual(host.commands(), ['account_sign_out']);
  const { account: bare } = setup({ bridge: false });
  await bare.signOut();
});

test('destinations answer a list and note a site without streaming', async () => {
  const cases = [
    [
      'offline',
      () => {
        throw 'x';
      },
      [],
      null,
    ],
    ['no token', () => ({ status: 0, body: null }), [], null],
    ['server error', () => ({ status: 500, body: { destinations: ['a'] } }), [], null],
    ['no streaming', () => ({ status: 404, body: null }), [], 'This site does not serve streaming.'],
    ['list', () => ({ status: 200, body: { destinations: [{ id: 'd' }] } }), [{ id: 'd' }], null],
    ['no member', () => ({ status: 200, body: {} }), [], null],
  ];
  for (const [name, handler, list, note] of cases) {
    const { account } = setup({ handlers: { account_destinations: handler } });
    assert.deepEqual(await account.destinations(), list, name);
    assert.equal(account.streamingUnavailable?.reason ?? null, note, name);
  }
  let status = 404;
  const { account } = setup({ handlers: { account_destinations: () => ({ status, body: { destinations: [] } }) } });
  await account.destinations();
  assert.notEqual(account.streamingUnavailable, null);
  status = 200;
  await account.destinations();
  assert.equal(account.streamingUnavailable, null);
});

test('site reads the account site setting, else the suite site', async () => {
  const cases = [
    [{}, SUITE_SITE],
    [{ accountSite: '   ' }, SUITE_SITE],
    [{ accountSite: 7 }, SUITE_SITE],
    [{ accountSite: 'http://127.0.0.1:8000///' }, 'http://127.0.0.1:8000'],
    [{ accountSite: ' https://a.example/ ' }, ' https://a.example/ '],
  ];
  for (const [settings, want] of cases) assert.equal(await setup({ settings }).account.site(), want);
  const failing = setup({
    handlers: {
      get_setting: () => {
        throw 'Failed to resolve app config dir: x';
      },
    },
  });
  assert.equal(await failing.account.site(), SUITE_SITE);
});

test('the person can give up a waiting attempt, and the next one starts afresh', async () => {
  const waits = [];
  const { account, host, opened } = setup({
    handlers: { await_sign_in: () => new Promise((resolve) => waits.push(resolve)) },
  });
  const stop = new AbortController();
  const steps = [];
  const first = account.signIn('track', 'Track', { signal: stop.signal, onStep: (s) => steps.push(s) });
  while (!waits.length) await new Promise((r) => setTimeout(r, 1));
  assert.deepEqual(steps, ['Waiting for your browser...']);
  const cancelled = new Error('cancelled');
  stop.abort(cancelled);
  await assert.rejects(first, (error) => error === cancelled);
  assert.ok(host.commands().includes('cancel_sign_in'));

  const second = account.signIn('track', 'Track');
  while (waits.length < 2) await new Promise((r) => setTimeout(r, 1));
  assert.notEqual(new URL(opened[1]).searchParams.get('state'), new URL(opened[0]).searchParams.get('state'));
  // The abandoned wait answering late changes nothing; the fresh one signs in.
  waits[0]({ code: 'old', state: new URL(opened[0]).searchParams.get('state'), error: null });
  waits[1]({ code: 'new', state: new URL(opened[1]).searchParams.get('state'), error: null });
  await second;
  assert.deepEqual(
    host.calls.filter((c) => c.command === 'account_exchange').map((c) => c.args.code),
    ['new'],
  );
});

test('a browser that cannot be opened is said so: at once for a new attempt, as a step when opened again', async () => {
  const NO_BROWSER = 'Could not open the browser: no web browser was found';
  let opens = 0;
  let release;
  const { account, host } = setup({
    handlers: {
      open_in_browser: () => {
        opens += 1;
        if (opens !== 1) throw NO_BROWSER;
        return null;
      },
      await_sign_in: () => new Promise((resolve) => (release = resolve)),
    },
  });
  const steps = [];
  const first = account.signIn('track', 'Track', { onStep: (s) => steps.push(s) });
  while (!release) await new Promise((r) => setTimeout(r, 1));
  account.signIn('track', 'Track');
  while (steps.length < 2) await new Promise((r) => setTimeout(r, 1));
  assert.deepEqual(steps, ['Waiting for your browser...', NO_BROWSER]);
  const state = new URL(host.calls.find((c) => c.command === 'open_in_browser').args.url).searchParams.get('state');
  release({ code: null, state, error: 'access_denied' });
  await assert.rejects(first, { message: 'access_denied' });
  // A fresh attempt whose browser cannot be opened fails with the host's text and waits for nothing.
  await assert.rejects(account.signIn('track', 'Track'), { message: NO_BROWSER });
  assert.equal(host.commands().filter((c) => c === 'await_sign_in').length, 1);
});
