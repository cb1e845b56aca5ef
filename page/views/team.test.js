import { test } from 'node:test';
import assert from 'node:assert/strict';
import { teamModel } from '../model/team.js';
import { avatarTone, renderTeam, renderTeamState } from './team.js';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const people = [
  {
    accountId: 1,
    account: 'Ann',
    role: 'moderator',
    lastActivityAt: null,
    overrides: [
      { name: 'Scout', lastActivityAt: '2026-03-09T12:00:00Z' },
      { name: 'Ranger', lastActivityAt: null },
    ],
  },
  { accountId: 2, account: 'Bo', role: 'member', lastActivityAt: null, overrides: [] },
];
const task = (id, status, creator) => ({ itemId: id, kind: 'task', status, creator });
const items = [
  task('1', 'blocked', { accountId: 1, account: 'Ann', override: 'Scout' }),
  task('2', 'done', { accountId: 1, account: 'Ann', override: '' }),
  task('3', 'todo', { accountId: 9, account: '<Gone>', override: '' }),
];
const model = teamModel(people, items);
const ctx = (over = {}) => ({
  board: { title: 'Road & map' },
  now: NOW,
  events: [],
  collapsed: new Set(),
  query: '',
  ...over,
});
const rowKeys = (html) => [...html.matchAll(/data-action="select-person" data-key="([^"]+)"/g)].map((m) => m[1]);
const detail = (html) => (html.match(/<section class="card team-detail"[\s\S]*?<\/section>/) || [''])[0];

test('state cards', () => {
  const cases = [
    ['forbidden', 'Team is for the moderators of this board.'],
    ['unavailable', 'Team is not available on this server yet.'],
    ['error', 'The team on A &lt;b&gt; could not be loaded.'],
    ['loading', 'Loading the team'],
    [undefined, 'Loading the team'],
  ];
  for (const [kind, text] of cases) {
    const html = renderTeamState(kind, { title: 'A <b>' });
    assert.match(html, /<h2>Team<\/h2>/);
    assert.ok(html.includes(`<p>${text}</p>`), kind);
  }
});

test('rows: accounts with their display names, former members last, escaped names, footer totals', () => {
  const html = renderTeam(model, ctx());
  assert.deepEqual(rowKeys(html), ['a:1', 'o:1:scout', 'o:1:ranger', 'a:2', 'a:9']);
  assert.ok(html.includes('<b>&lt;Gone&gt;</b><span class="team-tag">Former member</span>'));
  assert.ok(html.includes('Accounts and display overrides on Road &amp; map.'));
  assert.ok(html.includes('@Scout (Ann)'));
  assert.ok(html.includes('<span>3 accounts • 2 display overrides</span>'));
  assert.ok(html.includes('aria-label="Hide display names for Ann"'));
  assert.match(html, /role="table" aria-label="People on this board"/);
  // Ann: 2 tasks (1 blocked, 1 done); a zero in Failed takes the plain colour, Active stays blue.
  const ann = html.match(/data-key="a:1"[\s\S]*?<div role="cell" class="team-last">/)[0];
  const counts = [
    ...ann.matchAll(
      /class="team-count([^"]*)"><small class="team-count-label">(\w+)<\/small><span class="team-count-n">(\d+)/g,
    ),
  ].map((m) => `${m[2]}=${m[3]}${m[1]}`);
  assert.deepEqual(counts, ['Active=1 count-blue', 'Blocked=1 count-orange', 'Failed=0', 'Done=1 count-green']);
  assert.match(html, /data-key="a:2"[\s\S]*?class="team-last">No activity</);
});

test('search narrows rows but not the footer; no match says so without a detail panel', () => {
  const none = renderTeam(model, ctx({ query: 'x"y<z' }));
  assert.ok(none.includes('No one matches "x&quot;y&lt;z".'));
  assert.equal(detail(none), '');
  assert.ok(none.includes('3 accounts • 2 display overrides'));
  const sco = renderTeam(model, ctx({ query: 'sco' }));
  assert.deepEqual(rowKeys(sco), ['a:1', 'o:1:scout']);
  assert.ok(sco.includes('value="sco"'));
});

test('folding hides display-name rows; the detail panel follows the selection or the first row', () => {
  const folded = renderTeam(model, ctx({ collapsed: new Set(['a:1']), query: 'scout' }));
  assert.deepEqual(rowKeys(folded), ['a:1']);
  assert.ok(folded.includes('aria-label="Show display names for Ann"'));
  assert.ok(folded.includes('aria-expanded="false"'));
  assert.match(detail(folded), /<span class="detail-label">Role<\/span><b>Moderator<\/b>/);

  const events = [
    {
      at: '2026-03-09T10:00:00Z',
      action: 'status',
      detail: { to: 'blocked' },
      actor: { account: 'Ann', override: 'Scout' },
      itemTitle: 'Fix <it>',
    },
    { at: '2026-03-08T10:00:00Z', action: 'title', actor: { account: 'Ann', override: '' } },
  ];
  const scout = detail(renderTeam(model, ctx({ selected: 'o:1:scout', events })));
  assert.match(scout, /<span class="detail-label">Display name<\/span><b>Scout<\/b>/);
  assert.ok(scout.includes('<b>Fix &lt;it&gt;</b>'));
  assert.ok(scout.includes('Updated status to Blocked • 1 day ago'));
  const bo = detail(renderTeam(model, ctx({ selected: 'a:2', events })));
  assert.match(bo, /Member<\/b>/);
  assert.ok(bo.includes('No recorded changes yet'));
  // An event without a title names "a task".
  const ranger = detail(
    renderTeam(
      model,
      ctx({
        selected: 'o:1:ranger',
        events: [{ at: '2026-03-10T11:00:00Z', action: 'flag', actor: { account: 'Ann', override: 'Ranger' } }],
      }),
    ),
  );
  assert.ok(ranger.includes('<b>a task</b>'));
  assert.ok(renderTeam(model, ctx({ selected: 'a:2' })).includes('data-key="a:2" aria-current="true"'));
});

test('avatar tones are stable per name and spread over six', () => {
  const cases = [
    ['', 0],
    ['A', 65 % 6],
    ['Ann', (((65 * 31 + 110) * 31 + 110) % 997) % 6],
  ];
  for (const [name, want] of cases) assert.equal(avatarTone(name), want, name);
  const tones = new Set(['Ann', 'Bo', 'Cy', 'Dee', 'Eve', 'Flo', 'Gus', 'Hal', 'Ivy', 'Jo'].map(avatarTone));
  assert.ok(tones.size >= 4);
  assert.ok([...tones].every((t) => t >= 0 && t < 6));
});

test('a moderator who may change the members gets "Add person" and a menu on each member', () => {
  const plain = renderTeam(model, ctx());
  assert.ok(!plain.includes('data-action="add-person"'));
  assert.ok(!plain.includes('person-menu'));
  const html = renderTeam(model, ctx({ manage: true }));
  assert.ok(html.includes('data-action="add-person">'));
  assert.ok(html.includes('Add person</button>'));
  // Current members only: the former member <Gone> has no menu.
  const menus = [...html.matchAll(/data-menu="person:([^"]+)"/g)].map((m) => m[1]);
  assert.deepEqual(menus, ['1', '2']);
  assert.ok(!html.includes('role="menu"'));
});

test('the person menu offers the other role and removal', () => {
  const cases = [
    ['person:1', 'Make member', 'member'],
    ['person:2', 'Make moderator', 'moderator'],
  ];
  for (const [menu, label, role] of cases) {
    const html = renderTeam(model, ctx({ manage: true, menu }));
    const open = html.match(/<div class="menu" role="menu"[\s\S]*?<\/div><\/div>/)[0];
    assert.ok(open.includes(`data-role="${role}">${label}</button>`), menu);
    assert.ok(open.includes('data-action="remove-person"'), menu);
    assert.ok(open.includes('Remove from board…'), menu);
    assert.equal([...html.matchAll(/role="menu"/g)].length, 1, 'only the open menu is drawn');
  }
});
