import { test } from 'node:test';
import assert from 'node:assert/strict';
import { toActor, creatorOf, identityLabel, identityLines, avatarInitial, eventText, eventActor } from './actors.js';

const ann = { account: 'Ann', override: '' };
const scout = { account: 'Ann', override: 'Scout' };

test('toActor normalises accounts, overrides and old-style names', () => {
  const cases = [
    [[{ account: '  Ann ', override: '' }], ann],
    [[{ account: 'Ann', override: ' Scout ', accountId: 4 }], scout],
    [[{ account: '', override: 'Scout' }], { account: 'Scout', override: '' }],
    [[{ account: '  ', override: ' ' }], null],
    [[{ account: '  ', override: ' ' }, 'Bo'], null],
    [[{}], null],
    [[null, ' Bo '], { account: 'Bo', override: '' }],
    [[undefined, ''], null],
    [['Ann'], null],
    [[42, 'Bo'], { account: 'Bo', override: '' }],
    [[{ account: 7 }], { account: '7', override: '' }],
    [[{ account: { x: 1 }, override: ['Scout'] }], null],
  ];
  for (const [args, want] of cases) assert.deepEqual(toActor(...args), want, JSON.stringify(args));
  assert.deepEqual(toActor(toActor(scout)), scout, 'normalising twice changes nothing');
});

test('creatorOf prefers the creator object over the old name', () => {
  assert.deepEqual(creatorOf({ createdBy: 'Bo' }), { account: 'Bo', override: '' });
  assert.deepEqual(creatorOf({ creator: null, createdBy: 'Bo' }), { account: 'Bo', override: '' });
  assert.deepEqual(creatorOf({ creator: scout, createdBy: 'Bo' }), scout);
  assert.equal(creatorOf({}), null);
  assert.equal(creatorOf(null), null);
});

test('identity texts: one line, two lines and the avatar letter', () => {
  const cases = [
    // actor, label, lines, initial
    [scout, '@Scout (Ann)', { primary: 'Scout', secondary: 'Ann' }, 'S'],
    [{ account: ' ann ' }, 'ann', { primary: 'ann', secondary: '' }, 'A'],
    [{ account: 'Ann', override: 'scout' }, '@scout (Ann)', { primary: 'scout', secondary: 'Ann' }, 'S'],
    [{ account: 'éva' }, 'éva', { primary: 'éva', secondary: '' }, 'É'],
    [{ account: '😀bot' }, '😀bot', { primary: '😀bot', secondary: '' }, '😀'],
    [null, 'Actor not recorded', { primary: 'Actor not recorded', secondary: '' }, '?'],
    [{ account: '' }, 'Actor not recorded', { primary: 'Actor not recorded', secondary: '' }, '?'],
  ];
  for (const [actor, label, lines, initial] of cases) {
    assert.equal(identityLabel(actor), label);
    assert.deepEqual(identityLines(actor), lines);
    assert.equal(avatarInitial(actor), initial);
  }
});

test('event texts', () => {
  const cases = [
    [{ action: 'status', detail: { to: 'failed' } }, 'Updated status to Failed'],
    [{ action: 'status', detail: { to: 'blocked' } }, 'Updated status to Blocked'],
    [{ action: 'status' }, 'Updated status'],
    [{ action: 'status', detail: {} }, 'Updated status'],
    [{ action: 'created' }, 'Created the task'],
    [{ action: 'mode' }, 'Changed how progress is worked out'],
    [{ action: 'unlinked' }, 'Removed the ElvoList link'],
    [{ action: 'teleported' }, 'Updated the task'],
    [{ action: 'toString' }, 'Updated the task'],
    [{}, 'Updated the task'],
    [null, 'Updated the task'],
  ];
  for (const [event, want] of cases) assert.equal(eventText(event), want, JSON.stringify(event));
});

test('event actor: a person, a named source, or nobody', () => {
  assert.deepEqual(eventActor({ actor: { account: 'Ann', override: 'Scout' }, source: 'system' }), {
    kind: 'person',
    actor: scout,
    name: '@Scout (Ann)',
  });
  const cases = [
    [{ actor: null, source: 'system' }, 'source', 'Track'],
    [{ actor: { account: ' ' }, source: 'elvoList' }, 'source', 'ElvoList'],
    [{ actor: null }, 'none', 'Actor not recorded'],
    [{ source: 'mystery' }, 'none', 'Actor not recorded'],
    [undefined, 'none', 'Actor not recorded'],
  ];
  for (const [event, kind, name] of cases) {
    const shown = eventActor(event);
    assert.equal(shown.kind, kind);
    assert.equal(shown.name, name);
    assert.equal(shown.actor, null);
  }
});
