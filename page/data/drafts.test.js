import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { inZone } from '../../tests/fakes/zone.js';
import { createFakeStorage } from '../../tests/fakes/storage.js';
import { wrapStorage } from '../platform/window-events.js';
import { createDrafts } from './drafts.js';
import { formValues, isDirty, nowSaying, pendingChanges, saveDraft, savedValues } from './editor.js';

const task = (extra = {}) => ({
  itemId: '9',
  boardId: 'b1',
  titleMarkdown: 'Write',
  status: 'todo',
  priority: 2,
  flagged: false,
  fieldVersions: { title: 1, state: 1, flag: 1 },
  ...extra,
});

function drafts(storage = createFakeStorage()) {
  return { storage, drafts: createDrafts({ storage: wrapStorage(() => storage) }) };
}

describe('drafts', () => {
  it("starts with the item's versions once, and survives a reload of the page", () => {
    const { storage, drafts: d } = drafts();
    d.keep(task(), 'titleMarkdown', 'Write more');
    d.keep(task({ fieldVersions: { title: 5 } }), 'flagged', true);
    assert.deepEqual(d.get('9'), {
      versions: { title: 1, state: 1, flag: 1 },
      fields: { titleMarkdown: 'Write more', flagged: true },
    });
    const reloaded = createDrafts({ storage: wrapStorage(() => storage) });
    assert.deepEqual(reloaded.get('9'), d.get('9'));
    storage.setItem('elvotrack.draft.7', '{broken');
    assert.equal(reloaded.get('7'), undefined);
    assert.equal(storage.getItem('elvotrack.draft.7'), '{broken', 'unreadable text is left alone');
    reloaded.clear('9');
    assert.equal(storage.getItem('elvotrack.draft.9'), null);
  });

  it("any moved group of the draft's versions makes it stale", () => {
    const { drafts: d } = drafts();
    assert.equal(d.state(task()), 'none');
    d.keep(task(), 'titleMarkdown', 'x');
    const cases = [
      [{ title: 1, state: 1, flag: 1 }, 'draft'],
      [{ title: '1', state: 1, flag: 1 }, 'draft'],
      [{ title: 1, state: 1, flag: 2 }, 'stale'],
      [{ title: 1, state: 1 }, 'stale'],
    ];
    for (const [fieldVersions, want] of cases) assert.equal(d.state(task({ fieldVersions })), want);
    d.rebase(task({ fieldVersions: { title: 1, state: 1, flag: 2 } }));
    assert.equal(d.state(task({ fieldVersions: { title: 1, state: 1, flag: 2 } })), 'draft');
  });

  it("settles only the fields whose value was sent, and moves only the sent groups' versions", () => {
    const { drafts: d } = drafts();
    d.keep(task(), 'titleMarkdown', 'Typed on');
    d.keep(task(), 'status', 'done');
    d.keep(task(), 'flagged', true);
    d.settle('9', { titleMarkdown: 'Typed', status: 'done' }, { title: 2, state: 2, flag: 7 });
    assert.deepEqual(d.get('9'), {
      versions: { title: 2, state: 2, flag: 1 },
      fields: { titleMarkdown: 'Typed on', flagged: true },
    });
    d.settle('9', ['titleMarkdown', 'flagged'], { title: 3, flag: 3 });
    assert.equal(d.get('9'), undefined);
    d.settle('9', ['x'], {});
  });

  it('blocked storage keeps drafts in memory', () => {
    const { storage, drafts: d } = drafts(createFakeStorage({}, { blocked: true }));
    d.keep(task(), 'flagged', true);
    assert.deepEqual(d.get('9').fields, { flagged: true });
    assert.equal(storage.map.size, 0);
    const noStorage = createDrafts();
    noStorage.keep(task(), 'flagged', true);
    assert.equal(noStorage.state(task()), 'draft');
  });
});

describe('edit state', () => {
  it('the form shows saved values with the draft over them', () => {
    inZone('Europe/London', () => {
      const { drafts: d } = drafts();
      const item = task({ dueAt: '2026-10-28T17:00:00Z', percentComplete: null, priority: undefined });
      assert.deepEqual(savedValues(item), {
        titleMarkdown: 'Write',
        descriptionMarkdown: '',
        status: 'todo',
        statusReason: '',
        percentComplete: '',
        priority: 2,
        dueAt: '2026-10-28T17:00',
        flagged: false,
      });
      d.keep(item, 'titleMarkdown', '  Write  ');
      assert.equal(isDirty(item, d), false, 'blanks around the title are no change');
      d.keep(item, 'percentComplete', 40);
      assert.equal(formValues(item, d).titleMarkdown, '  Write  ');
      assert.deepEqual(pendingChanges(item, d), { percentComplete: 40 });
    });
  });

  it('says what stale groups hold now', () => {
    inZone('Europe/London', () => {
      const item = task({
        status: 'inprogress',
        percentComplete: 40,
        statusReason: 'Waiting on review',
        flagged: true,
        priority: 9,
        dueAt: '2026-10-28T17:00:00Z',
        titleMarkdown: 'New name',
      });
      assert.deepEqual(
        nowSaying(item, ['state', 'icon', 'title', 'description', 'flag', 'priority', 'dueDate', 'lifecycle']),
        [
          'In progress, 40%, Waiting on review',
          'title "New name"',
          'the notes were edited',
          'flagged',
          '9 priority',
          'due 28 Oct 2026, 17:00',
        ],
      );
      assert.deepEqual(nowSaying(task({ priority: 0 }), ['state', 'flag', 'priority', 'dueDate']), [
        'To do',
        'not flagged',
        'Lowest priority',
        'no due date',
      ]);
      assert.deepEqual(nowSaying(item, ['icon']), []);
    });
  });
});

describe('saveDraft', () => {
  function actions(outcome) {
    const calls = [];
    return {
      calls,
      patchItem: async (item, changes, versions) => {
        calls.push({ changes, versions });
        if (outcome instanceof Error) throw outcome;
        return typeof outcome === 'function' ? outcome(item, changes) : outcome;
      },
    };
  }

  it('never sends an empty title, and sends nothing when nothing changed', async () => {
    const { drafts: d } = drafts();
    const a = actions({});
    assert.deepEqual(await saveDraft(task(), d, a, () => null), { state: 'none' });
    d.keep(task(), 'titleMarkdown', '   ');
    assert.deepEqual(await saveDraft(task(), d, a, () => null), { state: 'invalid', message: 'Give the task a title' });
    assert.equal(a.calls.length, 0);
  });

  it("saves with the draft's versions and settles what was sent", async () => {
    const { drafts: d } = drafts();
    d.keep(task(), 'titleMarkdown', 'Write it ');
    const saved = task({ titleMarkdown: 'Write it', fieldVersions: { title: 2, state: 1, flag: 1 } });
    const a = actions({ item: saved, linkedSaved: false });
    const current = task({ fieldVersions: { title: 1, state: 1, flag: 1 } });
    const result = await saveDraft(current, d, a, () => saved);
    assert.deepEqual(a.calls, [{ changes: { titleMarkdown: 'Write it' }, versions: { title: 1, state: 1, flag: 1 } }]);
    assert.deepEqual(result, { state: 'saved', item: saved, linkedSaved: false });
    assert.equal(d.get('9'), undefined);
  });

  it('a field typed into while the save was out stays as a draft', async () => {
    const { drafts: d } = drafts();
    d.keep(task(), 'titleMarkdown', 'First');
    d.keep(task(), 'flagged', true);
    const a = actions(() => {
      d.keep(task(), 'titleMarkdown', 'First and more');
      return { item: task({ titleMarkdown: 'First', flagged: true, fieldVersions: { title: 2, state: 1, flag: 2 } }) };
    });
    await saveDraft(task(), d, a, () => null);
    assert.deepEqual(d.get('9'), {
      versions: { title: 2, state: 1, flag: 2 },
      fields: { titleMarkdown: 'First and more' },
    });
  });

  it('a conflict keeps the draft, rebased on the item as read again', async () => {
    const { drafts: d } = drafts();
    d.keep(task(), 'status', 'done');
    const now = task({ status: 'blocked', statusReason: 'Waiting', fieldVersions: { title: 1, state: 3, flag: 1 } });
    const a = actions({ conflict: { fields: ['Status'], groups: ['state'] } });
    const result = await saveDraft(task(), d, a, () => now);
    assert.deepEqual(result, { state: 'conflict', fields: ['Status'], now: ['Blocked, Waiting'] });
    assert.deepEqual(d.get('9'), { versions: { title: 1, state: 3, flag: 1 }, fields: { status: 'done' } });
    assert.equal(d.state(now), 'draft');
    const gone = await saveDraft(task(), d, a, () => undefined);
    assert.deepEqual(gone.now, []);
  });

  it('a failed save leaves the draft exactly as it was', async () => {
    const { drafts: d } = drafts();
    d.keep(task(), 'flagged', true);
    const before = JSON.stringify(d.get('9'));
    await assert.rejects(
      saveDraft(task(), d, actions(new Error('Could not confirm')), () => null),
      /Could not confirm/,
    );
    assert.equal(JSON.stringify(d.get('9')), before);
  });
});
