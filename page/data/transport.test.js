import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { createFakeClock } from '../../tests/fakes/clock.js';
import { createFakeHost } from '../../tests/fakes/host.js';
import {
  archivedGuard,
  cookieValue,
  createTransport,
  csrfFrom,
  errorSentence,
  GUARD_MESSAGE,
  isRouteMissing,
  isSignedOut,
  NOTHING_SAVED_MESSAGE,
  OFFLINE_MESSAGE,
  UNCONFIRMED_MESSAGE,
  writeFailure,
} from './transport.js';

const HTML = '<!DOCTYPE html><html><body>Not Found</body></html>';

describe('errorSentence', () => {
  const cases = [
    ['error.detail sentence', 400, { error: { code: 'x', detail: 'Title is required.' } }, 'Title is required.'],
    [
      'error.detail field map',
      400,
      { error: { detail: { title: ['Too long.'], parentId: ['Bad parent.'] } } },
      'Too long. Bad parent.',
    ],
    ['error without detail', 409, { error: { code: 'x' } }, 'That changed elsewhere. Reload and try again.'],
    ['error with empty field map falls to status', 413, { error: { detail: {} } }, 'That is too large to send.'],
    ['top-level detail', 404, { detail: 'Board not found.' }, 'Board not found.'],
    [
      'CSRF detail in any case',
      403,
      { detail: 'csrf Failed: token missing.' },
      'Your session has expired. Reload the page and try again.',
    ],
    ['HTML detail', 404, { detail: HTML }, 'That could not be found. It may have been removed.'],
    ['plain field errors', 400, { parentId: ['A note cannot have subtasks.'] }, 'A note cannot have subtasks.'],
    ['two fields', 400, { a: ['One.'], b: 'Two.' }, 'One. Two.'],
    ['list body', 401, ['x'], 'Your session has ended. Sign in again.'],
    ['no body', 403, null, 'You do not have permission to do that.'],
    ['text body', 500, 'oops', 'Something went wrong. Try again.'],
    ['unknown status', 418, {}, 'Something went wrong. Try again.'],
  ];
  for (const [name, status, data, want] of cases) {
    it(name, () => assert.equal(errorSentence(status, data), want));
  }
});

describe('error predicates', () => {
  it('isRouteMissing tells a missing route from a missing record', () => {
    const cases = [
      [{ status: 404, data: null }, true],
      [{ status: 404, data: HTML }, true],
      [{ status: 404, data: 7 }, true],
      [{ status: 404, data: { detail: HTML } }, true],
      [{ status: 404, data: { detail: 'Item not found.' } }, false],
      [{ status: 404, data: { detail: HTML, extra: 1 } }, false],
      [{ status: 404, data: { error: { code: 'notFound' } } }, false],
      [{ status: 500, data: HTML }, false],
      [undefined, false],
    ];
    for (const [error, want] of cases) assert.equal(isRouteMissing(error), want, JSON.stringify(error));
  });

  it('isSignedOut, writeFailure, cookieValue and csrfFrom', () => {
    assert.equal(isSignedOut({ status: 401 }), true);
    assert.equal(isSignedOut(new Error('Sign in with ElvoOffice first')), true);
    assert.equal(isSignedOut('Sign in with ElvoOffice first'), true);
    assert.equal(isSignedOut({ status: 403, message: 'x' }), false);
    assert.equal(writeFailure({ offline: true, message: OFFLINE_MESSAGE }), NOTHING_SAVED_MESSAGE);
    assert.equal(writeFailure({ offline: true, unconfirmed: true, message: UNCONFIRMED_MESSAGE }), UNCONFIRMED_MESSAGE);
    assert.equal(writeFailure({ status: 400, message: 'Bad.' }), 'Bad.');
    assert.equal(csrfFrom('a=1; csrftoken=abc%2Bd; elvolist_csrftoken=z%20z'), 'z z');
    assert.equal(csrfFrom('csrftoken=abc%2Bd'), 'abc+d');
    assert.equal(csrfFrom('csrftoken=%E0%A4%A'), '%E0%A4%A');
    assert.equal(csrfFrom(''), '');
    // The first cookie of a name wins; a name that is only a prefix of another is not it.
    assert.equal(cookieValue('ab=0; b=x%20y; b=2', 'b'), 'x y');
    assert.equal(cookieValue('ab=0', 'b'), null);
  });

  it('archivedGuard refuses writes to an archived board except archive and restore', () => {
    const guard = archivedGuard(() => ({ boardId: 'b1', archivedAt: '2026-01-01T00:00:00Z' }));
    assert.equal(guard('track/items/9/', 'PATCH'), GUARD_MESSAGE);
    assert.equal(guard('track/items/', 'GET'), null);
    assert.equal(guard('track/boards/b1/restore/', 'POST'), null);
    assert.equal(guard('track/boards/b1/archive/', 'POST'), null);
    assert.equal(guard('track/boards/b1/x/restore/', 'POST'), GUARD_MESSAGE);
    assert.equal(archivedGuard(() => ({ boardId: 'b1', archivedAt: null }))('track/items/9/', 'PATCH'), null);
    assert.equal(archivedGuard(() => undefined)('track/items/9/', 'PATCH'), null);
  });
});

function desktopTransport({ answers = [], offline = false, guard = null } = {}) {
  const clock = createFakeClock();
  const host = createFakeHost({
    api: (args) => {
      const next = answers.shift();
      if (typeof next === 'function') return next(args);
      if (next instanceof Error || typeof next === 'string') throw next;
      return next;
    },
  });
  const transport = createTransport({ desktop: host, clock, guard, knownOffline: () => offline });
  const sent = () => host.calls.filter((c) => c.command === 'track_request').map((c) => c.args);
  return { transport, host, clock, sent };
}

describe('desktop transport', () => {
  it('remembers entity tags and reuses the very same body on 304', async () => {
    const body = [{ itemId: '1' }];
    const { transport, sent } = desktopTransport({
      answers: [
        { status: 200, body, etag: '"v1"' },
        { status: 304, body: null, etag: '"v2"' },
        { status: 304, body: null, etag: null },
      ],
    });
    const path = 'track/items/?boardId=b1';
    const first = await transport.read(path);
    const second = await transport.read(path);
    const third = await transport.read(path);
    assert.equal(first, body);
    assert.equal(second, first);
    assert.equal(third, first);
    assert.deepEqual(
      sent().map((a) => a.ifNoneMatch),
      [undefined, '"v1"', '"v2"'],
    );
    assert.deepEqual(sent()[0], { method: 'GET', path, body: null });
  });

  it('a plain request sends no tag and a 304 without memory is a failure', async () => {
    const { transport, sent } = desktopTransport({
      answers: [
        { status: 200, body: [1], etag: '"a"' },
        { status: 304, body: null },
      ],
    });
    await transport.request('track/categories/');
    await assert.rejects(transport.read('track/categories/'), {
      status: 304,
      message: 'Something went wrong. Try again.',
    });
    assert.equal(sent()[1].ifNoneMatch, undefined);
  });

  it('turns statuses and host failures into the error shape', async () => {
    const cases = [
      ['GET', { status: 503, body: null }, { message: OFFLINE_MESSAGE, offline: true, status: 503 }],
      [
        'PATCH',
        { status: 503, body: null },
        { message: 'Something went wrong. Try again.', status: 503, offline: undefined },
      ],
      [
        'GET',
        { status: 404, body: { detail: HTML } },
        { status: 404, message: 'That could not be found. It may have been removed.' },
      ],
      [
        'GET',
        'Could not reach ElvoTrack: connection refused',
        { message: OFFLINE_MESSAGE, offline: true, status: undefined },
      ],
      [
        'POST',
        'Could not reach ElvoTrack: timed out',
        { message: UNCONFIRMED_MESSAGE, unconfirmed: true, offline: true },
      ],
      [
        'GET',
        'Sign in with ElvoOffice first',
        { message: 'Sign in with ElvoOffice first', status: undefined, offline: undefined },
      ],
    ];
    for (const [method, answer, want] of cases) {
      const { transport } = desktopTransport({ answers: [answer] });
      const error = await transport.request('track/x/', { method }).then(
        () => assert.fail('should fail'),
        (e) => e,
      );
      assert.ok(error instanceof Error);
      for (const [k, v] of Object.entries(want)) assert.equal(error[k], v, `${method} ${JSON.stringify(answer)} ${k}`);
    }
  });

  it('a write that fails to connect while known offline says nothing was saved', async () => {
    const { transport } = desktopTransport({ answers: ['Could not reach ElvoTrack: down'], offline: true });
    await assert.rejects(transport.request('track/items/', { method: 'post', body: {} }), {
      message: NOTHING_SAVED_MESSAGE,
      nothingSaved: true,
      offline: true,
    });
  });

  it('times a read out after 20 seconds but never a write', async () => {
    const never = () => new Promise(() => {});
    const { transport, clock } = desktopTransport({ answers: [never, never] });
    const read = transport.request('track/boards/').catch((e) => e);
    let writeDone = false;
    transport.request('track/items/', { method: 'POST', body: {} }).finally(() => (writeDone = true));
    await clock.advance(19_999);
    assert.equal(clock.pending().length, 1);
    await clock.advance(1);
    const error = await read;
    assert.equal(error.message, OFFLINE_MESSAGE);
    assert.equal(error.offline, true);
    assert.equal(clock.pending().length, 0, 'no timer left behind');
    await clock.advance(120_000);
    assert.equal(writeDone, false);
  });

  it('refuses a guarded write before any network', async () => {
    const guard = archivedGuard(() => ({ archivedAt: '2026-01-01' }));
    const { transport, sent } = desktopTransport({ answers: [{ status: 200, body: {} }], guard });
    await assert.rejects(transport.request('track/items/9/', { method: 'PATCH', body: {} }), {
      message: GUARD_MESSAGE,
      status: 403,
    });
    assert.equal(sent().length, 0);
    await transport.request('track/boards/b1/restore/', { method: 'POST' });
    assert.equal(sent().length, 1);
  });
});

function fakeResponse(status, text, { stall = false, etag = null } = {}) {
  return {
    status,
    ok: status >= 200 && status <= 299,
    headers: { get: (name) => (name.toLowerCase() === 'etag' ? etag : null) },
    text: () => (stall ? new Promise(() => {}) : Promise.resolve(text)),
  };
}

describe('browser transport', () => {
  it('sends same-origin JSON with the CSRF header and reads the body', async () => {
    const seen = [];
    const transport = createTransport({
      fetchImpl: async (url, init) => {
        seen.push({ url, init });
        return fakeResponse(200, '{"ok":true}');
      },
      cookie: () => 'csrftoken=t%2B1',
      clock: createFakeClock(),
    });
    assert.deepEqual(
      await transport.request('track/items/9/', { method: 'patch', body: { a: 1 }, headers: { 'X-Extra': '1' } }),
      { ok: true },
    );
    const { url, init } = seen[0];
    assert.equal(url, '/api/track/items/9/');
    assert.equal(init.method, 'PATCH');
    assert.equal(init.credentials, 'same-origin');
    assert.equal(init.body, '{"a":1}');
    assert.deepEqual(init.headers, {
      Accept: 'application/json',
      'X-Extra': '1',
      'Content-Type': 'application/json',
      'X-CSRFToken': 't+1',
    });
    assert.equal(init.signal, undefined, 'writes carry no time-out signal');
  });

  it('reads non-JSON and 204 answers as nothing; failed answers carry status and body', async () => {
    const answers = [
      fakeResponse(200, 'not json'),
      fakeResponse(204, ''),
      fakeResponse(400, '{"title":["Required."]}'),
      fakeResponse(404, HTML),
    ];
    const transport = createTransport({ fetchImpl: async () => answers.shift(), clock: createFakeClock() });
    assert.equal(await transport.request('track/a/'), null);
    assert.equal(await transport.request('track/a/', { method: 'DELETE' }), null);
    await assert.rejects(transport.request('track/a/'), {
      status: 400,
      message: 'Required.',
      data: { title: ['Required.'] },
    });
    const missing = await transport.request('track/settings/').catch((e) => e);
    assert.equal(isRouteMissing(missing), true);
  });

  it('network errors, stalled bodies and time-outs become offline or unconfirmed', async () => {
    const clock = createFakeClock();
    let aborted = 0;
    const script = [
      () => Promise.reject(new TypeError('Failed to fetch')),
      () => Promise.reject(new TypeError('Failed to fetch')),
      (init) => {
        init.signal.addEventListener('abort', () => aborted++);
        return new Promise(() => {});
      },
      () => Promise.resolve(fakeResponse(200, '', { stall: true })),
      () => Promise.reject(new Error('something else')),
    ];
    const transport = createTransport({ fetchImpl: async (_u, init) => script.shift()(init), clock });
    await assert.rejects(transport.request('track/a/'), { message: OFFLINE_MESSAGE, offline: true });
    await assert.rejects(transport.request('track/a/', { method: 'POST', body: {} }), {
      message: UNCONFIRMED_MESSAGE,
      unconfirmed: true,
    });
    const slow = transport.request('track/a/', { timeoutMs: 3000 }).catch((e) => e);
    await clock.advance(3000);
    assert.equal((await slow).message, OFFLINE_MESSAGE);
    assert.equal(aborted, 1);
    const stalled = transport.request('track/a/').catch((e) => e);
    await clock.advance(20_000);
    assert.equal((await stalled).message, OFFLINE_MESSAGE);
    await assert.rejects(transport.request('track/a/'), { message: 'something else' });
    assert.equal(clock.pending().length, 0);
  });

  it('a list read whose text has not changed yields the body parsed before', async () => {
    const texts = ['[{"itemId":"1"}]', '[{"itemId":"1"}]', '[{"itemId":"2"}]'];
    const transport = createTransport({
      fetchImpl: async () => fakeResponse(200, texts.shift()),
      clock: createFakeClock(),
    });
    const first = await transport.read('track/items/?boardId=b1');
    assert.equal(await transport.read('track/items/?boardId=b1'), first);
    assert.deepEqual(await transport.read('track/items/?boardId=b1'), [{ itemId: '2' }]);
  });

  it('revalidates list reads itself: the last tag goes out, a 304 yields the very same body', async () => {
    const seen = [];
    const answers = [
      fakeResponse(200, '[{"itemId":"1"}]', { etag: '"v1"' }),
      fakeResponse(304, '', { etag: '"v1"' }),
      fakeResponse(304, ''),
      fakeResponse(200, '[{"itemId":"3"}]', { etag: '"v4"' }),
    ];
    const transport = createTransport({
      fetchImpl: async (url, init) => {
        seen.push(init);
        return answers.shift();
      },
      clock: createFakeClock(),
    });
    const path = 'track/items/?boardId=b1';
    const first = await transport.read(path);
    assert.equal(await transport.read(path), first);
    assert.deepEqual(transport.held(path), { etag: '"v1"', body: first });
    // A write's answer brought the list up to date: its tag now stands for the new list.
    const followed = [{ itemId: '1' }, { itemId: '2' }];
    transport.hold(path, '"v3"', followed);
    assert.equal(await transport.read(path), followed);
    assert.deepEqual(await transport.read(path), [{ itemId: '3' }]);
    assert.deepEqual(
      seen.map((init) => [init.headers['If-None-Match'], init.cache]),
      [
        [undefined, 'no-store'],
        ['"v1"', 'no-store'],
        ['"v3"', 'no-store'],
        ['"v3"', 'no-store'],
      ],
    );
    // Plain requests are left to the browser, and hold nothing.
    await transport.request('track/items/?boardId=b1&includeArchived=1').catch(() => {});
    assert.equal(seen.at(-1).cache, undefined);
    assert.equal(transport.held('track/categories/'), undefined);
  });

  it('a GET answered 502 is offline, a POST answered 502 is not', async () => {
    const transport = createTransport({ fetchImpl: async () => fakeResponse(502, ''), clock: createFakeClock() });
    await assert.rejects(transport.request('track/a/'), { offline: true, status: 502 });
    const write = await transport.request('track/a/', { method: 'POST' }).catch((e) => e);
    assert.equal(write.offline, undefined);
    assert.equal(write.message, 'Something went wrong. Try again.');
  });
});
