import { test } from 'node:test';
import assert from 'node:assert/strict';
import { teamModel, filterTeam, latestEventBy, emptyCounts } from './team.js';

const by = (account, override = '', accountId) => ({ account, override, accountId });
const task = (status, creator, extra = {}) => ({ kind: 'task', status, creator, ...extra });
const counts = (active, blocked, failed, done) => ({ active, blocked, failed, done });

test('team model: counts by creator, display names under their account', () => {
  const people = [
    {
      accountId: 1,
      account: 'Ann',
      role: 'moderator',
      lastActivityAt: null,
      overrides: [{ name: 'Scout', lastActivityAt: '2026-03-09T10:00:00Z' }],
    },
    { accountId: 3, account: 'Cy', member: false, lastActivityAt: null },
    { accountId: 2, account: 'Bo', lastActivityAt: '2026-03-08T10:00:00Z', overrides: [] },
  ];
  const items = [
    task('todo', by('Ann', '', 1)),
    task('failed', by('Ann', 'Scout', 1)),
    task('blocked', by('ann', 'scout', 1)),
    task('done', by('Ann', 'Rover', 1)),
    task('cancelled', by('Bo', '', 2)),
    task('done', by('Bo', '', '2')),
    { kind: 'note', status: 'todo', creator: by('Bo', '', 2) },
    task('todo', by('Dee', '', 4)),
    task('inprogress', null, { createdBy: 'eve' }),
    task('paused', null, { createdBy: 'Eve' }),
    task('todo', null),
    task('done', by('Cy', '', 3)),
  ];
  const team = teamModel(people, items);
  assert.deepEqual(
    team.accounts.map((r) => [r.key, r.account, r.role, r.member, r.counts]),
    [
      ['a:1', 'Ann', 'moderator', true, counts(3, 1, 1, 1)],
      ['a:2', 'Bo', 'member', true, counts(0, 0, 0, 1)],
      ['a:3', 'Cy', 'member', false, counts(0, 0, 0, 1)],
      ['a:4', 'Dee', 'member', false, counts(1, 0, 0, 0)],
      ['a:eve', 'eve', 'member', false, counts(2, 0, 0, 0)],
    ],
  );
  const ann = team.accounts[0];
  assert.deepEqual(
    ann.overrides.map((o) => [o.key, o.name, o.lastActivityAt, o.counts]),
    [
      ['o:1:scout', 'Scout', '2026-03-09T10:00:00Z', counts(2, 1, 1, 0)],
      ['o:1:rover', 'Rover', null, counts(0, 0, 0, 1)],
    ],
  );
  assert.equal(ann.lastActivityAt, '2026-03-09T10:00:00Z', 'a display name active yesterday');
  assert.equal(team.accounts[1].lastActivityAt, '2026-03-08T10:00:00Z');
  assert.equal(team.accountCount, 5);
  assert.equal(team.overrideCount, 2);
  const sum = team.accounts.reduce((n, r) => n + r.counts.active + r.counts.done, 0);
  assert.equal(sum, 9, 'every task with a creator is counted once, notes and Cancelled never');
});

test('team model: names match without case when ids are missing, and times pick the newest', () => {
  const people = [
    {
      account: 'Ann',
      lastActivityAt: '2026-03-09T10:00:00Z',
      overrides: [
        { name: 'Old', lastActivityAt: '2026-03-01T10:00:00Z' },
        { name: 'Same', lastActivityAt: '2026-03-09T10:00:00.000Z' },
      ],
    },
  ];
  const team = teamModel(people, [task('todo', by('ANN', 'New')), task('todo', by('ann'))]);
  assert.equal(team.accounts.length, 1);
  const [ann] = team.accounts;
  assert.equal(ann.key, 'a:Ann');
  assert.equal(ann.accountId, null);
  assert.equal(ann.counts.active, 2);
  assert.deepEqual(
    ann.overrides.map((o) => o.key),
    ['o:Ann:old', 'o:Ann:same', 'o:Ann:new'],
  );
  assert.equal(ann.lastActivityAt, '2026-03-09T10:00:00Z', 'equal times keep the account own');
  assert.deepEqual(teamModel(null, null), { accounts: [], accountCount: 0, overrideCount: 0 });
  assert.deepEqual(teamModel([{}], [{}]).accounts[0].counts, emptyCounts());
});

test('filterTeam narrows display names unless the account matches', () => {
  const rows = [
    { account: 'Ann', overrides: [{ name: 'Scout' }, { name: 'Rover' }] },
    { account: 'Bo', overrides: [{ name: 'Scooter' }] },
    { account: 'Cy', overrides: [] },
  ];
  const view = (list) => list.map((r) => [r.account, r.overrides.map((o) => o.name)]);
  const cases = [
    [
      'sco',
      [
        ['Ann', ['Scout']],
        ['Bo', ['Scooter']],
      ],
    ],
    ['  ANN ', [['Ann', ['Scout', 'Rover']]]],
    [
      '',
      [
        ['Ann', ['Scout', 'Rover']],
        ['Bo', ['Scooter']],
        ['Cy', []],
      ],
    ],
    ['zzz', []],
    [
      null,
      [
        ['Ann', ['Scout', 'Rover']],
        ['Bo', ['Scooter']],
        ['Cy', []],
      ],
    ],
  ];
  for (const [query, want] of cases) assert.deepEqual(view(filterTeam(rows, query)), want, query);
  assert.equal(rows[0].overrides.length, 2, 'rows are not changed');
});

test('latestEventBy: newest event by an account, or by one of its display names', () => {
  const ev = (id, at, actor) => ({ id, at, actor });
  const events = [
    ev(1, '2026-03-05T10:00:00Z', by('Ann')),
    ev(2, '2026-03-07T10:00:00Z', by('ann', 'Scout')),
    ev(3, '2026-03-06T10:00:00Z', by('Ann', 'scout')),
    ev(4, '2026-03-09T10:00:00Z', by('Bo')),
    ev(5, '2026-03-09T10:00:00Z', null),
    ev(6, '2026-03-07T10:00:00Z', by('Ann', 'Scout')),
  ];
  const cases = [
    [{ account: 'Ann', override: null }, 2],
    [{ account: 'ANN', override: 'SCOUT' }, 2],
    [{ account: 'Ann', override: 'Rover' }, null],
    [{ account: 'Bo' }, 4],
    [{ account: 'Zed' }, null],
    [null, null],
  ];
  for (const [who, want] of cases) {
    assert.equal(latestEventBy(events, who)?.id ?? null, want, JSON.stringify(who));
  }
  assert.equal(latestEventBy([ev(9, 'n/a', by('Ann'))], { account: 'Ann' }).id, 9);
  assert.equal(latestEventBy(undefined, { account: 'Ann' }), null);
});
