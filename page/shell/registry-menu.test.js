import { test } from 'node:test';
import assert from 'node:assert/strict';
import './registry-menu.js';
import { COMMANDS } from '../track-commands.js';
import { trackMenuSpec } from '../track-menu.js';

const { build, serves } = globalThis.RegistryMenu;
const labels = (items) => items.map((i) => (i.separator ? '---' : i.label));
const plainAct = { run: () => {}, blocked: () => false, active: () => false };

test('the track menu per context', () => {
  const cases = [
    ['task', {}, ['Open task', '---', 'Copy title']],
    ['board', {}, ['Open board', '---', 'Copy title']],
    ['group', {}, ['Fold this group']],
    ['group', { folded: true }, ['Unfold this group']],
    ['nowhere', {}, []],
  ];
  for (const [context, state, want] of cases) {
    const items = build({ registry: COMMANDS, context, spec: trackMenuSpec(state), act: plainAct });
    assert.deepEqual(labels(items), want, context);
  }
});

test('command items take icon, blocked reason, tick and overrides; run goes through act', () => {
  const ran = [];
  const registry = [
    { id: 'a', label: 'Alpha', icon: 'open', contexts: ['any'] },
    { id: 'b', label: 'Beta', icon: 'copy', contexts: ['x'] },
  ];
  const act = {
    run: (id) => ran.push(id),
    blocked: (id) => (id === 'b' ? 'Not now.' : false),
    active: (id) => id === 'a',
  };
  const spec = [['a', { command: 'b', label: 'Beta!', danger: true, shortcut: 'Mod+B' }]];
  const [a, b] = build({ registry, context: 'x', spec, act });
  assert.deepEqual([a.label, a.icon, a.disabled, a.checked], ['Alpha', 'open', false, true]);
  assert.deepEqual([b.label, b.icon, b.disabled, b.danger, b.shortcut], ['Beta!', 'copy', 'Not now.', true, 'Mod+B']);
  assert.equal('checked' in b, false);
  a.action();
  b.action();
  assert.deepEqual(ran, ['a', 'b']);
});

test('groups, own items, phone-only filtering and empty sections', () => {
  const registry = {
    desk: { id: 'desk', label: 'Desk only', contexts: ['any'], phone: false },
    one: { id: 'one', label: 'One', contexts: ['c'] },
    other: { id: 'other', label: 'Other', contexts: ['elsewhere'] },
  };
  const own = { label: 'Own thing' };
  const spec = [
    ['desk', 'missing'],
    [
      { group: 'More', icon: 'section', commands: ['one', 'desk'] },
      { group: 'Empty', commands: ['other'] },
    ],
    [{ item: own }],
  ];
  const items = build({ registry, context: 'c', spec, act: plainAct });
  assert.deepEqual(labels(items), ['More', '---', 'Own thing']);
  assert.deepEqual(labels(items[0].submenu), ['One']);
  assert.equal(items[2], own);
  const all = build({ registry, context: 'c', spec, act: plainAct, all: true });
  assert.deepEqual(labels(all), ['Desk only', '---', 'More', '---', 'Own thing']);
  assert.deepEqual(labels(all[2].submenu), ['One', 'Desk only']);
});

test('serves matches the context or any', () => {
  assert.equal(serves({ contexts: ['task', 'board'] }, 'board'), true);
  assert.equal(serves({ contexts: ['any'] }, 'group'), true);
  assert.equal(serves({ contexts: ['task'] }, 'group'), false);
  assert.equal(serves({}, 'task'), false);
});
