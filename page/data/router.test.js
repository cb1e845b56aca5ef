import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { settle } from '../../tests/fakes/clock.js';
import { createFakeWindow } from '../../tests/fakes/window.js';
import { boardRoute, createRouter, formatRoute, HOME, parseRoute, routeFromAddress, sameRoute } from './router.js';

const BASE = '/track/';

describe('routes', () => {
  it('parses addresses', () => {
    const cases = [
      ['/track/b/abc', '', boardRoute('abc')],
      ['/track/b/abc/', '', boardRoute('abc')],
      [
        '/track/b/abc/t/9',
        '?layout=list&category=c1',
        boardRoute('abc', { taskId: '9', layout: 'list', category: 'c1' }),
      ],
      ['/track/b/abc/chart', '', boardRoute('abc')],
      ['/track/b/abc/team', '?layout=grid', boardRoute('abc', { tab: 'team' })],
      ['/track/b/a%20b%2Fc/reports', '', boardRoute('a b/c', { tab: 'reports' })],
      ['/track/b/abc/t', '', boardRoute('abc')],
      ['/track/settings', '', { level: 'settings' }],
      ['/track/', '', HOME],
      ['/track/anything', '', HOME],
      ['/track/b', '', HOME],
      ['/track/b/%E0%A4%A/work', '', boardRoute('%E0%A4%A')],
      [undefined, undefined, HOME],
    ];
    for (const [path, query, want] of cases) {
      assert.deepEqual(parseRoute(path, query, BASE), want, `${path}${query}`);
    }
  });

  it("reads a board's address given on the command line", () => {
    const cases = [
      ['https://track.example.org/track/b/abc/team', boardRoute('abc', { tab: 'team' })],
      ['http://127.0.0.1:8765/track/b/abc/t/9?layout=list', boardRoute('abc', { taskId: '9', layout: 'list' })],
      ['/b/a%20b', boardRoute('a b')],
      ['b/abc', null], // a relative path is not an address
      ['https://track.example.org/track/settings', null],
      ['https://track.example.org/track/b/', null],
      ['--help', null],
      ['', null],
      [undefined, null],
    ];
    for (const [address, want] of cases) assert.deepEqual(routeFromAddress(address), want, String(address));
  });

  it('a malformed query still gives the board', () => {
    const route = parseRoute('/track/b/x/work', '?category=%E0%A4%A&layout=%', BASE);
    assert.equal(route.boardId, 'x');
    assert.equal(typeof route.category, 'string');
    assert.equal(route.layout, null);
  });

  it('formats routes and survives the round trip', () => {
    const cases = [
      [HOME, '/track/'],
      [undefined, '/track/'],
      [{ level: 'settings' }, '/track/settings'],
      [boardRoute('a b'), '/track/b/a%20b/work'],
      [boardRoute('x', { tab: 'team', layout: 'list', category: 'c 1' }), '/track/b/x/team?layout=list&category=c%201'],
      [boardRoute('x', { category: 'c' }), '/track/b/x/work?category=c'],
      [boardRoute('x', { taskId: '9/1', layout: 'columns' }), '/track/b/x/t/9%2F1?layout=columns'],
    ];
    for (const [route, want] of cases) {
      assert.equal(formatRoute(route, BASE), want);
      if (route) {
        const [path, query = ''] = want.split('?');
        assert.ok(sameRoute(parseRoute(path, query ? '?' + query : '', BASE), route), want);
      }
    }
    assert.equal(formatRoute(HOME, ''), '/');
    assert.equal(sameRoute(boardRoute('x'), boardRoute('x', { tab: 'nope' })), true);
    assert.equal(sameRoute(boardRoute('x'), boardRoute('x', { layout: 'list' })), false);
  });
});

describe('router', () => {
  it('keeps the desktop history in memory', () => {
    const router = createRouter({});
    const seen = [];
    router.subscribe((r) => seen.push(formatRoute(r)));
    assert.deepEqual(router.current(), HOME);
    router.back(boardRoute('f'));
    assert.deepEqual(router.current(), boardRoute('f'), 'Back with one entry replaces with the fallback');
    router.push(boardRoute('a'));
    router.push(boardRoute('a'));
    router.replace(boardRoute('a'));
    router.back();
    assert.deepEqual(router.current(), boardRoute('f'));
    assert.deepEqual(seen, ['/b/f/work', '/b/a/work', '/b/a/work', '/b/f/work']);
  });

  it('drops the forward entries on push', () => {
    const router = createRouter({});
    router.push(boardRoute('a'));
    router.push(boardRoute('b'));
    router.back();
    router.push(boardRoute('c'));
    router.back();
    router.back();
    assert.deepEqual(router.current(), HOME);
    router.back();
    assert.deepEqual(router.current(), HOME);
  });

  it("follows the browser's history on the web", async () => {
    const win = createFakeWindow({ path: '/track/b/a/work', search: '?layout=list' });
    const router = createRouter({
      base: BASE,
      history: win.history,
      location: win.location,
      listen: (h) => win.addEventListener('popstate', h),
    });
    const seen = [];
    router.subscribe((r) => seen.push(formatRoute(r, BASE)));
    assert.deepEqual(router.current(), boardRoute('a', { layout: 'list' }));
    router.push(boardRoute('b', { taskId: '7' }));
    assert.equal(win.location.pathname, '/track/b/b/t/7');
    assert.deepEqual(win.history.state, { i: 1 });
    router.replace(boardRoute('b', { tab: 'team' }));
    assert.equal(win.history.entries.length, 2);
    assert.equal(win.location.pathname, '/track/b/b/team');
    router.back();
    assert.deepEqual(router.current(), boardRoute('b', { tab: 'team' }), 'the router waits for the browser');
    await settle();
    assert.deepEqual(router.current(), boardRoute('a', { layout: 'list' }));
    win.history.forward();
    await settle();
    assert.deepEqual(router.current(), boardRoute('b', { tab: 'team' }));
    // An address the list does not hold next to the current entry starts a new branch.
    win.location.pathname = '/track/settings';
    win.location.search = '';
    win.dispatchEvent({ type: 'popstate' });
    assert.deepEqual(router.current(), { level: 'settings' });
    router.back();
    await settle();
    assert.deepEqual(seen, [
      '/track/b/b/t/7',
      '/track/b/b/team',
      '/track/b/a/work?layout=list',
      '/track/b/b/team',
      '/track/settings',
      '/track/b/a/work?layout=list',
    ]);
  });
});
