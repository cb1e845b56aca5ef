import assert from 'node:assert/strict';
import { test } from 'node:test';
import { STATUS_ORDER } from '../../core.js';
import { HOSTILE, count } from '../testing/records.js';
import { escapeHtml } from './escape.js';
import { renderIconPicker } from './icon-picker.js';
import { LINE_ICON_NAMES, lineIcon } from './icons.js';
import { avatar, whoInline, whoLines } from './people.js';
import { statusPill, statusSymbol } from './status.js';
import { BUILTIN_NAMES, taskIcon } from './task-icon.js';
import { lowerFirst, percentText, plural } from './text.js';

test('escapeHtml replaces the five characters, ampersand first, and absent values are empty', () => {
  const cases = [
    [`<a href="x">'&'</a>`, '&lt;a href=&quot;x&quot;&gt;&#039;&amp;&#039;&lt;/a&gt;'],
    ['&lt;', '&amp;lt;'],
    [null, ''],
    [undefined, ''],
    [0, '0'],
  ];
  for (const [input, want] of cases) assert.equal(escapeHtml(input), want);
});

test('status symbols draw each of the nine glyphs in their tone; anything else draws To do', () => {
  const want = {
    todo: ['tone-slate', 'r="9.6"', null],
    inprogress: ['tone-blue', 'r="9.6"', 'M12 3.4A8.6 8.6 0 0 0 12 20.6Z'],
    paused: ['tone-amber', 'r="10.9"', 'x="13.2" y="7.2" width="2.8" height="9.6"'],
    blocked: ['tone-orange', 'r="9.6"', 'x1="6.3" y1="6.3" x2="17.7" y2="17.7"'],
    done: ['tone-green', 'r="10.9"', 'points="7.2,12.5 10.5,15.8 16.9,8.9"'],
    failed: ['tone-red', 'r="9.6"', 'M8.5 8.5L15.5 15.5M15.5 8.5L8.5 15.5'],
    cancelled: ['tone-violet', 'r="10.9"', 'x1="7.3" y1="12" x2="16.7" y2="12"'],
    skipped: ['tone-teal', 'r="10.9"', 'points="12.2,7.4 17.2,12 12.2,16.6"'],
    abandoned: ['tone-stone', 'stroke-dasharray="3.7 3.1"', 'M8.6 8.4L15.2 15M15.4 10.2V15.4H10.2'],
  };
  assert.deepEqual(Object.keys(want), [...STATUS_ORDER]);
  const drawings = new Set();
  for (const [status, [tone, base, mark]] of Object.entries(want)) {
    const svg = statusSymbol(status, 24);
    assert.match(svg, new RegExp(`class="sym ${tone}" data-status="${status}" width="24" height="24"`));
    assert.ok(svg.includes(base), `${status} base`);
    if (mark) assert.ok(svg.includes(mark), `${status} mark`);
    assert.match(svg, /aria-hidden="true"/);
    drawings.add(svg.replace(/class="[^"]*" data-status="[^"]*"/, ''));
  }
  assert.equal(drawings.size, 9, 'every status has its own drawing');
  // Marks on a fill use the on-fill colour, marks in tone do not.
  assert.match(statusSymbol('done'), /class="on-s"/);
  assert.doesNotMatch(statusSymbol('failed'), /on-[sf]/);

  const unknown = statusSymbol('archived', 20, true);
  assert.match(unknown, /class="sym tone-slate" data-status="todo"/);
  assert.match(unknown, /role="img" aria-label="To do"/);
  assert.match(statusSymbol('blocked', 20, true), /aria-label="Blocked"/);
  assert.match(statusPill('paused', 18), /class="pill tint-amber".*width="18".*>Paused</);
});

test('text formats: plural, lowerFirst and percentText', () => {
  assert.equal(plural(1, 'item'), '1 item');
  assert.equal(plural(2, 'item'), '2 items');
  assert.equal(plural(0, 'task'), '0 tasks');
  assert.equal(plural(3, 'display override'), '3 display overrides');
  assert.equal(plural(2, 'person', 'people'), '2 people');
  const lower = [
    ['Waiting on CI', 'waiting on CI'],
    ['CI is red', 'CI is red'],
    ['A', 'a'],
    ['API down', 'API down'],
    ['Éclair', 'éclair'],
    ['', ''],
  ];
  for (const [input, want] of lower) assert.equal(lowerFirst(input), want);
  const pct = [[62.5, '63%'], [null, ''], [undefined, ''], [0, '0%'], [99.4, '99%'], ['abc', '']];
  for (const [input, want] of pct) assert.equal(percentText(input), want);
});

test('line icons: 57 named drawings, unknown names draw the file; built-in names are 38 of them', () => {
  assert.equal(LINE_ICON_NAMES.length, 57);
  assert.equal(new Set(LINE_ICON_NAMES.map((name) => lineIcon(name))).size, 57);
  assert.equal(lineIcon('nope', 16), lineIcon('file', 16));
  assert.equal(lineIcon('constructor'), lineIcon('file'));
  assert.match(lineIcon('star', 18, 'chev'), /class="icon chev" width="18".*stroke-width="1.8"/);
  assert.equal(BUILTIN_NAMES.length, 38);
  assert.ok(BUILTIN_NAMES.every((name) => LINE_ICON_NAMES.includes(name)));
  for (const hidden of ['check', 'chevron', 'close', 'trash', 'restore']) assert.ok(!BUILTIN_NAMES.includes(hidden));
});

test('task icons: built-ins at 78 %, images through the mapper, nothing for no icon', () => {
  assert.match(taskIcon({ kind: 'builtin', name: 'star' }, 28), /width="22" height="22"/);
  assert.match(taskIcon({ kind: 'builtin', name: 'star' }, 24), /width="19" height="19"/);
  assert.equal(taskIcon(null), '');
  assert.equal(taskIcon({ kind: 'emoji' }), '');
  const image = { kind: 'image', iconId: '7', url: '/api/track/icons/7/?"x' };
  assert.match(taskIcon(image, 32), /<img src="\/api\/track\/icons\/7\/\?&quot;x" alt="" width="32" height="32" loading="lazy" draggable="false">/);
  // On the desktop the bytes may not be cached yet: an empty square of the same size.
  const waiting = taskIcon(image, 28, () => '');
  assert.doesNotMatch(waiting, /<img/);
  assert.match(waiting, /width:28px;height:28px/);
  assert.match(taskIcon(image, 20, () => 'data:image/png;base64,AA'), /src="data:image\/png;base64,AA"/);
});

test('people: inline, two lines and avatar escape names and name the unrecorded actor', () => {
  const actor = { account: HOSTILE, override: '<b>bot</b>' };
  const inline = whoInline(actor);
  assert.ok(!inline.includes('<img') && !inline.includes('<b>bot'));
  assert.match(inline, /<b>@&lt;b&gt;bot&lt;\/b&gt;<\/b> <span class="who-account">\(&lt;img/);
  assert.match(whoInline({ account: 'Ann' }), /<b>Ann<\/b>/);
  assert.match(whoInline(null), /Actor not recorded/);
  assert.ok(!whoLines(actor).includes('<img'));
  assert.match(whoLines({ account: 'Ann', override: 'Scout' }), /<b class="who-primary">Scout<\/b><small class="who-secondary">Ann<\/small>/);
  assert.match(avatar({ account: 'ann', override: 'scout' }, 22), /width:22px;height:22px;font-size:10px" title="scout \(ann\)" aria-hidden="true">S</);
  assert.match(avatar(null), /title="Actor not recorded"/);
  assert.ok(!avatar(actor).includes('<img'));
});

test('icon picker marks the current icon and offers Remove only when there is one', () => {
  const recent = [
    { iconId: '5', url: '/api/track/icons/5/' },
    { iconId: '6', url: '/api/track/icons/6/' },
  ];
  const star = renderIconPicker({ recent, current: { kind: 'builtin', name: 'star' } }, {});
  assert.match(star, /<div class="picker-cell is-current"><button[^>]*data-icon-name="star"[^>]*aria-pressed="true"/);
  assert.equal(count(star, 'is-current'), 1);
  assert.match(star, /data-action="remove-icon"/);
  assert.equal(count(star, 'data-action="delete-icon"'), 2);
  const image = renderIconPicker({ recent, current: { kind: 'image', iconId: '6' } }, {});
  assert.match(image, /is-current"><button[^>]*data-icon-id="6"/);
  const none = renderIconPicker({ recent: [], current: null, busy: true, error: HOSTILE }, {});
  assert.doesNotMatch(none, /remove-icon/);
  assert.match(none, /Uploading/);
  assert.match(none, /Images you upload appear here\./);
  assert.ok(!none.includes('<img src=x'));
  assert.match(renderIconPicker({ recent: null }, {}), /Loading recent images/);
  assert.match(renderIconPicker({ recent: 'error' }, {}), /Recent images could not be loaded\./);
  assert.equal(count(none, 'data-icon-name='), 38);
});
