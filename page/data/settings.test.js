import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { createFakeHost } from '../../tests/fakes/host.js';
import { createFakeStorage } from '../../tests/fakes/storage.js';
import { createFakeTransport, HTML_404, httpError } from '../../tests/fakes/transport.js';
import { wrapStorage } from '../platform/window-events.js';
import { createFeatures } from './features.js';
import { createServerSettings } from './server-settings.js';
import { createSettings, DEFAULTS, normalise, themeAttribute } from './settings.js';
import { createStore } from './store.js';
import { createViewPrefs } from './view-prefs.js';

describe('preferences', () => {
  it('normalises every key', () => {
    const cases = [
      ['startView', 'last', 'last'],
      ['startView', 'reports', 'home'],
      ['startView', undefined, 'home'],
      ['refreshSeconds', 15, 5],
      ['refreshSeconds', '30', 30],
      ['refreshSeconds', 10, 10],
      ['refreshSeconds', true, 5],
      ['refreshSeconds', '', 5],
      ['theme', 'dark', 'dark'],
      ['theme', 'blue', 'system'],
      ['workLayout', 'list', 'list'],
      ['workLayout', 'grid', 'columns'],
      ['autoRefresh', 0, false],
      ['showCompleted', 'yes', true],
      ['lastBoard', 'b9', 'b9'],
      ['lastBoard', null, ''],
    ];
    for (const [key, value, want] of cases) assert.equal(normalise(key, value), want, `${key} ${value}`);
    assert.equal(themeAttribute('light'), 'light');
    assert.equal(themeAttribute('system'), null);
  });

  it('loads from the desktop settings file in order, defaults standing in for failures', async () => {
    const host = createFakeHost({
      settings: { 'ui.theme': 'dark', 'ui.refreshSeconds': '30', 'ui.startView': 'team', 'ui.showCompleted': false },
    });
    host.handlers.get_setting = (args, h) => {
      if (args.key === 'ui.workLayout') throw 'Could not read the settings file';
      return h.settings[args.key] ?? null;
    };
    const settings = createSettings({ desktop: host });
    // The desktop notifies of new trouble unless told not to.
    assert.deepEqual(await settings.load(), {
      ...DEFAULTS,
      theme: 'dark',
      refreshSeconds: 30,
      showCompleted: false,
      notifyAttention: true,
    });
    assert.deepEqual(
      host.calls.map((c) => c.args.key),
      Object.keys(DEFAULTS).map((k) => 'ui.' + k),
    );
    const seen = [];
    settings.onChange((k, v) => seen.push([k, v, host.settings['ui.' + k]]));
    await settings.set('refreshSeconds', '10');
    assert.deepEqual(seen, [['refreshSeconds', 10, 10]], 'listeners run after the write');
    host.handlers.set_setting = () => {
      throw 'disk full';
    };
    await settings.set('theme', 'light');
    assert.equal(settings.get('theme'), 'light');
  });

  it('asks the desktop for every key at once, not one answer after another', async () => {
    const answers = [];
    const desktop = {
      invoke: (command, args) =>
        new Promise((resolve) => answers.push(() => resolve(args.key === 'ui.theme' ? 'dark' : null))),
    };
    const loading = createSettings({ desktop }).load();
    await Promise.resolve();
    assert.equal(answers.length, Object.keys(DEFAULTS).length, 'every key asked before the first answer');
    for (const answer of answers) answer();
    assert.equal((await loading).theme, 'dark');
  });

  it('uses local storage as JSON in a browser; blocked storage keeps defaults', async () => {
    const local = createFakeStorage({
      'elvotrack.theme': '"light"',
      'elvotrack.autoRefresh': 'false',
      'elvotrack.workLayout': 'list',
    });
    const settings = createSettings({ storage: wrapStorage(() => local) });
    const loaded = await settings.load();
    assert.equal(loaded.theme, 'light');
    assert.equal(loaded.autoRefresh, false);
    assert.equal(loaded.workLayout, 'columns', 'text that is not JSON gives the default');
    await settings.set('lastBoard', 'b1');
    assert.equal(local.getItem('elvotrack.lastBoard'), '"b1"');
    await assert.rejects(settings.set('colour', 'red'), { message: 'Unknown setting colour' });
    assert.equal(local.getItem('elvotrack.colour'), null);
    const blocked = createSettings({ storage: wrapStorage(() => createFakeStorage({}, { blocked: true })) });
    assert.deepEqual(await blocked.load(), DEFAULTS);
    assert.equal(DEFAULTS.notifyAttention, false, 'a browser notifies only once the person asks');
    await blocked.set('theme', 'dark');
    assert.equal(blocked.all().theme, 'dark');
  });
});

describe('view preferences', () => {
  it("prefers this page's choice, then the stored one, then the legacy flag", () => {
    const local = createFakeStorage({
      'elvotrack.hideClosed.b1': '0',
      'elvotrack.hideClosed.b2': '1',
      'elvotrack.hideClosed.b3': 'yes',
    });
    const prefs = createViewPrefs({ storage: local, legacyHide: true });
    assert.deepEqual(
      ['b1', 'b2', 'b3', 'b4'].map((b) => prefs.hideClosed(b)),
      [false, true, true, true],
    );
    prefs.setHideClosed('b2', false);
    assert.equal(prefs.hideClosed('b2'), false);
    assert.equal(local.getItem('elvotrack.hideClosed.b2'), '0');
    assert.equal(createViewPrefs({ storage: local }).hideClosed('b4'), false);
  });

  it("blocked storage keeps choices for the page's life", () => {
    const prefs = createViewPrefs({ storage: createFakeStorage({}, { blocked: true }) });
    assert.equal(prefs.hideClosed('b1'), false);
    prefs.setHideClosed('b1', true);
    assert.equal(prefs.hideClosed('b1'), true);
    prefs.setListSort('b1', 'due');
    assert.equal(prefs.listSort('b1'), 'due');
  });

  it("keeps the List's order per board, reading anything unknown as the work order", () => {
    const local = createFakeStorage({ 'elvotrack.listSort.b1': 'priority', 'elvotrack.listSort.b2': 'size' });
    const prefs = createViewPrefs({ storage: local });
    assert.deepEqual(
      ['b1', 'b2', 'b3'].map((b) => prefs.listSort(b)),
      ['priority', 'work', 'work'],
    );
    prefs.setListSort('b3', 'due');
    prefs.setListSort('b1', 'nonsense');
    assert.equal(local.getItem('elvotrack.listSort.b3'), 'due');
    assert.equal(local.getItem('elvotrack.listSort.b1'), 'work');
    assert.deepEqual(
      ['b1', 'b3'].map((b) => createViewPrefs({ storage: local }).listSort(b)),
      ['work', 'due'],
    );
  });
});

describe('server settings', () => {
  function setup() {
    const store = createStore();
    const transport = createFakeTransport();
    let changes = 0;
    const settings = createServerSettings({ transport, features: createFeatures(store), onChange: () => changes++ });
    return { store, transport, settings, changes: () => changes };
  }

  it('loads once and says unavailable for a missing route; a failure is not read again until asked', async () => {
    const cases = [
      [{ autoArchiveBoards: false }, { status: 'ready', autoArchiveBoards: false, error: '' }],
      [{ autoArchiveBoards: 'no' }, { status: 'ready', autoArchiveBoards: true, error: '' }],
      [httpError(500, { detail: 'Down.' }), { status: 'error', autoArchiveBoards: true, error: 'Down.' }],
      [HTML_404(), { status: 'unavailable', autoArchiveBoards: true, error: '' }],
    ];
    for (const [answer, want] of cases) {
      const t = setup();
      t.transport.on('GET', 'track/settings/', answer);
      assert.equal(t.settings.ensure().status, 'loading');
      t.settings.ensure();
      await new Promise(setImmediate);
      assert.deepEqual({ ...t.settings.state }, want);
      assert.equal(t.changes(), 1);
      assert.equal(t.transport.calls.length, 1);
      // Each redraw of Settings asks again; a failed read must not turn that into a loop.
      t.settings.ensure();
      await new Promise(setImmediate);
      assert.equal(t.transport.calls.length, 1);
    }
  });

  it('after a failed read, a new visit or Try again reads once more', async () => {
    const t = setup();
    t.transport.on('GET', 'track/settings/', httpError(500, { detail: 'Down.' }));
    t.settings.ensure();
    await new Promise(setImmediate);
    t.settings.visit();
    t.settings.ensure();
    t.settings.ensure();
    await new Promise(setImmediate);
    assert.equal(t.transport.calls.length, 2);
    assert.equal(t.settings.state.status, 'error');
    t.transport.on('GET', 'track/settings/', { autoArchiveBoards: false });
    t.settings.retry();
    await new Promise(setImmediate);
    assert.equal(t.transport.calls.length, 3);
    assert.deepEqual({ ...t.settings.state }, { status: 'ready', autoArchiveBoards: false, error: '' });
    t.settings.visit();
    t.settings.retry();
    t.settings.ensure();
    assert.equal(t.transport.calls.length, 3, 'a good read is kept');
  });

  it("a refused change flips back with the server's sentence", async () => {
    const t = setup();
    t.transport.on('PATCH', 'track/settings/', httpError(400, { detail: 'Not allowed.' }));
    const seen = [];
    const pending = t.settings.setAutoArchive(false);
    seen.push(t.settings.state.autoArchiveBoards);
    await pending;
    assert.deepEqual(seen, [false]);
    assert.equal(t.settings.state.autoArchiveBoards, true);
    assert.equal(t.settings.state.error, 'Not allowed.');
    assert.equal(t.changes(), 2);
    t.transport.on('PATCH', 'track/settings/', { autoArchiveBoards: false });
    await t.settings.setAutoArchive(false);
    assert.equal(t.settings.state.autoArchiveBoards, false);
    assert.equal(t.settings.state.error, '');
    assert.deepEqual(t.transport.calls.at(-1).options.body, { autoArchiveBoards: false });
  });
});
