import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { deferred, settle } from '../../tests/fakes/clock.js';
import { createFakeTransport, HTML_404, httpError } from '../../tests/fakes/transport.js';
import { createFeatures } from './features.js';
import {
  base64Of,
  createIconActions,
  createIconCache,
  deleteMessage,
  fileProblem,
  iconIdOf,
  uploadMessage,
} from './icons.js';
import { createPeopleLoader } from './people.js';
import { createReportLoader } from './reports.js';
import { createStore } from './store.js';

function setup(make) {
  const store = createStore();
  const transport = createFakeTransport();
  let changes = 0;
  const loader = make({ transport, features: createFeatures(store), onChange: () => changes++ });
  return { store, transport, loader, changes: () => changes };
}

const PEOPLE = 'track/boards/b1/people/';
const ACTIVITY = 'track/boards/b1/activity/?limit=100';

describe('people loader', () => {
  it('reads once per stamp and keeps the old rows shown while a new stamp loads', async () => {
    const t = setup(createPeopleLoader);
    t.transport
      .on('GET', PEOPLE, { people: [{ accountId: 'a' }] })
      .on('GET', ACTIVITY, { events: [{ action: 'title' }] });
    const first = t.loader.get('b1', 's1');
    assert.equal(first.status, 'loading');
    assert.deepEqual(first.people, []);
    await settle();
    assert.equal(t.loader.get('b1', 's1'), first);
    assert.equal(first.status, 'ready');
    assert.deepEqual(first.events, [{ action: 'title' }]);
    assert.equal(t.transport.calls.length, 2);
    assert.equal(t.changes(), 1);
    const gate = deferred();
    t.transport.on('GET', PEOPLE, () => gate.promise);
    const second = t.loader.get('b1', 's2');
    assert.equal(second.status, 'ready');
    assert.deepEqual(second.people, [{ accountId: 'a' }]);
    gate.resolve({});
    await settle();
    assert.deepEqual(second.people, []);
    assert.equal(t.changes(), 2);
  });

  it('a missing route is unavailable for good; other failures are errors, never empty lists', async () => {
    const t = setup(createPeopleLoader);
    t.transport.on('GET', PEOPLE, { people: [] }).on('GET', ACTIVITY, HTML_404());
    const entry = t.loader.get('b1', 's1');
    await settle();
    assert.equal(entry.status, 'unavailable');
    assert.ok(t.store.state.missing.has('people'));
    assert.equal(t.loader.get('b1', 's2'), entry);
    assert.equal(t.transport.calls.length, 2);
    const u = setup(createPeopleLoader);
    const failure = httpError(500);
    u.transport.on('GET', PEOPLE, failure).on('GET', ACTIVITY, { events: [] });
    const failed = u.loader.get('b1', '');
    await settle();
    assert.equal(failed.status, 'error');
    assert.equal(failed.error, failure);
  });
});

describe('report loader', () => {
  it('keys by board and period', async () => {
    const t = setup(createReportLoader);
    t.transport
      .on('GET', 'track/boards/b1/report/?weeks=4', { samples: [] })
      .on('GET', 'track/boards/b1/report/?weeks=8', HTML_404());
    const four = t.loader.get('b1', 4, 's');
    const eight = t.loader.get('b1', 8, 's');
    await settle();
    assert.deepEqual(four.report, { samples: [] });
    assert.equal(four.status, 'ready');
    assert.equal(eight.status, 'unavailable');
    assert.ok(t.store.state.missing.has('report'));
  });
});

describe('icons', () => {
  it('takes the id from the address', () => {
    const cases = [
      ['https://x/api/track/icons/abc/', 'abc'],
      ['/api/track/icons/abc?x=1', 'abc'],
      ['/api/track/icons/', ''],
      [null, ''],
    ];
    for (const [url, want] of cases) assert.equal(iconIdOf(url), want);
  });

  it('checks files before sending them', () => {
    const KiB = 1024;
    const cases = [
      [null, 'Choose an image to upload.'],
      [{ name: 'a.svg', type: '', size: 300 * KiB }, 'That SVG is too large. SVG icons can be up to 256 KiB.'],
      [{ name: 'a', type: 'image/svg+xml', size: 256 * KiB }, ''],
      [{ name: 'a.png', type: 'image/png', size: 2048 * KiB }, 'That image is too large. Icons can be up to 1 MiB.'],
      [{ name: 'a.png', type: 'image/png', size: 0 }, 'That file is empty.'],
      [{ name: 'a.PNG', type: 'image/png', size: 10 }, ''],
    ];
    for (const [file, want] of cases) assert.equal(fileProblem(file), want);
  });

  it('words refused uploads and removals', () => {
    const coded = (code, detail, status = 400) => httpError(status, { error: { code, detail } });
    const uploads = [
      [coded('iconFormat', 'x'), 'That file type is not supported. Use PNG, JPG, SVG, WebP, GIF or ICO.'],
      [coded('iconTooLarge', 'x'), 'That image is too large. Icons can be up to 1 MiB, or 256 KiB for SVG.'],
      [coded('iconData', 'x'), 'That file could not be read as an image.'],
      [coded('iconLimit', 'x'), 'You have reached the limit of 100 icons in use. Change the icon on a task first.'],
      [coded('iconUnsafe', 'Scripts are not allowed.'), 'Scripts are not allowed.'],
      [coded('iconUnsafe', ''), 'That SVG uses something that is not allowed.'],
      [HTML_404(), 'Icons are not available on this server yet.'],
      [httpError(500, { detail: 'Disk full.' }), 'Disk full.'],
      [{}, 'The upload failed.'],
    ];
    for (const [error, want] of uploads) assert.equal(uploadMessage(error), want);
    const removals = [
      [coded('iconInUse', 'x', 409), "A task still uses that image. Change the task's icon first, then remove it."],
      [httpError(404, { detail: 'Gone.' }), ''],
      [httpError(403), 'Only the person who uploaded this image can remove it.'],
      [httpError(500, { detail: 'Down.' }), 'Down.'],
      [{}, 'The image could not be removed.'],
    ];
    for (const [error, want] of removals) assert.equal(deleteMessage(error), want);
  });

  it('uploads Base64 of the file and refuses a bad file locally', async () => {
    const store = createStore();
    const transport = createFakeTransport().on('POST', 'track/icons/', (o) => ({ iconId: 'i1', sent: o.body }));
    const actions = createIconActions({ transport, features: createFeatures(store) });
    const bytes = new Uint8Array([0, 255, 1, 2, 3]);
    const file = { name: 'a.png', type: 'image/png', size: bytes.length, arrayBuffer: async () => bytes.buffer };
    const answer = await actions.uploadIcon(file);
    assert.deepEqual(answer.sent, { filename: 'a.png', data: Buffer.from(bytes).toString('base64') });
    await assert.rejects(actions.uploadIcon({ ...file, size: 0 }), { message: 'That file is empty.', local: true });
    assert.equal(transport.calls.length, 1);
    const big = new Uint8Array(100_000).map((_, i) => i % 251);
    assert.equal(base64Of(big), Buffer.from(big).toString('base64'));
  });

  it('recent icons records a missing route and passes every failure on', async () => {
    const store = createStore();
    const transport = createFakeTransport().on('GET', 'track/icons/', { icons: [{ iconId: '1', url: 'u' }] });
    const actions = createIconActions({ transport, features: createFeatures(store) });
    assert.deepEqual(await actions.recentIcons(), [{ iconId: '1', url: 'u' }]);
    transport.on('GET', 'track/icons/', HTML_404());
    await assert.rejects(actions.recentIcons(), { status: 404 });
    assert.ok(store.state.missing.has('icons'));
  });

  it('the desktop icon cache reads bytes once and never retries a failure', async () => {
    const transport = createFakeTransport()
      .on('GET', 'track/icons/i1/?encoding=base64', { contentType: 'image/png', data: 'AAA=' })
      .on('GET', 'track/icons/i2/?encoding=base64', httpError(500));
    let arrivals = 0;
    const cache = createIconCache({ transport, onChange: () => arrivals++ });
    assert.equal(cache.dataUrl('/api/track/icons/i1/'), '');
    assert.equal(cache.dataUrl('/api/track/icons/i1/'), '');
    assert.equal(cache.dataUrl('/api/track/icons/i2/'), '');
    assert.equal(cache.dataUrl('/api/elsewhere/'), '');
    await settle();
    assert.equal(cache.dataUrl('/api/track/icons/i1/'), 'data:image/png;base64,AAA=');
    assert.equal(cache.dataUrl('/api/track/icons/i2/'), '');
    assert.equal(transport.calls.length, 2);
    assert.equal(arrivals, 2);
  });
});
