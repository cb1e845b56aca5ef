// The Team tab of a board: accounts with their display names beneath, task counts, last
// activity, a people search, the selected person's details and the totals; for a moderator who
// may change the members, "Add person" and each member's menu. Pure markup.
import { eventText } from '../model/actors.js';
import { updatedAgo } from '../model/attention.js';
import { filterTeam, latestEventBy } from '../model/team.js';
import { escapeHtml } from './parts/escape.js';
import { lineIcon } from './parts/icons.js';
import { plural } from './parts/text.js';

const TONES = 6;
const COUNTS = [
  ['active', 'Active', 'blue'],
  ['blocked', 'Blocked', 'orange'],
  ['failed', 'Failed', 'red'],
  ['done', 'Done', 'green'],
];

const STATE_TEXTS = {
  forbidden: () => 'Team is for the moderators of this board.',
  unavailable: () => 'Team is not available on this server yet.',
  error: (board) => `The team on ${board?.title ?? ''} could not be loaded.`,
  loading: () => 'Loading the team',
};

export function renderTeamState(kind, board) {
  const say = STATE_TEXTS[kind] || STATE_TEXTS.loading;
  return (
    `<section class="card empty-card team-state" data-state="${escapeHtml(kind || 'loading')}">` +
    `<h2>Team</h2><p>${escapeHtml(say(board))}</p></section>`
  );
}

// The same name gets the same colour on every row.
export function avatarTone(name) {
  let n = 0;
  for (const ch of String(name ?? '')) n = (n * 31 + ch.codePointAt(0)) % 997;
  return n % TONES;
}

function teamAvatar(name, px) {
  const letter = Array.from(String(name ?? '').trim())[0] || '?';
  return (
    `<span class="team-avatar team-tone-${avatarTone(name)}" style="width:${px}px;height:${px}px;font-size:${Math.round(px * 0.46)}px" ` +
    `aria-hidden="true">${escapeHtml(letter.toLocaleUpperCase())}</span>`
  );
}

const handleOf = (name, account) => `@${name} (${account})`;
const lastText = (at, now) => (at ? updatedAgo(at, now) : 'No activity');

function countCells(counts = {}) {
  return COUNTS.map(([key, label, tone]) => {
    const n = Number(counts[key]) || 0;
    const plain = key !== 'active' && n === 0;
    return (
      `<div role="cell" class="team-count${plain ? '' : ` count-${tone}`}">` +
      `<small class="team-count-label">${label}</small><span class="team-count-n">${n}</span></div>`
    );
  }).join('');
}

function rowAttrs(key, selectedKey, extraClass) {
  const on = key === selectedKey;
  return (
    `role="row" class="team-row ${extraClass}${on ? ' is-selected' : ''}" tabindex="0" ` +
    `data-action="select-person" data-key="${escapeHtml(key)}"${on ? ' aria-current="true"' : ''}`
  );
}

// The menu of a member of the board: change the role, remove from the board.
export function personMenu(account, openMenu) {
  const menuName = `person:${account.accountId}`;
  const open = openMenu === menuName;
  const data = `data-account-id="${escapeHtml(account.accountId)}" data-account="${escapeHtml(account.account)}"`;
  const moderator = account.role === 'moderator';
  const entries =
    `<button type="button" class="menu-item" role="menuitem" data-action="person-role" ${data} data-role="${moderator ? 'member' : 'moderator'}">` +
    `${moderator ? 'Make member' : 'Make moderator'}</button>` +
    '<div class="menu-rule" role="separator"></div>' +
    `<button type="button" class="menu-item is-danger" role="menuitem" data-action="remove-person" ${data}>Remove from board…</button>`;
  return (
    '<div class="menu-wrap menu-wrap-end person-menu">' +
    `<button type="button" class="btn btn-icon btn-quiet person-menu-btn" aria-label="${escapeHtml(account.account)} actions" data-action="toggle-menu" ` +
    `data-menu="${escapeHtml(menuName)}" aria-haspopup="menu" aria-expanded="${open}">${lineIcon('more', 18)}</button>` +
    (open ? `<div class="menu" role="menu" aria-label="${escapeHtml(account.account)}">${entries}</div>` : '') +
    '</div>'
  );
}

function accountRow(account, ctx, selectedKey) {
  const folded = ctx.collapsed.has(account.key);
  const fold = account.overrides.length
    ? `<button type="button" class="btn btn-icon btn-quiet team-fold" data-action="toggle-person" data-key="${escapeHtml(account.key)}" ` +
      `aria-expanded="${!folded}" aria-label="${folded ? 'Show' : 'Hide'} display names for ${escapeHtml(account.account)}">` +
      `${lineIcon(folded ? 'chevron' : 'chevronDown', 16)}</button>`
    : '<span class="team-fold-space" aria-hidden="true"></span>';
  const tag = account.member ? 'Account' : 'Former member';
  let out =
    `<div ${rowAttrs(account.key, selectedKey, 'team-account')}>` +
    `<div role="cell" class="team-person">${fold}${teamAvatar(account.account, 44)}` +
    `<span class="team-name"><b>${escapeHtml(account.account)}</b><span class="team-tag">${tag}</span></span>` +
    (ctx.manage && account.member && account.accountId !== null ? personMenu(account, ctx.menu) : '') +
    '</div>' +
    countCells(account.counts) +
    `<div role="cell" class="team-last">${escapeHtml(lastText(account.lastActivityAt, ctx.now))}</div></div>`;
  if (folded) return out;
  account.overrides.forEach((o, i) => {
    const last = i === account.overrides.length - 1 ? ' is-last' : '';
    out +=
      `<div ${rowAttrs(o.key, selectedKey, `team-override${last}`)}>` +
      `<div role="cell" class="team-person"><span class="team-tree" aria-hidden="true"></span>${teamAvatar(o.name, 40)}` +
      `<span class="team-name"><b>${escapeHtml(o.name)}</b><span class="team-handle">${escapeHtml(handleOf(o.name, account.account))}</span></span></div>` +
      countCells(o.counts) +
      `<div role="cell" class="team-last">${escapeHtml(lastText(o.lastActivityAt, ctx.now))}</div></div>`;
  });
  return out;
}

// The selected row among the rows shown, else the first row; null when the table is empty.
export function selectedRow(rows, key) {
  for (const account of rows) {
    if (account.key === key) return { account, override: null };
    const override = account.overrides.find((o) => o.key === key);
    if (override) return { account, override };
  }
  return rows.length ? { account: rows[0], override: null } : null;
}

function detailPanel(chosen, ctx) {
  const { account, override } = chosen;
  const name = override ? override.name : account.account;
  const sub = override ? handleOf(override.name, account.account) : account.member ? 'Account' : 'Former member';
  const first = override
    ? `<div class="detail-cell"><span class="detail-label">Display name</span><b>${escapeHtml(override.name)}</b></div>`
    : `<div class="detail-cell"><span class="detail-label">Role</span><b>${account.role === 'moderator' ? 'Moderator' : 'Member'}</b></div>`;
  const event = latestEventBy(ctx.events || [], {
    account: account.account,
    override: override ? override.name : null,
  });
  const change = event
    ? `<b>${escapeHtml(event.itemTitle || 'a task')}</b><span class="muted">${escapeHtml(eventText(event))} • ${escapeHtml(updatedAgo(event.at, ctx.now))}</span>`
    : '<span class="muted">No recorded changes yet</span>';
  return (
    '<section class="card team-detail" aria-label="Selected person">' +
    `<div class="detail-head">${teamAvatar(name, 64)}<span class="team-name"><b>${escapeHtml(name)}</b>` +
    `<span class="muted">${escapeHtml(sub)}</span></span></div>` +
    first +
    `<div class="detail-cell"><span class="detail-label">Account</span><b>${escapeHtml(account.account)}</b></div>` +
    `<div class="detail-cell detail-wide"><span class="detail-label">Most recent change</span>${change}</div>` +
    '</section>'
  );
}

export function teamFooter(model) {
  return `${plural(model.accountCount, 'account')} • ${plural(model.overrideCount, 'display override')}`;
}

export function renderTeam(model, ctx = {}) {
  const view = {
    now: ctx.now,
    events: ctx.events,
    collapsed: ctx.collapsed || new Set(),
    manage: Boolean(ctx.manage),
    menu: ctx.menu,
  };
  const query = ctx.query || '';
  const rows = filterTeam(model.accounts || [], query);
  const chosen = selectedRow(rows, ctx.selected);
  const selectedKey = chosen ? (chosen.override || chosen.account).key : null;
  const body = rows.length
    ? rows.map((a) => accountRow(a, view, selectedKey)).join('')
    : `<p class="team-none" role="row"><span role="cell">No one matches "${escapeHtml(query)}".</span></p>`;
  const head = ['Person', 'Active', 'Blocked', 'Failed', 'Done', 'Last activity']
    .map((h) => `<div role="columnheader">${h}</div>`)
    .join('');
  return (
    '<div class="team">' +
    '<header class="team-head"><div><h1>Team</h1>' +
    `<p class="muted">Accounts and display overrides on ${escapeHtml(ctx.board?.title ?? '')}.</p></div>` +
    '<div class="team-tools">' +
    `<label class="team-search">${lineIcon('search', 18)}<input id="people-search" type="search" autocomplete="off" ` +
    `placeholder="Search people…" aria-label="Search people" value="${escapeHtml(query)}"></label>` +
    (view.manage
      ? `<button type="button" class="btn btn-primary team-add" data-action="add-person">${lineIcon('plus', 18)}Add person</button>`
      : '') +
    '</div></header>' +
    '<div class="team-body">' +
    `<div class="card team-table" role="table" aria-label="People on this board"><div role="row" class="team-row team-header">${head}</div>${body}</div>` +
    (chosen ? detailPanel(chosen, view) : '') +
    '</div>' +
    `<footer class="team-foot muted"><span>Account totals include their display overrides.</span><span>${teamFooter(model)}</span></footer>` +
    '</div>'
  );
}
