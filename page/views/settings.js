// The Settings page: appearance, work defaults, export, updates, archiving, the account and
// About. Pure markup; the page controller performs every action.
import { escapeHtml } from './parts/escape.js';

const THEMES = [
  ['system', 'System'],
  ['light', 'Light'],
  ['dark', 'Dark'],
];
const LAYOUTS = [
  ['columns', 'Columns'],
  ['list', 'List'],
];
const START_VIEWS = [
  ['home', 'Home'],
  ['last', 'The board you had open'],
];
const INTERVALS = [
  [5, '5 seconds'],
  [10, '10 seconds'],
  [30, '30 seconds'],
];

const disabledIf = (flag) => (flag ? ' disabled' : '');

function card(id, heading, note, body) {
  return (
    `<section class="card set-card" aria-labelledby="${id}"><h2 id="${id}">${heading}</h2>` +
    `<p class="set-note muted">${note}</p>${body}</section>`
  );
}

function row(label, control, forId = '') {
  const head = forId
    ? `<label class="set-label" for="${forId}">${label}</label>`
    : `<span class="set-label">${label}</span>`;
  return `<div class="set-row">${head}<div class="set-control">${control}</div></div>`;
}

function segmented(key, label, choices, current) {
  const buttons = choices
    .map(([value, text]) => {
      const on = String(current) === value;
      return (
        `<button type="button" role="radio" aria-checked="${on}" class="seg-btn${on ? ' is-on' : ''}" ` +
        `data-action="set-setting" data-key="${key}" data-value="${value}">${text}</button>`
      );
    })
    .join('');
  return `<div class="seg set-seg" role="radiogroup" aria-label="${label}">${buttons}</div>`;
}

function selectOf(id, key, choices, current, disabled = false) {
  const options = choices
    .map(
      ([value, text]) =>
        `<option value="${value}"${String(value) === String(current) ? ' selected' : ''}>${text}</option>`,
    )
    .join('');
  return `<select id="${id}" class="select" data-setting="${key}"${disabledIf(disabled)}>${options}</select>`;
}

function toggle({ id, on, action, key, label, disabled = false }) {
  return (
    `<div class="switch-row"><button type="button" id="${id}" role="switch" class="switch" aria-checked="${Boolean(on)}" ` +
    `aria-labelledby="${id}-label" data-action="${action}"${key ? ` data-key="${key}"` : ''}${disabledIf(disabled)}>` +
    `</button><label id="${id}-label" for="${id}" class="switch-label">${label}</label></div>`
  );
}

function exportCard(ctx) {
  const boards = ctx.boards || [];
  let control;
  if (boards.length) {
    const options = boards
      .map((b) => {
        const label = `${b.title ?? ''}${b.archivedAt ? ' (archived)' : ''}`;
        const on = String(b.boardId) === String(ctx.exportBoardId);
        return `<option value="${escapeHtml(b.boardId)}"${on ? ' selected' : ''}>${escapeHtml(label)}</option>`;
      })
      .join('');
    control =
      `<select id="set-export-board" class="select" data-setting-export aria-label="Board to export" aria-describedby="set-export-hint">${options}</select>` +
      '<small class="hint" id="set-export-hint">Choose the board to download. Every task, subtask and note is one row.</small>';
  } else {
    control = '<small class="hint">There are no boards to export.</small>';
  }
  const message = ctx.exportMessage
    ? ctx.exportError
      ? `<p class="set-error" role="alert">${escapeHtml(ctx.exportMessage)}</p>`
      : `<p class="hint" role="status">${escapeHtml(ctx.exportMessage)}</p>`
    : '';
  const button =
    `<button type="button" class="btn btn-primary" data-action="export-csv"${disabledIf(ctx.exporting || !boards.length)}>` +
    `${ctx.exporting ? 'Preparing' : 'Export CSV'}</button>`;
  return card(
    'set-export-h',
    'Export',
    'Export your board data for external use.',
    row('Export board as CSV', `${control}${button}${message}`, boards.length ? 'set-export-board' : ''),
  );
}

// The notices switch: on the desktop a preference like any other; in a browser it also needs the
// browser's permission, which turning it on asks for.
const NOTIFY_HINTS = {
  unsupported: 'This browser cannot show notifications.',
  denied: 'Your browser blocks notifications from Track. Allow them in its site settings to turn this on.',
};

function notifyRow(ctx) {
  const s = ctx.settings || {};
  const permission = ctx.notify ?? 'unsupported';
  const blocked = permission === 'unsupported' || permission === 'denied';
  const hint = blocked
    ? NOTIFY_HINTS[permission]
    : 'One notification per board when a task becomes blocked, failed or overdue. Nothing for your own changes.';
  return (
    toggle({
      id: 'set-notify',
      on: Boolean(s.notifyAttention) && !blocked,
      action: 'toggle-notify',
      label: 'Notify me when a task needs attention',
      disabled: blocked,
    }) + `<small class="hint set-notify-hint">${hint}</small>`
  );
}

function updatesCard(ctx) {
  const s = ctx.settings || {};
  const hint = ctx.caps?.older
    ? '<small class="hint">This server cannot report what changed, so boards refresh every 30 seconds at most.</small>'
    : '';
  return card(
    'set-updates-h',
    'Updates',
    'Control how often your boards update.',
    toggle({
      id: 'set-autorefresh',
      on: s.autoRefresh,
      action: 'toggle-setting',
      key: 'autoRefresh',
      label: 'Auto-refresh board data',
    }) +
      row(
        'Refresh interval',
        selectOf('set-interval', 'refreshSeconds', INTERVALS, s.refreshSeconds, !s.autoRefresh) + hint,
        'set-interval',
      ) +
      notifyRow(ctx),
  );
}

function archivingCard(ctx) {
  const server = ctx.server || {};
  let body;
  if (server.status === 'unavailable') {
    body = '<p class="hint">Automatic archiving is not available on this server yet.</p>';
  } else {
    const unread = server.status === 'idle' || server.status === 'loading' || !server.status;
    const failed = server.error || (server.status === 'error' ? 'The setting could not be read.' : '');
    body =
      toggle({
        id: 'set-autoarchive',
        on: server.autoArchiveBoards === true,
        action: 'toggle-auto-archive',
        label: 'Archive boards after 7 days without changes',
        disabled: unread,
      }) +
      '<div class="set-help"><small class="hint">Current is never archived automatically.</small>' +
      '<small class="hint">Applies when every active moderator has this setting on.</small></div>' +
      (failed ? `<p class="set-error" role="alert">${escapeHtml(failed)}</p>` : '') +
      // A failed read is asked again only on request (or on the next visit), never by a redraw.
      (server.status === 'error'
        ? '<div><button type="button" class="btn btn-small" data-action="retry-auto-archive">Try again</button></div>'
        : '');
  }
  return card('set-archiving-h', 'Archiving', 'Keep your workspace tidy automatically.', body);
}

function desktopAccountCard(account) {
  const signedIn = Boolean(account.name) || Boolean(account.signedIn);
  const rows =
    row(
      'Signed in as',
      signedIn ? `<b>${escapeHtml(account.name || 'Signed in')}</b>` : '<span class="hint">Not signed in</span>',
    ) + row('Device token', signedIn ? 'Stored on this device' : '<span class="hint">None</span>');
  const buttons =
    '<div class="set-buttons"><button type="button" class="btn" data-action="sign-in">Desktop sign-in</button>' +
    (signedIn ? '<button type="button" class="btn btn-danger-outline" data-action="sign-out">Sign out</button>' : '') +
    '</div>';
  return card('set-account-h', 'Desktop account', 'Manage your desktop sign-in and device.', rows + buttons);
}

function browserAccountCard(account) {
  const signedIn = Boolean(account.signedIn) || Boolean(account.name);
  let body =
    row(
      'Signed in as',
      signedIn
        ? `<b>${escapeHtml(account.name || 'ElvoOffice account')}</b>`
        : '<span class="hint">Not signed in</span>',
    ) + (account.email ? row('Email', escapeHtml(account.email)) : '');
  body += signedIn
    ? '<div class="set-buttons"><button type="button" class="btn btn-danger-outline" data-action="sign-out">Sign out</button>' +
      (account.accountUrl
        ? `<a class="btn btn-link" href="${escapeHtml(account.accountUrl)}">Manage account</a>`
        : '') +
      '</div>'
    : '<div class="set-buttons"><button type="button" class="btn btn-primary" data-action="sign-in">Sign in</button></div>';
  return card('set-account-h', 'Account', 'You are signed in with your ElvoOffice account.', body);
}

export function renderSettings(ctx = {}) {
  const s = ctx.settings || {};
  const desktop = Boolean(ctx.platform?.isDesktop);
  const account = ctx.account || {};
  const appearance = card(
    'set-appearance-h',
    'Appearance',
    'Choose how Track looks on this device.',
    row('Theme', segmented('theme', 'Theme', THEMES, s.theme)),
  );
  const defaults = card(
    'set-defaults-h',
    'Work defaults',
    'Set what you see when you start working.',
    row('Start view', selectOf('set-start', 'startView', START_VIEWS, s.startView), 'set-start') +
      row('Default board layout', segmented('workLayout', 'Default board layout', LAYOUTS, s.workLayout)),
  );
  const about = card(
    'set-about-h',
    'About',
    'The version and build of this app, to quote in a bug report.',
    '<div id="about-body" class="about-body"></div>',
  );
  return (
    `<div class="settings${ctx.mode === 'docked' ? ' is-docked' : ''}">` +
    `<header class="set-head"><h1>Settings</h1><p class="muted">${desktop ? 'Preferences and desktop account.' : 'Preferences and account.'}</p></header>` +
    `<div class="set-columns"><div class="set-col">${appearance}${defaults}${exportCard(ctx)}</div>` +
    `<div class="set-col">${updatesCard(ctx)}${archivingCard(ctx)}${desktop ? desktopAccountCard(account) : browserAccountCard(account)}${about}</div></div></div>`
  );
}
