import { isCurrentBoard, isInactive } from '../core/boards.js';
import { formatRoute, boardRoute, HOME } from '../data/router.js';
import { exactTime, freshness } from '../model/attention.js';
import { escapeHtml } from './parts/escape.js';
import { lineIcon } from './parts/icons.js';
import { KEYS } from './keyboard-map.js';
import { appMark } from './parts/mark.js';

export const TAB_LABELS = Object.freeze({ work: 'Work', team: 'Team', reports: 'Reports' });

export function liveState(connection, needsSignIn) {
  if (needsSignIn) return { kind: 'error', text: 'Signed out' };
  const kind = connection?.kind || 'wait';
  const text = kind === 'online' ? 'Live' : connection?.text || 'Connecting';
  return { kind, text };
}

export function renderLive(connection, needsSignIn) {
  const { kind, text } = liveState(connection, needsSignIn);
  const safe = escapeHtml(text);
  return (
    `<span id="live" class="live live-${escapeHtml(kind)}" role="status" title="${safe}">` +
    `<span class="live-dot" aria-hidden="true"></span><span class="live-text">${safe}</span></span>`
  );
}

const href = (route, base) => escapeHtml(formatRoute(route, base));

const menuButton = (menu, open, label, inner, cls) =>
  `<button type="button" class="${cls}" data-action="toggle-menu" data-menu="${menu}" ` +
  `aria-haspopup="menu" aria-expanded="${open}"${label ? ` aria-label="${label}"` : ''}>${inner}</button>`;

function searchBox(m, docked) {
  const label = docked || m.board ? 'Find work' : 'Find a board or task';
  return (
    `<label class="search${docked ? ' search-docked' : ''}">${lineIcon('search', 18)}` +
    `<input id="search" type="search" placeholder="${label}" aria-label="${label}" autocomplete="off" ` +
    `spellcheck="false" aria-keyshortcuts="${KEYS.search}" value="${escapeHtml(m.query || '')}"></label>`
  );
}

function searchRow(m) {
  const shown = m.searchOpen || (m.query || '').trim() !== '';
  return `<div class="search-host"${shown ? '' : ' hidden'}>${searchBox(m, true)}</div>`;
}

const searchButton = () =>
  `<button type="button" class="btn btn-icon btn-quiet" aria-label="Find work" data-action="focus-search">${lineIcon('search', 20)}</button>`;

function accountName(m) {
  return String(m.account?.name || '').trim();
}

function accountMenu(m) {
  const name = accountName(m);
  const title = name || (m.platform?.isDesktop ? 'Desktop account' : 'ElvoOffice account');
  const email = m.account?.email ? `<small>${escapeHtml(m.account.email)}</small>` : '';
  const signedIn = !m.needsSignIn && Boolean(name || m.account?.signedIn);
  const last = signedIn
    ? '<button type="button" class="menu-item" role="menuitem" data-action="sign-out">Sign out</button>'
    : '<button type="button" class="menu-item" role="menuitem" data-action="sign-in">Sign in</button>';
  return (
    '<div class="menu menu-account" role="menu" aria-label="Account">' +
    `<div class="menu-head"><b>${escapeHtml(title)}</b>${email}</div>` +
    `<button type="button" class="menu-item" role="menuitem" data-action="open-settings">${lineIcon('settings', 18)}<span>Settings</span></button>` +
    `<button type="button" class="menu-item" role="menuitem" data-action="keyboard-map" aria-keyshortcuts="${KEYS.map}">` +
    `${lineIcon('book', 18)}<span>Keyboard shortcuts</span><kbd class="menu-kbd">?</kbd></button>` +
    `<div class="menu-rule" role="separator"></div>${last}</div>`
  );
}

function accountButton(m) {
  const open = m.menu === 'account';
  const name = accountName(m);
  const face = name ? escapeHtml(Array.from(name)[0].toLocaleUpperCase()) : lineIcon('user', 18);
  return (
    '<div class="menu-wrap menu-wrap-end">' +
    menuButton('account', open, 'Account menu', face, 'avatar-btn') +
    (open ? accountMenu(m) : '') +
    '</div>'
  );
}

function freshLine(fresh) {
  if (!fresh) return '';
  const countdown = fresh.archivesText ? ` • ${escapeHtml(fresh.archivesText)}` : '';
  return (
    `<small class="be-line${fresh.stale ? ' is-stale' : ''}" title="${escapeHtml(exactTime(fresh.at))}">` +
    `${escapeHtml(fresh.label)}${countdown}</small>`
  );
}

function boardsMenu(m) {
  const rows = (m.summaries || []).map((summary) => {
    const board = summary.board;
    const current = m.board && String(m.board.boardId) === String(board.boardId);
    const fresh = freshness(board, summary.updatedAt, m.now);
    const pct = Number.isFinite(summary.progress) ? summary.progress : 0;
    return (
      `<a class="menu-item board-entry${current ? ' is-current' : ''}" role="menuitem" ` +
      `href="${href(boardRoute(board.boardId), m.base)}" data-action="open-board" data-board="${escapeHtml(board.boardId)}"` +
      `${current ? ' aria-current="page"' : ''}>` +
      `<span class="be-main"><span class="be-title">${escapeHtml(board.title)}</span>${freshLine(fresh)}</span>` +
      `<span class="bar bar-small" aria-hidden="true"><span style="width:${pct}%"></span></span>` +
      `<span class="be-pct">${pct}%</span><span class="be-check">${current ? lineIcon('check', 14) : ''}</span></a>`
    );
  });
  return (
    '<div class="menu menu-boards" role="menu" aria-label="Boards">' +
    `<a class="menu-item menu-home" role="menuitem" href="${href(HOME, m.base)}" data-action="go-home">` +
    '<b>All boards</b><span class="muted">Home</span></a>' +
    `${rows.join('')}</div>`
  );
}

function allBoards(m) {
  const open = m.menu === 'boards';
  const inner = `<span>All boards</span>${lineIcon('chevronDown', 16)}`;
  return (
    '<div class="menu-wrap">' +
    menuButton('boards', open, '', inner, 'btn btn-ghost all-boards') +
    (open ? boardsMenu(m) : '') +
    '</div>'
  );
}

function updatedLabel(m) {
  const fresh = freshness(m.board, m.updatedAt, m.now);
  if (!fresh) return '';
  const tip = exactTime(fresh.at) + (fresh.archivesText ? `. ${fresh.archivesText}` : '');
  return `<span class="updated${fresh.stale ? ' is-stale' : ''}" title="${escapeHtml(tip)}">${escapeHtml(fresh.label)}</span>`;
}

function hideClosed(m, docked) {
  const on = Boolean(m.hideClosed);
  const cls = `hide-closed${on ? ' is-on' : ''}`;
  if (docked) {
    return (
      `<button type="button" class="btn btn-icon btn-quiet ${cls}" aria-pressed="${on}" aria-label="Hide completed" ` +
      `title="Hide completed" data-action="toggle-hide-closed">${lineIcon('eyeOff', 20)}</button>`
    );
  }
  return (
    `<button type="button" class="btn btn-quiet ${cls}" aria-pressed="${on}" ` +
    `title="Hide tasks that are done, cancelled, skipped or abandoned" data-action="toggle-hide-closed">` +
    `${lineIcon('eyeOff', 18)}<span class="hide-label">Hide completed</span></button>`
  );
}

function layoutToggle(m) {
  const layout = m.layout === 'list' ? 'list' : 'columns';
  const button = (key, label) =>
    `<button type="button" class="seg-btn${layout === key ? ' is-on' : ''}" aria-pressed="${layout === key}" ` +
    `data-action="layout" data-layout="${key}">${label}</button>`;
  return `<div class="seg" role="group" aria-label="Layout">${button('columns', 'Columns')}${button('list', 'List')}</div>`;
}

function boardMenu(m) {
  const board = m.board;
  const id = escapeHtml(board.boardId);
  const item = (icon, text, action, extra = '') =>
    `<button type="button" class="menu-item" role="menuitem" data-action="${action}"${extra}>${lineIcon(icon, 18)}<span>${text}</span></button>`;
  let entries;
  if (isInactive(board)) {
    entries = item('restore', 'Restore board', 'restore-board', ` data-board="${id}"`);
  } else {
    const keep = Boolean(board.keepActive);
    entries =
      item('plus', 'Add category', 'add-category') +
      (isCurrentBoard(board) ? '' : item('edit', 'Rename board…', 'rename-board')) +
      (m.caps?.keepActive === false
        ? ''
        : `<button type="button" class="menu-item" role="menuitemcheckbox" aria-checked="${keep}" ` +
          `data-action="toggle-keep-active" data-board="${id}">${lineIcon('pin', 18)}` +
          '<span class="menu-text"><span>Keep active</span><small>Never archive this board automatically</small></span>' +
          `<span class="menu-check">${keep ? lineIcon('check', 16) : ''}</span></button>`) +
      item('archive', 'Archive board', 'archive-board');
  }
  const open = m.menu === 'board';
  return (
    '<div class="menu-wrap menu-wrap-end">' +
    menuButton('board', open, 'Board actions', lineIcon('more', 20), 'btn btn-icon btn-quiet') +
    (open ? `<div class="menu menu-board" role="menu" aria-label="Board actions">${entries}</div>` : '') +
    '</div>'
  );
}

function tabs(m) {
  const route = m.route;
  const caps = m.caps || {};
  const shown = ['work'];
  if (m.moderator && caps.people !== false) shown.push('team');
  if (m.moderator && caps.report !== false) shown.push('reports');
  const active = route.taskId ? 'work' : route.tab || 'work';
  const links = shown.map((tab) => {
    const target = boardRoute(route.boardId, { tab, layout: route.layout, category: route.category });
    const on = tab === active;
    return (
      `<a class="tab${on ? ' is-active' : ''}" role="tab" aria-selected="${on}" href="${href(target, m.base)}" ` +
      `data-action="tab" data-tab="${tab}">${TAB_LABELS[tab]}</a>`
    );
  });
  return `<nav class="tabs" role="tablist" aria-label="Board sections">${links.join('')}</nav>`;
}

function rowTwo(m, docked) {
  const onWork = (m.route.tab || 'work') === 'work' || Boolean(m.route.taskId);
  const controls = !docked && onWork && m.hasCategories ? hideClosed(m, false) + layoutToggle(m) : '';
  return (
    '<div class="hdr-row hdr-two">' +
    tabs(m) +
    '<span class="spacer"></span>' +
    (docked ? '' : updatedLabel(m)) +
    controls +
    (m.moderator ? boardMenu(m) : '') +
    '</div>'
  );
}

function brand(m, withWord) {
  const size = withWord ? 30 : 28;
  const word = withWord ? '<b class="wordmark">Track</b>' : '';
  return `<a class="brand" href="${href(HOME, m.base)}" data-action="go-home" aria-label="Track home">${appMark(size)}${word}</a>`;
}

const crumbText = (m) => (m.route.level === 'settings' ? 'Settings' : 'Home');

function rowOneWide(m, onBoard) {
  const place = onBoard
    ? `<span class="sep"></span>${allBoards(m)}<span class="sep"></span><h1 class="board-name">${escapeHtml(m.board?.title)}</h1>`
    : `<span class="sep"></span><span class="crumb">${crumbText(m)}</span>`;
  return (
    `<div class="hdr-row hdr-one">${brand(m, true)}${place}<span class="spacer"></span>` +
    `${searchBox(m, false)}${renderLive(m.connection, m.needsSignIn)}${accountButton(m)}</div>`
  );
}

function rowOneDocked(m, onBoard, phone) {
  const onWork = onBoard && (m.route.tab || 'work') === 'work';
  const place = onBoard
    ? `${allBoards(m)}<h1 class="board-name">${escapeHtml(m.board?.title)}</h1>`
    : `<h1 class="crumb">${crumbText(m)}</h1>`;
  return (
    `<div class="hdr-row hdr-one">${phone ? brand(m, false) : ''}${place}<span class="spacer"></span>` +
    `${onWork && m.hasCategories ? hideClosed(m, true) : ''}${searchButton()}` +
    `${renderLive(m.connection, m.needsSignIn)}${accountButton(m)}</div>`
  );
}

export function renderHeader(m) {
  const route = m.route || { level: 'home' };
  const model = { ...m, route };
  const docked = m.mode === 'docked';
  const desktop = Boolean(m.platform?.isDesktop);
  const phone = docked && !desktop;
  if (docked && m.taskPage) return '';
  if (phone && (route.level === 'home' || route.level === 'settings')) {
    return (
      '<header class="hdr hdr-docked"><div class="hdr-row hdr-one">' +
      `${brand(model, true)}<span class="spacer"></span>${searchButton()}` +
      `${renderLive(model.connection, model.needsSignIn)}${accountButton(model)}</div>` +
      `${searchRow(model)}</header>`
    );
  }
  const onBoard = route.level === 'board';
  const caption = desktop
    ? '<div class="caption" data-eo-caption-host data-eo-caption-drag>' +
      `${appMark(20)}<span class="caption-title" data-eo-caption-drag>ElvoTrack</span></div>`
    : '';
  const one = docked ? rowOneDocked(model, onBoard, phone) + searchRow(model) : rowOneWide(model, onBoard);
  const label = docked && onBoard && m.board ? updatedLabel(model) : '';
  const time = label ? `<div class="hdr-time">${label}</div>` : '';
  const two = onBoard && m.board ? rowTwo(model, docked) : '';
  return `<header class="hdr${docked ? ' hdr-docked' : ''}">${caption}${one}${time}${two}</header>`;
}
