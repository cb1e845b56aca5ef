// Renders the inspector, a conflict, the Team and Reports pages and Settings from fixed data
// with the page's own style sheets, in light and dark, checks that every control has an
// accessible name (axe), and writes screenshots for a person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, SCREENSHOTS } from '../lib/browser.js';
import { servePage } from '../lib/page-server.js';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const AXE = path.join(ROOT, 'node_modules/axe-core/axe.min.js');
const SHEETS = ['tokens', 'base', 'views', 'work', 'inspector', 'team', 'reports', 'settings'];

// The fixture lives in the browser: it builds the screens from the views' pure functions.
const FIXTURE_SCRIPT = `
import { renderInspector } from '/views/inspector.js';
import { renderTeam } from '/views/team.js';
import { renderReports } from '/views/reports.js';
import { renderSettings } from '/views/settings.js';
import { renderDialog } from '/views/dialogs.js';
import { teamModel } from '/model/team.js';
import { reportModel } from '/model/reports.js';
import { capabilities } from '/model/server.js';
const now = Date.parse('2026-03-20T12:00:00Z');
const caps = capabilities([{ boardId: 'b1', lastChangeAt: '2026-03-20T10:00:00Z' }]);
const board = { boardId: 'b1', title: 'Launch plan', memberRole: 'moderator' };
const ann = { account: 'Ann', override: '', accountId: 1 };
const item = { itemId: 't1', boardId: 'b1', kind: 'task', categoryId: 'c1', titleMarkdown: 'Prepare the release notes for version two', status: 'blocked', statusReason: 'Waiting on legal', percentComplete: 40, priority: 3, dueAt: '2026-03-25T16:00:00Z', flagged: true, creator: ann, updatedAt: '2026-03-20T11:40:00Z', icon: { kind: 'builtin', name: 'rocket' } };
const sub = { itemId: 't2', boardId: 'b1', kind: 'task', categoryId: 'c1', parentId: 't1', titleMarkdown: 'Check the changelog', status: 'done', effectiveProgressPercent: 100 };
const events = [
  { at: '2026-03-20T11:40:00Z', action: 'status', detail: { to: 'blocked' }, actor: { account: 'Ann', override: 'Scout' } },
  { at: '2026-03-19T09:00:00Z', action: 'created', actor: ann },
  { at: '2026-03-18T09:00:00Z', action: 'updated', actor: null, source: 'system' },
];
const values = { titleMarkdown: item.titleMarkdown, descriptionMarkdown: 'Draft in the shared folder.', status: 'blocked', statusReason: item.statusReason, percentComplete: 40, priority: 3, dueAt: '2026-03-25T16:00', flagged: true };
const model = (over) => ({ item, board, items: [item, sub], category: { categoryId: 'c1', name: 'Docs' }, children: [sub], values, dirty: false, stale: false, conflict: null, readOnly: false, canManage: true, activity: { events }, caps, now, ...over });
const ctx = { base: '/track/', caps, menu: null, mode: 'wide' };
const people = [
  { accountId: 1, account: 'Ann', role: 'moderator', lastActivityAt: '2026-03-20T11:40:00Z', overrides: [{ name: 'Scout', lastActivityAt: '2026-03-20T11:40:00Z' }] },
  { accountId: 2, account: 'Bo', role: 'member', lastActivityAt: null, overrides: [] },
];
const teamItems = [item, sub, { ...sub, itemId: 't3', status: 'failed', creator: { account: 'Bo', accountId: 2 } }];
const report = { from: '2026-02-23', to: '2026-03-22', samples: [
  { date: '2026-02-23', progressPercent: 10, total: 10, done: 1 }, { date: '2026-02-26', progressPercent: 18, total: 10, done: 2 },
  { date: '2026-03-02', progressPercent: 25, total: 11, done: 3 }, { date: '2026-03-14', progressPercent: 41, total: 12, done: 5 },
  { date: '2026-03-18', progressPercent: 52, total: 12, done: 6 } ],
  completions: [{ weekStart: '2026-02-23', count: 2 }, { weekStart: '2026-03-09', count: 3 }, { weekStart: '2026-03-16', count: 1 }] };
const settingsCtx = { settings: { theme: 'system', startView: 'home', workLayout: 'columns', autoRefresh: true, refreshSeconds: 10 }, server: { status: 'ready', autoArchiveBoards: true }, caps, boards: [board, { boardId: 'b2', title: 'Old work', archivedAt: '2026-01-01' }], exportBoardId: 'b1', account: { name: 'Ann', email: 'ann@example.test', signedIn: true, accountUrl: '/account/' }, platform: { isDesktop: false } };
export const screens = {
  inspector: () => ({ page: '', panel: renderInspector(model({ dirty: true }), { ...ctx, menu: null }) }),
  conflict: () => ({ page: '', panel: renderInspector(model({ conflict: { fields: ['Status', 'Priority'], now: ['In progress, 40%', 'High priority'] } }), ctx) }),
  team: () => ({ page: renderTeam(teamModel(people, teamItems), { board, now, events, collapsed: new Set(), query: '', selected: 'o:1:scout' }) }),
  reports: () => ({ page: renderReports(reportModel(report, teamItems.concat([{ ...item, itemId: 't9', status: 'todo', dueAt: '2026-03-10T09:00:00Z' }]), now, () => 'Docs'), { board, now, base: '/track/', mode: 'wide', weeks: 4 }) }),
  settings: () => ({ page: renderSettings(settingsCtx) }),
  dialog: () => ({ page: '', overlay: renderDialog({ kind: 'delete-category', name: 'Docs', taskCount: 3, noteCount: 1, others: [{ categoryId: 'c2', name: 'Build' }], moveTo: 'c2', error: '', busy: false }, { caps }) }),
};
window.show = (name, theme) => {
  document.documentElement.setAttribute('data-theme', theme);
  const s = screens[name]();
  document.getElementById('page').innerHTML = s.page || '';
  document.getElementById('inspector-host').innerHTML = s.panel || '';
  document.getElementById('overlay').innerHTML = s.overlay || '';
  document.querySelector('#overlay dialog')?.showModal();
};
window.ready = true;
`;
const FIXTURE = `<!doctype html><html lang="en-GB"><head><meta charset="utf-8"><title>ElvoTrack</title>
${SHEETS.map((s) => `<link rel="stylesheet" href="/${s}.css">`).join('')}</head><body>
<div id="root"><div id="app" class="app" data-mode="wide"><header class="hdr"></header><main id="page" class="page"></main>
<div id="inspector-host" class="inspector-host"></div><div id="overlay"></div></div></div>
<script type="module" src="/fixture.js"></script></body></html>`;

let server;
let origin;
before(async () => {
  server = await servePage({ '/fixture.html': FIXTURE, '/fixture.js': FIXTURE_SCRIPT, '/favicon.ico': '' });
  origin = server.origin;
  await mkdir(SCREENSHOTS, { recursive: true });
});
after(() => server?.close());

test('views II screens: accessible names everywhere, screenshots in both themes', async () => {
  const b = await launchBrowser({ viewport: { width: 1440, height: 1000 } });
  try {
    const { page, errors } = b;
    await page.goto(`${origin}/fixture.html`);
    await page.waitForFunction(() => window.ready === true);
    await page.addScriptTag({ content: await readFile(AXE, 'utf8') });
    for (const name of ['inspector', 'conflict', 'team', 'reports', 'settings', 'dialog']) {
      for (const theme of ['light', 'dark']) {
        await page.evaluate(([n, t]) => window.show(n, t), [name, theme]);
        const result = await page.evaluate(() =>
          window.axe.run(document, {
            runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa'] },
            rules: { 'color-contrast': { enabled: false }, 'landmark-one-main': { enabled: false }, region: { enabled: false } },
          }),
        );
        const problems = result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
        assert.deepEqual(problems, [], `${name} ${theme}`);
        await page.screenshot({ path: path.join(SCREENSHOTS, `views2-${name}-${theme}.png`) });
      }
    }
    // Dialogs are native modal dialogs: the marked field takes the focus and Escape closes.
    await page.evaluate(() => window.show('dialog', 'light'));
    assert.deepEqual(await page.evaluate(() => [document.querySelector('dialog').matches(':modal'), document.activeElement.id]), [true, 'dlg-move-to']);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.querySelector('dialog').open), false);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await b.close();
  }
});
