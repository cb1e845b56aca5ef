import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inZone } from '../../tests/fakes/zone.js';
import { changedFields } from './changes.js';
import { dateTimeInputValue } from './dates.js';

test('changed fields: only what differs, in the API order', () => {
  const saved = {
    titleMarkdown: 'Ship',
    descriptionMarkdown: 'notes',
    status: 'todo',
    statusReason: '',
    percentComplete: null,
    priority: 2,
    dueAt: '2026-10-28T16:00:00Z',
    flagged: false,
  };
  const form = (over) => ({
    titleMarkdown: 'Ship',
    descriptionMarkdown: 'notes',
    status: 'todo',
    statusReason: '',
    percentComplete: '',
    priority: 2,
    dueAt: '2026-10-28T16:00',
    flagged: false,
    ...over,
  });
  inZone('Europe/London', () => {
    const cases = [
      [form({}), {}],
      [form({ titleMarkdown: '  Ship  ' }), {}],
      [form({ titleMarkdown: ' Ship it ' }), { titleMarkdown: 'Ship it' }],
      [form({ descriptionMarkdown: 'notes ' }), { descriptionMarkdown: 'notes ' }],
      [form({ status: 'blocked', statusReason: ' waiting' }), { status: 'blocked', statusReason: ' waiting' }],
      [form({ percentComplete: 40 }), { percentComplete: 40 }],
      [form({ percentComplete: '40' }), { percentComplete: 40 }],
      [form({ percentComplete: '  ' }), {}],
      [form({ priority: '4' }), { priority: 4 }],
      [form({ priority: 'high' }), {}],
      [form({ dueAt: '' }), { dueAt: null }],
      [form({ dueAt: null }), { dueAt: null }],
      [form({ dueAt: '2026-10-28T17:00' }), { dueAt: '2026-10-28T17:00:00.000Z' }],
      [form({ dueAt: '2026-10-28T16:00:00.000Z' }), {}],
      [form({ dueAt: '2026-02-31T10:00' }), {}],
      [form({ flagged: true }), { flagged: true }],
    ];
    for (const [values, want] of cases) {
      assert.deepEqual(changedFields(saved, values), want, JSON.stringify(values));
    }
    const all = changedFields(
      saved,
      form({ flagged: true, titleMarkdown: 'New', dueAt: '', status: 'done', priority: 0 }),
    );
    assert.deepEqual(Object.keys(all), ['titleMarkdown', 'status', 'priority', 'dueAt', 'flagged']);
  });

  // A form in another zone writes its wall-clock time as the matching UTC instant.
  inZone('Asia/Kolkata', () => {
    const changes = changedFields(saved, form({ dueAt: '2026-10-28T17:00' }));
    assert.deepEqual(changes, { dueAt: '2026-10-28T11:30:00.000Z' });
    assert.deepEqual(changedFields(saved, form({ dueAt: '2026-10-28T21:30' })), {});
  });
});

test('changed fields: absent saved values read as the form shows them', () => {
  const bare = { kind: 'task' };
  const form = {
    titleMarkdown: '',
    descriptionMarkdown: '',
    statusReason: '',
    percentComplete: '',
    priority: 2,
    dueAt: '',
    flagged: false,
  };
  assert.deepEqual(changedFields(bare, form), {});
  inZone('Europe/London', () => {
    assert.deepEqual(changedFields(bare, { ...form, dueAt: '2026-01-05T09:00' }), {
      dueAt: '2026-01-05T09:00:00.000Z',
    });
  });
  assert.deepEqual(changedFields({ percentComplete: 30 }, { percentComplete: '' }), {
    percentComplete: null,
  });
  assert.deepEqual(changedFields(null, null), {});
});

test('changed fields: a saved due date in the repeated hour or with seconds is no edit', () => {
  for (const [zone, dueAt] of [
    ['Europe/London', '2026-10-25T00:30:00Z'],
    ['Europe/London', '2026-10-25T01:30:00Z'],
    ['America/New_York', '2026-11-01T06:30:00Z'],
    ['Asia/Kolkata', '2026-10-28T16:00:42.5Z'],
  ]) {
    inZone(zone, () => {
      const item = { dueAt };
      assert.deepEqual(changedFields(item, { dueAt: dateTimeInputValue(dueAt) }), {}, dueAt);
    });
  }
});
