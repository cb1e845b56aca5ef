import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { settle } from '../../tests/fakes/clock.js';
import { createFakeHost } from '../../tests/fakes/host.js';
import { createFakeStorage } from '../../tests/fakes/storage.js';
import { createFakeServiceWorker, createFakeWindow } from '../../tests/fakes/window.js';
import { createBrowserPlatform, registerWorker } from './browser.js';
import { createDesktopPlatform, hostBridge } from './desktop.js';
import { NOTICE_EVENT, noticeTarget } from './notices.js';

describe('platform seam', () => {
  it("only a window with the bridge's core counts as the desktop", () => {
    assert.equal(hostBridge(createFakeWindow()), null);
    assert.equal(hostBridge(createFakeWindow({ bridge: { core: {} } })), null);
    assert.equal(hostBridge(createFakeWindow({ bridge: { window: {} } })), null);
    assert.ok(hostBridge(createFakeWindow({ bridge: createFakeHost().bridge() })));
  });

  it('builds the desktop object over the host bridge', async () => {
    const host = createFakeHost({ settings: { 'ui.theme': 'dark' } });
    const win = createFakeWindow({ bridge: host.bridge(), cookie: 'csrftoken=x' });
    const p = createDesktopPlatform(win);
    assert.equal(p.name, 'desktop');
    assert.equal(p.isDesktop, true);
    assert.equal(p.base, '');
    assert.equal(p.history, null);
    assert.equal(p.storage, null);
    assert.equal(p.fetchImpl, null);
    assert.equal(p.matchNarrow, null);
    assert.equal(p.cookie(), '');
    assert.equal(p.registerWorker, undefined);
    assert.equal(await p.desktop.invoke('get_setting', { key: 'ui.theme' }), 'dark');
    await assert.rejects(p.desktop.invoke('nope'), (e) => e === 'Unknown command nope');
    p.sessionStorage.set('k', 'v');
    assert.equal(win.sessionStorage.getItem('k'), 'v');
    await p.cacheBackend.begin();
    await p.cacheBackend.write('text');
    assert.equal(await p.cacheBackend.read(), 'text');
    assert.deepEqual(host.calls.at(-2), { command: 'track_cache_write', args: { text: 'text', tag: 'tag-1' } });
  });

  it('a failed tag request leaves no tag, so the host refuses the write', async () => {
    const host = createFakeHost({ handlers: {} });
    const p = createDesktopPlatform(createFakeWindow({ bridge: host.bridge() }));
    await p.cacheBackend.begin();
    host.handlers.track_cache_tag = () => {
      throw 'Could not read the settings file';
    };
    await assert.rejects(p.cacheBackend.begin());
    await assert.rejects(p.cacheBackend.write('x'), (e) => e === 'The sign-in changed while this was read');
  });

  it('builds the browser object, and blocked storage never throws', async () => {
    const win = createFakeWindow({ localThrows: true, cookie: 'csrftoken=abc', path: '/track/b/1/work' });
    const p = createBrowserPlatform(win);
    assert.equal(p.name, 'browser');
    assert.equal(p.base, '/track/');
    assert.equal(p.desktop, null);
    assert.equal(p.cookie(), 'csrftoken=abc');
    assert.equal(p.history, win.history);
    assert.equal(p.matchNarrow.media, '(max-width: 640px)');
    assert.equal(p.storage.get('elvotrack.theme'), null);
    p.storage.set('elvotrack.theme', '"dark"');
    p.storage.remove('elvotrack.theme');
    assert.equal(await p.cacheBackend.read(), null);
    assert.throws(() => p.cacheBackend.write('x'));
    p.cacheBackend.clear();
    win.sessionStorage.blocked = true;
    assert.equal(p.sessionStorage.get('a'), null);
  });

  it('the browser cache backend fails a write the storage refuses', () => {
    const local = createFakeStorage({}, { quota: 30 });
    const p = createBrowserPlatform(createFakeWindow({ local }));
    assert.equal(p.cacheBackend.maxChars, 1500000);
    assert.equal(p.cacheBackend.needsAccount, true);
    p.cacheBackend.write('short');
    assert.equal(p.cacheBackend.read(), 'short');
    assert.throws(() => p.cacheBackend.write('x'.repeat(40)), /Quota/);
  });

  it('visibility, online and history events reach their handlers', () => {
    const win = createFakeWindow({ hidden: true });
    const p = createBrowserPlatform(win);
    const seen = [];
    p.onVisible(() => seen.push('visible'));
    p.onOnline(() => seen.push('online'));
    p.listen(() => seen.push('pop'));
    assert.equal(p.isHidden(), true);
    win.document.setHidden(true);
    win.document.setHidden(false);
    win.dispatchEvent({ type: 'online' });
    win.dispatchEvent({ type: 'popstate' });
    assert.deepEqual(seen, ['visible', 'online', 'pop']);
    assert.equal(p.isHidden(), false);
  });

  it('registers the offline worker and hands it the loaded files', async () => {
    assert.equal(await registerWorker(createFakeWindow()), false);
    const sw = createFakeServiceWorker();
    const win = createFakeWindow({ serviceWorker: sw, resources: ['http://127.0.0.1/track/main.js'] });
    assert.equal(await createBrowserPlatform(win).registerWorker(), true);
    assert.match(sw.registrations[0].url, /\/sw\.js$/);
    assert.deepEqual(sw.registrations[0].options, { scope: './' });
    await settle();
    assert.deepEqual(sw.messages, [
      { type: 'keep', urls: ['http://127.0.0.1/track/', 'http://127.0.0.1/track/main.js'] },
    ]);
    const failing = createFakeWindow({ serviceWorker: createFakeServiceWorker({ fails: true }) });
    await assert.rejects(registerWorker(failing));
  });

  it('shows notices through the browser once allowed, and opens what a clicked one is about', async () => {
    const made = [];
    class FakeNotification {
      static permission = 'default';
      static async requestPermission() {
        FakeNotification.permission = 'granted';
        return 'granted';
      }
      constructor(title, options) {
        made.push(this);
        Object.assign(this, { title, options, closed: false });
      }
      close() {
        this.closed = true;
      }
    }
    const win = createFakeWindow();
    win.Notification = FakeNotification;
    win.focus = () => {};
    const notices = createBrowserPlatform(win).notices;
    const notice = { tag: 'board-b1', title: '“Deploy” is blocked', body: 'Web: Waiting', boardId: 'b1', itemId: 'i9' };
    assert.equal(notices.state(), 'default');
    assert.equal(notices.show(notice), false, 'nothing before the person allows it');
    assert.equal(await notices.request(), 'granted');
    const opened = [];
    notices.onOpen((target) => opened.push(target));
    assert.equal(notices.show(notice), true);
    assert.deepEqual(
      [made[0].title, made[0].options.body, made[0].options.tag],
      [notice.title, notice.body, notice.tag],
    );
    made[0].onclick();
    assert.deepEqual(opened, [{ boardId: 'b1', itemId: 'i9' }]);
    assert.equal(made[0].closed, true);
    assert.equal(createBrowserPlatform(createFakeWindow()).notices.state(), 'unsupported');
  });

  it("sends desktop notices through the host, and the host's activation opens the task", async () => {
    const host = createFakeHost({ handlers: { send_notification: () => null } });
    const win = createFakeWindow({ bridge: host.bridge() });
    const notices = createDesktopPlatform(win).notices;
    await notices.show({ tag: 'board-b1', title: 'T', body: 'B', boardId: 'b1', itemId: null });
    assert.deepEqual(host.calls.at(-1), {
      command: 'send_notification',
      args: { id: 'board-b1', title: 'T', body: 'B', target: '{"boardId":"b1","itemId":""}' },
    });
    const opened = [];
    notices.onOpen((target) => opened.push(target));
    for (const detail of [
      '{"boardId":"b1","itemId":"i9"}',
      '{"boardId":"b2","itemId":""}',
      'nonsense',
      '{"itemId":"x"}',
      null,
    ]) {
      win.dispatchEvent({ type: NOTICE_EVENT, detail });
    }
    assert.deepEqual(opened, [
      { boardId: 'b1', itemId: 'i9' },
      { boardId: 'b2', itemId: null },
    ]);
    assert.equal(noticeTarget('{"boardId":7}'), null);
  });
});
