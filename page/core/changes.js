// An edit of an item: the fields a form changed, and the version groups that guard them.
import { dateTimeInputValue, localInputTime, timeOf } from './dates.js';
import { DEFAULT_PRIORITY, numberOf } from './numbers.js';
import { isRecord, textOf } from './records.js';

// Which item fields each version group guards; a patch names the versions it began from.
export const VERSION_GROUPS = Object.freeze({
  title: Object.freeze(['titleMarkdown']),
  description: Object.freeze(['descriptionMarkdown']),
  state: Object.freeze(['status', 'statusReason', 'percentComplete']),
  flag: Object.freeze(['flagged']),
  priority: Object.freeze(['priority']),
  dueDate: Object.freeze(['dueAt']),
  icon: Object.freeze(['iconId', 'iconName']),
  lifecycle: Object.freeze([]),
});

const savedText = (value) => textOf(value);
const isEmptyValue = (value) => value === null || value === undefined || value === '';

// The form shows Normal for an item without a priority, so that is what an edit compares with.
const savedPriority = (value) => numberOf(value) ?? DEFAULT_PRIORITY;

// The API's `changes` for an edit: only the fields whose form value differs from the saved item.
// A field missing from `values` was not in the form and is left alone.
export function changedFields(item, values) {
  const saved = isRecord(item) ? item : {};
  const form = isRecord(values) ? values : {};
  const has = (name) => form[name] !== undefined;
  const changes = {};

  if (has('titleMarkdown')) {
    const title = textOf(form.titleMarkdown).trim();
    if (title !== savedText(saved.titleMarkdown)) changes.titleMarkdown = title;
  }
  if (has('descriptionMarkdown')) {
    const notes = textOf(form.descriptionMarkdown);
    if (notes !== savedText(saved.descriptionMarkdown)) changes.descriptionMarkdown = notes;
  }
  if (has('status') && form.status !== saved.status) changes.status = form.status;
  if (has('statusReason')) {
    const reason = textOf(form.statusReason);
    if (reason !== savedText(saved.statusReason)) changes.statusReason = reason;
  }
  if (has('percentComplete')) {
    const percent = numberOf(form.percentComplete);
    const before = numberOf(saved.percentComplete);
    if (percent !== before) changes.percentComplete = percent;
  }
  const priority = numberOf(form.priority);
  // An unreadable priority is never sent; the saved one stands.
  if (priority !== null && priority !== savedPriority(saved.priority)) {
    changes.priority = priority;
  }
  if (has('dueAt')) {
    const before = timeOf(saved.dueAt);
    if (isEmptyValue(form.dueAt)) {
      if (before !== null) changes.dueAt = null;
    } else {
      const text = textOf(form.dueAt).trim();
      const due = localInputTime(text);
      // The form shows minutes only, and the hour repeated at a clock change reads twice: a form
      // still showing the saved wall-clock time is no edit. An unreadable date changes nothing.
      const unchanged = before !== null && text === dateTimeInputValue(before);
      if (due !== null && due !== before && !unchanged) changes.dueAt = new Date(due).toISOString();
    }
  }
  if (has('flagged') && Boolean(form.flagged) !== Boolean(saved.flagged)) {
    changes.flagged = Boolean(form.flagged);
  }
  return changes;
}
