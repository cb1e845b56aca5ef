// The Team page's rows as data: accounts with the display names used under them, task counts by
// creator, and last activity. A display name is shown under its account and never counted twice.
import { timeOf } from '../core/dates.js';
import { isNote } from '../core/items.js';
import { idOf, isRecord, listOf, textOf } from '../core/records.js';
import { isActive, statusOf } from '../core/statuses.js';
import { creatorOf, toActor } from './actors.js';

const lower = (value) => textOf(value).toLocaleLowerCase();

export const emptyCounts = () => ({ active: 0, blocked: 0, failed: 0, done: 0 });

function addTask(counts, item) {
  const status = statusOf(item);
  if (isActive(item)) counts.active += 1;
  if (status === 'blocked') counts.blocked += 1;
  if (status === 'failed') counts.failed += 1;
  if (status === 'done') counts.done += 1;
}

const timeOrNull = (value) => (timeOf(value) !== null ? value : null);

function accountRow(accountId, account, role, member, lastActivityAt) {
  const id = idOf(accountId);
  return {
    key: `a:${id || account}`,
    accountId: accountId ?? null,
    account,
    role,
    member,
    lastActivityAt,
    counts: emptyCounts(),
    overrides: [],
  };
}

const overrideRow = (row, name, lastActivityAt) => ({
  key: `o:${idOf(row.accountId) || row.account}:${lower(name)}`,
  name,
  lastActivityAt,
  counts: emptyCounts(),
});

function personRow(person) {
  const role = textOf(person.role) || 'member';
  const row = accountRow(
    person.accountId,
    textOf(person.account),
    role,
    person.member !== false,
    timeOrNull(person.lastActivityAt),
  );
  for (const named of listOf(person.overrides)) {
    row.overrides.push(overrideRow(row, textOf(named.name), timeOrNull(named.lastActivityAt)));
  }
  return row;
}

function matchesCreator(row, creatorId, account) {
  const rowId = idOf(row.accountId);
  if (creatorId !== '' && rowId !== '') return creatorId === rowId;
  return lower(row.account) === lower(account);
}

// Newest of two times: a missing time loses, equal times keep the first.
const newer = (a, b) => (timeOf(b) !== null && (timeOf(a) === null || timeOf(b) > timeOf(a)) ? b : a);

export function teamModel(people, items) {
  const rows = listOf(people).map(personRow);
  for (const item of listOf(items)) {
    if (isNote(item)) continue;
    const creator = creatorOf(item);
    if (!creator) continue;
    const rawId = isRecord(item.creator) ? item.creator.accountId : undefined;
    const creatorId = idOf(rawId);
    let row = rows.find((candidate) => matchesCreator(candidate, creatorId, creator.account));
    if (!row) {
      // A former member who still has work on the board.
      row = accountRow(creatorId ? rawId : null, creator.account, 'member', false, null);
      rows.push(row);
    }
    addTask(row.counts, item);
    if (creator.override) {
      const name = lower(creator.override);
      let named = row.overrides.find((candidate) => lower(candidate.name) === name);
      if (!named) {
        named = overrideRow(row, creator.override, null);
        row.overrides.push(named);
      }
      addTask(named.counts, item);
    }
  }
  for (const row of rows) {
    for (const named of row.overrides) {
      row.lastActivityAt = newer(row.lastActivityAt, named.lastActivityAt);
    }
  }
  const accounts = [...rows.filter((row) => row.member), ...rows.filter((row) => !row.member)];
  return {
    accounts,
    accountCount: accounts.length,
    overrideCount: accounts.reduce((sum, row) => sum + row.overrides.length, 0),
  };
}

// Rows whose account matches keep every display name; otherwise only matching display names stay.
export function filterTeam(accounts, query) {
  const rows = listOf(accounts);
  const wanted = lower(query).trim();
  if (wanted === '') return rows;
  const kept = [];
  for (const row of rows) {
    if (lower(row.account).includes(wanted)) {
      kept.push(row);
      continue;
    }
    const overrides = listOf(row.overrides).filter((named) => lower(named.name).includes(wanted));
    if (overrides.length > 0) kept.push({ ...row, overrides });
  }
  return kept;
}

// The newest event by an account (under any display name), or by one display name of it.
export function latestEventBy(events, identity) {
  const who = isRecord(identity) ? identity : {};
  const account = lower(who.account).trim();
  const override = lower(who.override).trim();
  let best = null;
  let bestTime = -Infinity;
  for (const event of listOf(events)) {
    const actor = toActor(event.actor);
    if (!actor || lower(actor.account) !== account) continue;
    if (override !== '' && lower(actor.override) !== override) continue;
    const at = timeOf(event.at) ?? -Infinity;
    if (best === null || at > bestTime) {
      best = event;
      bestTime = at;
    }
  }
  return best;
}
