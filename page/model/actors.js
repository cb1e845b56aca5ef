// Who made a change, and how the page writes it: one actor shape, its text forms, event texts.
import { isRecord, textOf } from '../core/records.js';
import { statusLabel } from '../core/statuses.js';

export const NOT_RECORDED = 'Actor not recorded';

export const EVENT_TEXTS = Object.freeze({
  created: 'Created the task',
  title: 'Updated title',
  description: 'Updated notes',
  status: 'Updated status',
  reason: 'Updated status reason',
  percent: 'Updated percent complete',
  mode: 'Changed how progress is worked out',
  flag: 'Changed the flag',
  priority: 'Updated priority',
  due: 'Updated due date',
  icon: 'Changed the icon',
  moved: 'Moved the task',
  linked: 'Linked an ElvoList item',
  unlinked: 'Removed the ElvoList link',
  deleted: 'Deleted the task',
  archived: 'Archived the task',
  updated: 'Updated the task',
});

export const STATUS_EVENT_PREFIX = 'Updated status to ';
export const OTHER_EVENT_TEXT = EVENT_TEXTS.updated;

// Named sources for events that no account made.
export const EVENT_SOURCES = Object.freeze({ elvoList: 'ElvoList', system: 'Track' });

// A normalised actor {account, override}, or null when nobody is recorded.
export function toActor(value, fallbackName) {
  if (isRecord(value)) {
    const account = textOf(value.account).trim();
    const override = textOf(value.override).trim();
    if (account === '' && override === '') return null;
    // An override without an account stands in as the account.
    return account === '' ? { account: override, override: '' } : { account, override };
  }
  const name = textOf(fallbackName).trim();
  return name === '' ? null : { account: name, override: '' };
}

export const creatorOf = (item) => (isRecord(item) ? toActor(item.creator, item.createdBy) : null);

export function identityLabel(actor) {
  const who = toActor(actor);
  if (!who) return NOT_RECORDED;
  return who.override ? `@${who.override} (${who.account})` : who.account;
}

export function identityLines(actor) {
  const who = toActor(actor);
  if (!who) return { primary: NOT_RECORDED, secondary: '' };
  return who.override ? { primary: who.override, secondary: who.account } : { primary: who.account, secondary: '' };
}

// The first letter of a name, upper-cased; '?' when there is none.
export function initialOf(name) {
  const [first = ''] = textOf(name);
  return first.toLocaleUpperCase() || '?';
}

export function avatarInitial(actor) {
  const who = toActor(actor);
  return who ? initialOf(who.override || who.account) : '?';
}

export function eventText(event) {
  const action = isRecord(event) ? event.action : undefined;
  if (action === 'status' && isRecord(event.detail) && typeof event.detail.to === 'string') {
    return STATUS_EVENT_PREFIX + statusLabel(event.detail.to);
  }
  return typeof action === 'string' && Object.hasOwn(EVENT_TEXTS, action) ? EVENT_TEXTS[action] : OTHER_EVENT_TEXT;
}

// Who an event row shows: `person` with its actor, a named `source`, or `none`.
export function eventActor(event) {
  const actor = isRecord(event) ? toActor(event.actor) : null;
  if (actor) return { kind: 'person', actor, name: identityLabel(actor) };
  const source = isRecord(event) ? event.source : undefined;
  if (typeof source === 'string' && Object.hasOwn(EVENT_SOURCES, source)) {
    return { kind: 'source', actor: null, name: EVENT_SOURCES[source] };
  }
  return { kind: 'none', actor: null, name: NOT_RECORDED };
}
