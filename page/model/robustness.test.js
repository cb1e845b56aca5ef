// Random, malformed records through every model operation: nothing may throw, and every answer
// must have its documented type.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boardRenameRefusal, isCurrentBoard, isInactive } from '../core/boards.js';
import { changedFields } from '../core/changes.js';
import { dateTimeInputValue, formatDueDate, timeOf } from '../core/dates.js';
import { subtreeIds, tasksOnly } from '../core/items.js';
import { overallCompletion, percentIsSet } from '../core/numbers.js';
import { idOf, isRecord } from '../core/records.js';
import {
  STATUS_ORDER,
  byWorkState,
  isActive,
  isOverdue,
  overdueItems,
  statusCounts,
  statusInfo,
  statusLabel,
  workRank,
} from '../core/statuses.js';
import * as actors from './actors.js';
import * as attention from './attention.js';
import * as summary from './summary.js';
import * as tree from './tree.js';
import * as attach from './attach.js';
import * as team from './team.js';
import * as reports from './reports.js';
import * as csv from './csv.js';

// A small seeded generator so that a failure can be replayed.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const IDS = ['a', 'b', 'c', 'd', 1, 2, '', '__proto__', 'toString'];
const TEXTS = ['', '  ', 'Current', ' current ', '=1+1', '-x', 'a,"b"\r\n', '😀', 'ÉTÉ'];
TEXTS.push('x'.repeat(130));
const TIMES = [
  '2026-03-10T12:00:00Z',
  '2026-03-01T09:00:00.000Z',
  '2025-12-31',
  '2026-10-25T01:30:00+01:00',
  '2026-02-31T00:00:00Z',
  'yesterday',
  '',
  '9999-12-31T23:59:59Z',
];
// Report periods stay within a few years: every week of a period is listed, by design.
const DAYS = ['2026-03-01', '2026-03-04T10:00:00Z', '2026-02-30', 'soon', '', '2025-01-01'];
const STATUSES = [...STATUS_ORDER, 'weird', '', 'toString'];

function makeFuzz(seed) {
  const next = random(seed);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const scalars = () => [
    undefined,
    null,
    true,
    false,
    0,
    -1,
    62.5,
    NaN,
    Infinity,
    '40',
    pick(TEXTS),
    pick(TIMES),
    pick(IDS),
    [],
    {},
    [pick(IDS)],
  ];
  const anything = () => pick(scalars());
  const maybe = (make) => (next() < 0.75 ? make() : anything());
  const actor = () =>
    maybe(() => ({
      account: maybe(() => pick(TEXTS)),
      override: maybe(() => pick(TEXTS)),
      accountId: maybe(() => pick(IDS)),
    }));
  const item = () => ({
    itemId: maybe(() => pick(IDS)),
    kind: maybe(() => pick(['task', 'note', 'task', 'other'])),
    categoryId: maybe(() => pick(['c1', 'c2', 'c3'])),
    parentId: maybe(() => pick([null, null, ...IDS])),
    boardId: maybe(() => pick(['b1', 'b2', 'b3'])),
    titleMarkdown: maybe(() => pick(TEXTS)),
    descriptionMarkdown: maybe(() => pick(TEXTS)),
    status: maybe(() => pick(STATUSES)),
    statusReason: maybe(() => pick(TEXTS)),
    percentComplete: maybe(() => pick([null, 0, 50, 62.5, '70', 'x'])),
    effectiveProgressPercent: maybe(() => pick([null, 0, 100, 33.3, '20'])),
    priority: maybe(() => pick([0, 1, 2, 3, 4, 9, '2'])),
    dueAt: maybe(() => pick([null, ...TIMES])),
    flagged: anything(),
    elvoListLinked: anything(),
    createdAt: maybe(() => pick(TIMES)),
    updatedAt: maybe(() => pick(TIMES)),
    creator: actor(),
    createdBy: maybe(() => pick(TEXTS)),
    updatedBy: actor(),
  });
  const board = () => ({
    boardId: maybe(() => pick(['b1', 'b2', 'b3'])),
    title: maybe(() => pick(TEXTS)),
    archivedAt: maybe(() => pick([null, null, ...TIMES])),
    archivesAt: maybe(() => pick([null, ...TIMES])),
    lastChangeAt: maybe(() => pick(TIMES)),
    updatedAt: maybe(() => pick(TIMES)),
    memberRole: maybe(() => pick(['moderator', 'member'])),
  });
  const list = (make, max = 12) => {
    if (next() < 0.05) return anything();
    const length = Math.floor(next() * max);
    return Array.from({ length }, () => (next() < 0.9 ? make() : anything()));
  };
  const person = () => ({
    accountId: maybe(() => pick(IDS)),
    account: maybe(() => pick(TEXTS)),
    role: anything(),
    member: anything(),
    lastActivityAt: maybe(() => pick(TIMES)),
    overrides: list(() => ({ name: maybe(() => pick(TEXTS)), lastActivityAt: maybe(() => pick(TIMES)) }), 3),
  });
  const event = () => ({
    at: maybe(() => pick(TIMES)),
    action: maybe(() => pick(['status', 'created', 'weird', 'toString'])),
    detail: maybe(() => ({ to: maybe(() => pick(STATUSES)) })),
    actor: actor(),
    source: maybe(() => pick(['elvoList', 'system', 'x'])),
  });
  const report = () =>
    maybe(() => ({
      from: maybe(() => pick(DAYS)),
      to: maybe(() => pick(DAYS)),
      samples: list(() => ({
        date: maybe(() => pick(DAYS)),
        progressPercent: maybe(() => pick([null, 10, '40', 'x'])),
      })),
      completions: list(() => ({ weekStart: maybe(() => pick(TIMES)), count: anything() })),
    }));
  return { next, pick, anything, actor, item, board, list, person, event, report };
}

const isText = (value) => typeof value === 'string';
const isBool = (value) => typeof value === 'boolean';
const isArray = (value) => Array.isArray(value);
const isTextOrNull = (value) => value === null || isText(value);

function checkRound(f, now) {
  const items = f.list(f.item);
  const boards = f.list(f.board);
  const one = f.next() < 0.8 ? f.item() : f.anything();
  const aBoard = f.next() < 0.8 ? f.board() : f.anything();
  const id = f.pick(IDS);

  // core
  assert.ok(STATUS_ORDER.includes(statusInfo(one?.status).key));
  assert.ok(isText(statusLabel(f.anything())));
  assert.ok([0, 1, 2].includes(workRank(one)));
  assert.ok(isArray(byWorkState(items)) && isArray(tasksOnly(items)));
  assert.ok(isBool(isActive(one)) && isBool(percentIsSet(f.anything())));
  const counts = statusCounts(items);
  assert.ok(Object.values(counts).every(Number.isInteger) && Object.keys(counts).length === 9);
  const completion = overallCompletion(items);
  assert.ok(Number.isInteger(completion) && completion >= 0 && completion <= 100);
  assert.ok(isBool(isOverdue(one, now)) && isArray(overdueItems(items, now)));
  const subtree = subtreeIds(items, id);
  assert.ok(subtree.every(isText) && subtree[0] === idOf(id));
  assert.ok(isBool(isInactive(aBoard)) && isBool(isCurrentBoard(aBoard)));
  assert.ok(isText(boardRenameRefusal(aBoard, f.anything())));
  const changes = changedFields(one, f.next() < 0.5 ? f.item() : f.anything());
  assert.ok(isRecord(changes));
  if ('dueAt' in changes) assert.ok(changes.dueAt === null || timeOf(changes.dueAt) !== null);
  for (const format of [formatDueDate, dateTimeInputValue]) {
    assert.ok(isText(format(f.anything())) && isText(format(one?.dueAt)));
  }

  // actors
  const who = actors.toActor(f.actor(), f.anything());
  assert.ok(who === null || (isText(who.account) && who.account !== '' && isText(who.override)));
  assert.ok(isText(actors.identityLabel(f.actor())) && isText(actors.avatarInitial(f.actor())));
  const lines = actors.identityLines(f.actor());
  assert.ok(isText(lines.primary) && isText(lines.secondary));
  assert.ok(actors.creatorOf(one) === null || isText(actors.creatorOf(one).account));
  const ev = f.event();
  assert.ok(isText(actors.eventText(ev)));
  assert.ok(['person', 'source', 'none'].includes(actors.eventActor(ev).kind));

  // attention
  const recency = attention.recencyMap(items);
  assert.ok(recency instanceof Map);
  for (const entry of recency.values()) assert.ok(isTextOrNull(entry.at));
  assert.ok(isBool(attention.isStale(one, recency, now)) && isText(attention.reasonOf(one)));
  const kind = attention.attentionKind(one, recency, now);
  assert.ok(kind === null || attention.ATTENTION_KINDS.includes(kind));
  const list = attention.attentionList(items, now, () => aBoard);
  assert.equal(attention.interleaveByKind(list).length, list.length);
  for (const entry of list) {
    assert.ok(isText(attention.attentionDetail(entry, now)) && isBool(entry.overdue));
  }
  assert.ok(isText(attention.dueWords(f.anything(), now)));
  assert.ok(isText(attention.exactTime(f.anything())));
  assert.ok(isText(attention.updatedAgo(f.anything(), now)));
  const fresh = attention.freshness(aBoard, f.anything(), now);
  if (fresh !== null) {
    assert.ok(isText(fresh.label) && isBool(fresh.stale) && isText(fresh.archivesText));
    assert.ok(fresh.archivesIn === null || Number.isInteger(fresh.archivesIn));
  }

  // summary
  assert.ok(isTextOrNull(summary.boardUpdatedAt(aBoard, items)));
  assert.ok(summary.urgentItems(items, now).length <= 2);
  const home = summary.homeModel(boards, { b1: items, b2: f.list(f.item) }, now);
  assert.ok(isArray(home.summaries) && isArray(home.attention) && isArray(home.archived));
  for (const s of home.summaries) {
    assert.ok(Number.isInteger(s.total) && Number.isInteger(s.progress));
  }
  assert.ok(isArray(summary.archivedRows(boards)) && isBool(summary.inArchiveFold(aBoard)));

  // tree
  const progress = tree.progressOf(one);
  assert.ok(progress === null || Number.isInteger(progress));
  const category = () => ({ categoryId: f.pick(['c1', 'c2', 'c3']), name: f.pick(TEXTS) });
  const categories = f.list(category);
  const work = tree.workModel(categories, items, now, f.next() < 0.5);
  assert.ok(work.groups.every((g) => Number.isInteger(g.hiddenCount) && g.hiddenCount >= 0));
  assert.ok(Number.isInteger(work.total) && isBool(tree.hiddenByFilter(items, id)));
  assert.ok(tree.buildTrees(items, false) instanceof Map);
  assert.ok(tree.representatives(list).length <= 4);

  // attach
  assert.ok(isBool(attach.canBeParent(one)) && isText(attach.subtaskBlock(one)));
  assert.ok(isBool(attach.hasSubtasks(one, items)) && isBool(attach.canLink(one, items)));
  assert.ok(attach.parentOptions(items, 'c1').every((o) => Number.isInteger(o.depth)));
  assert.ok(Number.isInteger(attach.descendantCount(items, id)));
  assert.ok(isBool(attach.linkedBelow(items, id)) && isArray(attach.moveTargets(boards)));
  assert.ok(isBool(attach.canManage(one, f.anything(), aBoard)));

  // team
  const teamModel = team.teamModel(f.list(f.person), items);
  assert.equal(teamModel.accountCount, teamModel.accounts.length);
  assert.ok(isArray(team.filterTeam(teamModel.accounts, f.anything())));
  const latest = team.latestEventBy(f.list(f.event), f.actor());
  assert.ok(latest === null || isRecord(latest));

  // reports
  const rep = f.report();
  const model = reports.reportModel(rep, items, now, () => f.anything());
  assert.ok(Number.isInteger(model.progress) && model.progress >= 0 && model.progress <= 100);
  assert.ok(model.overdue.every((o) => isText(o.categoryName)));
  assert.equal(model.breakdown.length, 9);
  const series = reports.progressSeries(rep, f.anything());
  assert.equal(series.segments.flat().length, series.points.length);
  assert.ok(reports.weeklyDone(rep).every((w) => Number.isFinite(w.count)));
  const axis = reports.niceAxis(f.anything(), f.anything());
  assert.ok(axis.ticks.at(-1) === axis.top && axis.top >= 1);

  // csv
  assert.ok(isText(csv.csvCell(f.anything())));
  const file = csv.boardCsv(aBoard, categories, items);
  assert.ok(file.startsWith('\uFEFF') && file.endsWith('\r\n'));
  assert.match(csv.csvFileName(aBoard), /^[a-z0-9]+(-[a-z0-9]+)*\.csv$/);
}

test('random malformed records never break the model', () => {
  const now = Date.parse('2026-03-10T12:00:00Z');
  for (let seed = 1; seed <= 400; seed += 1) {
    try {
      checkRound(makeFuzz(seed), seed % 2 ? now : new Date(now));
    } catch (error) {
      error.message = `seed ${seed}: ${error.message}`;
      throw error;
    }
  }
});
