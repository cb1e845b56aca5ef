import { test } from 'node:test';
import assert from 'node:assert/strict';
import { renderSettings } from './settings.js';

const SETTINGS = { theme: 'dark', startView: 'last', workLayout: 'list', autoRefresh: true, refreshSeconds: 10 };
const base = (over = {}) => ({
  settings: SETTINGS,
  server: { status: 'ready', autoArchiveBoards: true, error: '' },
  caps: { older: false },
  boards: [
    { boardId: 'b1', title: 'One & two' },
    { boardId: 'b2', title: 'Old', archivedAt: '2026-01-01T00:00:00Z' },
  ],
  exportBoardId: 'b2',
  account: { name: 'Ann', email: 'ann@example.test', signedIn: true, accountUrl: '/account/' },
  platform: { isDesktop: false },
  ...over,
});
const checked = (html, group) =>
  (html.match(new RegExp(`aria-checked="true"[^>]*data-key="${group}" data-value="(\\w+)"`)) || [])[1];

test('preferences are shown as chosen', () => {
  const html = renderSettings(base());
  assert.equal(checked(html, 'theme'), 'dark');
  assert.equal(checked(html, 'workLayout'), 'list');
  assert.match(
    html,
    /<select id="set-start" class="select" data-setting="startView"><option value="home">Home<\/option><option value="last" selected>/,
  );
  assert.match(
    html,
    /<select id="set-interval" class="select" data-setting="refreshSeconds">[^]*<option value="10" selected>10 seconds/,
  );
  assert.match(html, /id="set-autorefresh" role="switch" class="switch" aria-checked="true"/);
  assert.ok(html.includes('role="radiogroup" aria-label="Theme"'));
  assert.ok(html.includes('Preferences and account.'));
});

test('auto-refresh off disables the interval but keeps its value; an older server says why', () => {
  const html = renderSettings(base({ settings: { ...SETTINGS, autoRefresh: false }, caps: { older: true } }));
  assert.match(html, /data-setting="refreshSeconds" disabled>[^]*<option value="10" selected>/);
  assert.ok(html.includes('This server cannot report what changed, so boards refresh every 30 seconds at most.'));
});

test('export: archived boards listed and marked, busy state, messages', () => {
  const html = renderSettings(base());
  assert.ok(
    html.includes('<option value="b1">One &amp; two</option><option value="b2" selected>Old (archived)</option>'),
  );
  assert.match(html, /data-action="export-csv">Export CSV</);
  const busy = renderSettings(base({ exporting: true }));
  assert.match(busy, /data-action="export-csv" disabled>Preparing</);
  assert.ok(
    renderSettings(base({ exportMessage: 'Saved.', exportError: false })).includes(
      '<p class="hint" role="status">Saved.</p>',
    ),
  );
  assert.ok(
    renderSettings(base({ exportMessage: 'No <way>', exportError: true })).includes('role="alert">No &lt;way&gt;</p>'),
  );
  const none = renderSettings(base({ boards: [] }));
  assert.ok(none.includes('There are no boards to export.'));
  assert.match(none, /data-action="export-csv" disabled>/);
});

test('archiving card by server state', () => {
  const cases = [
    [{ status: 'unavailable' }, ['Automatic archiving is not available on this server yet.'], ['set-autoarchive']],
    [
      { status: 'loading' },
      [
        'id="set-autoarchive" role="switch" class="switch" aria-checked="false" aria-labelledby="set-autoarchive-label" data-action="toggle-auto-archive" disabled',
      ],
      [],
    ],
    [{ status: 'idle' }, ['data-action="toggle-auto-archive" disabled'], []],
    [
      { status: 'ready', autoArchiveBoards: true },
      [
        'aria-checked="true"',
        'Current is never archived automatically.',
        'Applies when every active moderator has this setting on.',
      ],
      ['role="alert"'],
    ],
    [
      { status: 'error' },
      ['role="alert">The setting could not be read.', 'data-action="retry-auto-archive">Try again</button>'],
      [],
    ],
    [
      { status: 'ready', autoArchiveBoards: false, error: 'Refused.' },
      ['role="alert">Refused.'],
      ['retry-auto-archive'],
    ],
  ];
  for (const [server, want, absent] of cases) {
    const html = renderSettings(base({ server, exportMessage: '' }));
    const card = html.match(/aria-labelledby="set-archiving-h"[^]*?<\/section>/)[0];
    for (const w of want) assert.ok(card.includes(w), `${server.status}: ${w}`);
    for (const a of absent) assert.ok(!card.includes(a), `${server.status}: no ${a}`);
  }
});

test('account cards on the desktop and in a browser', () => {
  const cases = [
    [
      { isDesktop: true },
      { name: 'Ann' },
      ['Desktop account', '<b>Ann</b>', 'Stored on this device', 'Desktop sign-in', 'data-action="sign-out"'],
    ],
    [{ isDesktop: true }, {}, ['Not signed in', '<span class="hint">None</span>', 'Desktop sign-in'], ['sign-out']],
    [{ isDesktop: true }, { signedIn: true }, ['<b>Signed in</b>']],
    [{ isDesktop: false }, { signedIn: true }, ['<b>ElvoOffice account</b>', 'Sign out'], ['Manage account', 'Email']],
    [
      { isDesktop: false },
      { signedIn: true, name: 'Bo', email: 'b@x.test', accountUrl: '/acc/' },
      ['Email', 'b@x.test', 'href="/acc/">Manage account'],
    ],
    [
      { isDesktop: false },
      { signedIn: false },
      ['Not signed in', 'btn btn-primary" data-action="sign-in">Sign in'],
      ['sign-out'],
    ],
  ];
  for (const [platform, account, want, absent = []] of cases) {
    const html = renderSettings(base({ platform, account }));
    const card = html.match(/aria-labelledby="set-account-h"[^]*?<\/section>/)[0];
    for (const w of want) assert.ok(card.includes(w), `${JSON.stringify(account)}: ${w}`);
    for (const a of absent) assert.ok(!card.includes(a), `${JSON.stringify(account)}: no ${a}`);
  }
  assert.ok(renderSettings(base({ platform: { isDesktop: true } })).includes('Preferences and desktop account.'));
  assert.ok(renderSettings(base()).includes('<div id="about-body" class="about-body"></div>'));
});

test('the notices switch follows the preference and the browser’s permission', () => {
  const sw = (html) => html.match(/<button type="button" id="set-notify"[^>]*>/)?.[0] ?? '';
  const cases = [
    [
      { notifyAttention: true },
      'granted',
      'true',
      false,
      'One notification per board when a task becomes blocked, failed or overdue.',
    ],
    [{ notifyAttention: false }, 'default', 'false', false, 'Nothing for your own changes.'],
    [{ notifyAttention: true }, 'denied', 'false', true, 'Your browser blocks notifications from Track.'],
    [{ notifyAttention: true }, 'unsupported', 'false', true, 'This browser cannot show notifications.'],
  ];
  for (const [prefs, notify, on, disabled, hint] of cases) {
    const html = renderSettings(base({ settings: { ...SETTINGS, ...prefs }, notify }));
    assert.match(sw(html), new RegExp(`aria-checked="${on}"`), notify);
    assert.equal(sw(html).includes(' disabled'), disabled, notify);
    assert.ok(html.includes(hint), notify);
    assert.ok(html.includes('data-action="toggle-notify"') && html.includes('Notify me when a task needs attention'));
  }
});
