// Which screen the page region shows for the route, as markup: the sign-in and waiting cards,
// the offline and stale lines, Home, a board's tabs with the archived banner, and Settings.
import { isCurrentBoard, isInactive } from '../core/boards.js';
import { boardById, categoriesOf, itemsOf } from '../data/store.js';
import { exactTime } from '../model/attention.js';
import { canManage } from '../model/attach.js';
import { reportModel } from '../model/reports.js';
import { homeModel } from '../model/summary.js';
import { teamModel } from '../model/team.js';
import { sortTree } from '../model/sort.js';
import { workModel } from '../model/tree.js';
import { renderWork } from './board-work.js';
import { renderHome } from './home.js';
import { escapeHtml } from './parts/escape.js';
import { renderReportState, renderReports } from './reports.js';
import { renderSettings } from './settings.js';
import { renderTeam, renderTeamState } from './team.js';

const WEB_SIGN_IN = '/login/?next=%2Ftrack%2F';

const card = (heading, text, extra = '') =>
  `<div class="card empty-card"><h2>${heading}</h2><p>${text}</p>${extra}</div>`;

const isModerator = (board) => board?.memberRole === 'moderator';
const stamp = (board) => board.lastChangeAt ?? '';

// `env`: state, settings, viewPrefs, people, reports, serverSettings, platform, view (the
// controller's view state), caps, clock, iconSrc, base, layout (the Work layout), taskPage.
export function createScreens(env) {
  const { state, settings, viewPrefs, platform, view, caps, clock, iconSrc, base } = env;
  const route = () => state.route;
  const openBoard = () => (route().level === 'board' ? (boardById(state, route().boardId) ?? null) : null);

  // The accordion opens the chosen category, else the first. A draw before the categories arrive
  // remembers nothing, or the board would stay with every category closed once they do.
  function openedFor(boardId, categories, category) {
    if (!view.opened.has(boardId)) {
      const first = category ?? categories[0]?.categoryId;
      if (first === undefined || first === null) return new Set();
      view.opened.set(boardId, new Set([String(first)]));
    }
    return view.opened.get(boardId);
  }

  function workScreen(board, ctx) {
    const r = route();
    const id = String(board.boardId);
    const categories = categoriesOf(state, id);
    const items = itemsOf(state, id);
    const archived = isInactive(board);
    const c = caps();
    const wide = state.ui.mode !== 'docked';
    const layout = env.layout();
    const listSort = viewPrefs.listSort(id);
    let model = workModel(categories, items, ctx.now, !viewPrefs.hideClosed(id));
    if (wide && layout === 'list')
      model = { ...model, groups: model.groups.map((g) => ({ ...g, roots: sortTree(g.roots, listSort) })) };
    return renderWork(model, {
      ...ctx,
      layout,
      listSort,
      layoutParam: r.layout ?? null,
      category: r.category ?? null,
      selectedId: r.taskId ?? null,
      readOnly: archived,
      renameCategory: !archived,
      reorder: !archived && Boolean(c.reorder),
      canMoveTask: wide && !archived ? (item) => canManage(item, state.account, board) : null,
      deleteCategory: !archived && Boolean(c.deleteCategory),
      menu: state.ui.menu,
      saving: state.saving,
      collapsed: view.folded,
      opened: openedFor(id, categories, r.category),
    });
  }

  function teamScreen(board, ctx) {
    if (!isModerator(board)) return renderTeamState('forbidden', board);
    if (!caps().people) return renderTeamState('unavailable', board);
    const entry = env.people.get(board.boardId, stamp(board));
    if (entry.status === 'unavailable') return renderTeamState('unavailable', board);
    if (entry.status === 'error') return renderTeamState(entry.error?.status === 403 ? 'forbidden' : 'error', board);
    if (entry.status === 'loading' && !entry.people?.length) return renderTeamState('loading', board);
    const model = teamModel(entry.people ?? [], itemsOf(state, board.boardId));
    // Someone's Current board is theirs alone, and an archived board takes no changes.
    const manage = Boolean(caps().members) && !isInactive(board) && !isCurrentBoard(board);
    return renderTeam(model, { ...ctx, board, events: entry.events ?? [], ...view.team, manage, menu: state.ui.menu });
  }

  function reportsScreen(board, ctx) {
    if (!isModerator(board)) return renderReportState('forbidden', board);
    if (!caps().report) return renderReportState('unavailable', board);
    const entry = env.reports.get(board.boardId, view.weeks, stamp(board));
    if (entry.status === 'unavailable') return renderReportState('unavailable', board);
    if (entry.status === 'error' && !entry.report) {
      return renderReportState(entry.error?.status === 403 ? 'forbidden' : 'error', board);
    }
    if (!entry.report) return renderReportState('loading', board);
    const names = new Map(categoriesOf(state, board.boardId).map((c) => [String(c.categoryId), c.name]));
    const model = reportModel(
      entry.report,
      itemsOf(state, board.boardId),
      ctx.now,
      (id) => names.get(String(id)) ?? '',
    );
    return renderReports(model, { ...ctx, board, weeks: view.weeks });
  }

  function archivedBanner(board) {
    if (!isInactive(board)) return '';
    let who = '';
    if (Object.hasOwn(board, 'archiveSource')) {
      who = board.archiveSource === 'auto' ? ' automatically' : ` by ${board.archivedByName || 'a moderator'}`;
    }
    const restore = isModerator(board)
      ? ` <button type="button" class="btn btn-small" data-action="restore-board" data-board="${escapeHtml(board.boardId)}">Restore board</button>`
      : '';
    return (
      `<div class="banner banner-info" role="status"><span>This board was archived${escapeHtml(who)}. ` +
      `It is read only until a moderator restores it.</span>${restore}</div>`
    );
  }

  function chosenExportBoard() {
    const ex = view.exportState;
    if (!boardById(state, ex.boardId)) ex.boardId = openBoard()?.boardId ?? state.boards[0]?.boardId ?? null;
    return ex.boardId === null ? null : boardById(state, ex.boardId);
  }

  function settingsScreen() {
    const c = caps();
    const ex = view.exportState;
    chosenExportBoard();
    const server = c.settings
      ? env.serverSettings.ensure()
      : { status: 'unavailable', autoArchiveBoards: true, error: '' };
    return renderSettings({
      settings: settings.all(),
      server,
      caps: c,
      boards: state.boards,
      exportBoardId: ex.boardId,
      exporting: ex.busy,
      exportMessage: ex.message,
      exportError: ex.error,
      account: state.account ?? {},
      platform,
      notify: platform.notices?.state() ?? 'unsupported',
    });
  }

  function boardScreen(r, ctx) {
    const board = boardById(state, r.boardId);
    if (state.ui.mode === 'docked' && r.taskId && board) return env.taskPage();
    if (!board) {
      return state.boards.length
        ? card('Board not found', 'It may have been removed, or you may not be a member.')
        : '<p class="loading">Loading</p>';
    }
    const tab = r.tab || 'work';
    let body;
    if (tab === 'team') body = teamScreen(board, ctx);
    else if (tab === 'reports') body = reportsScreen(board, ctx);
    else body = workScreen(board, ctx);
    return archivedBanner(board) + body;
  }

  // On the desktop, while the browser round trip runs, the card says so and offers Cancel; the
  // button stays, and opens the browser again for the same attempt.
  function signInCard() {
    const step = platform.isDesktop ? state.ui.signInStep : null;
    const action = platform.isDesktop
      ? '<button type="button" class="btn btn-primary" data-action="sign-in">Sign in with ElvoOffice</button>' +
        (step ? '<button type="button" class="btn" data-action="cancel-sign-in">Cancel</button>' : '')
      : `<a class="btn btn-primary" href="${escapeHtml(state.account?.signInUrl || WEB_SIGN_IN)}">Sign in with ElvoOffice</a>`;
    const progress = step ? `<p class="signin-step" role="status">${escapeHtml(step)}</p>` : '';
    return card(
      'Sign in to Track',
      'Use your ElvoOffice account to open your boards.',
      `${progress}<div class="signin-actions">${action}</div>`,
    );
  }

  function waitingCard() {
    return state.offline
      ? card(
          'Waiting for a connection',
          'Track has not loaded your boards yet. It will open them by itself as soon as it can reach the server.',
        )
      : card(
          'Loading your boards',
          'If this takes a while, Track is waiting for the server and will open them by itself.',
        );
  }

  function offlineLine() {
    if (!state.offline) return '';
    const time = exactTime(state.refreshedAt);
    return (
      `<div class="banner banner-warn" role="status">You are offline. Showing what Track last loaded${time ? ` on ${escapeHtml(time)}` : ''}. ` +
      'Changes cannot be saved until the connection is back.</div>'
    );
  }

  function staleLine(r) {
    if (r.level !== 'board' || !state.staleBoards.has(String(r.boardId))) return '';
    return (
      '<div class="banner banner-warn" role="status">This board could not be read just now. ' +
      'Its tasks are the ones Track loaded earlier, and may be out of date.</div>'
    );
  }

  function pageMarkup() {
    const r = route();
    if (state.needsSignIn) return signInCard();
    if (!state.ready && state.boards.length === 0 && r.level !== 'settings') return waitingCard();
    const now = clock();
    const ctx = {
      base,
      now,
      iconSrc,
      archiveOpen: view.archiveOpen,
      attentionAll: view.attentionAll,
      mode: state.ui.mode,
    };
    let screen;
    if (r.level === 'board') screen = boardScreen(r, ctx);
    else if (r.level === 'settings') screen = settingsScreen();
    else screen = renderHome(homeModel(state.boards, state.itemsByBoard, now), ctx);
    return offlineLine() + staleLine(r) + screen;
  }

  return { pageMarkup, openedFor, chosenExportBoard };
}
