// The edit state of a task: what the form shows (saved values with the draft over them),
// what a save would send, and the save itself with its conflict handling.
import { changedFields } from '../core/changes.js';
import { dateTimeInputValue, formatDueDate } from '../core/dates.js';
import { percentIsSet, priorityName } from '../core/numbers.js';
import { statusLabel } from '../core/statuses.js';

export const EMPTY_TITLE_MESSAGE = 'Give the task a title';

const textOr = (value) => (value === undefined || value === null ? '' : value);

export function savedValues(item) {
  return {
    titleMarkdown: textOr(item.titleMarkdown),
    descriptionMarkdown: textOr(item.descriptionMarkdown),
    status: item.status,
    statusReason: textOr(item.statusReason),
    percentComplete: textOr(item.percentComplete),
    priority: item.priority === undefined || item.priority === null ? 2 : item.priority,
    dueAt: dateTimeInputValue(item.dueAt),
    flagged: Boolean(item.flagged),
  };
}

export function formValues(item, drafts) {
  const draft = drafts?.get(item.itemId);
  return { ...savedValues(item), ...(draft?.fields ?? {}) };
}

export const pendingChanges = (item, drafts) => changedFields(item, formValues(item, drafts));

export const isDirty = (item, drafts) => Object.keys(pendingChanges(item, drafts)).length > 0;

// One sentence per stale group saying what it holds now; groups with nothing to say are left out.
export function nowSaying(item, groups) {
  const sentences = [];
  for (const group of groups ?? []) {
    let sentence = '';
    if (group === 'state') {
      const parts = [statusLabel(item.status)];
      if (percentIsSet(item.percentComplete)) parts.push(`${Number(item.percentComplete)}%`);
      if (item.statusReason) parts.push(item.statusReason);
      sentence = parts.join(', ');
    } else if (group === 'title') sentence = `title "${textOr(item.titleMarkdown)}"`;
    else if (group === 'description') sentence = 'the notes were edited';
    else if (group === 'flag') sentence = item.flagged ? 'flagged' : 'not flagged';
    else if (group === 'priority') sentence = `${priorityName(item.priority) || String(item.priority)} priority`;
    else if (group === 'dueDate') sentence = item.dueAt ? `due ${formatDueDate(item.dueAt)}` : 'no due date';
    if (sentence) sentences.push(sentence);
  }
  return sentences;
}

// Yields { state: "invalid", message } | { state: "none" } | { state: "conflict", fields, now }
// | { state: "saved", item, linkedSaved }. Other failures reach the caller; the draft stays.
export async function saveDraft(item, drafts, actions, readItem) {
  const values = formValues(item, drafts);
  if (String(values.titleMarkdown ?? '').trim() === '') return { state: 'invalid', message: EMPTY_TITLE_MESSAGE };
  const changes = changedFields(item, values);
  if (Object.keys(changes).length === 0) return { state: 'none' };
  const draft = drafts.get(item.itemId);
  const versions = draft ? draft.versions : item.fieldVersions;
  const outcome = await actions.patchItem(item, changes, versions);
  if (outcome.conflict) {
    const current = readItem(item.itemId);
    if (current) drafts.rebase(current);
    return {
      state: 'conflict',
      fields: outcome.conflict.fields,
      now: current ? nowSaying(current, outcome.conflict.groups) : [],
    };
  }
  const sent = Object.fromEntries(Object.keys(changes).map((field) => [field, values[field]]));
  drafts.settle(item.itemId, sent, outcome.item?.fieldVersions);
  return { state: 'saved', item: outcome.item, linkedSaved: outcome.linkedSaved };
}
