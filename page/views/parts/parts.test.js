import assert from 'node:assert/strict';
import { test } from 'node:test';
import { STATUS_ORDER } from '../../core.js';
import { HOSTILE, count } from '../testing/records.js';
import { escapeHtml } from './escape.js';
import { renderIconPicker } from './icon-picker.js';
import { glyphStyles } from './glyph-styles.js';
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
    todo: 'tone-slate sb-outline sm-none mt-none',
    inprogress: 'tone-blue sb-half sm-none mt-none',
    paused: 'tone-amber sb-filled sm-bars mt-white',
    blocked: 'tone-orange sb-outline sm-slash mt-status',
    done: 'tone-green sb-filled sm-tick mt-white',
    failed: 'tone-red sb-outline sm-cross mt-status',
    cancelled: 'tone-violet sb-filled sm-minus mt-white',
    skipped: 'tone-teal sb-filled sm-skip mt-white',
    abandoned: 'tone-stone sb-dashed sm-fall mt-status',
  };
  assert.deepEqual(Object.keys(want), [...STATUS_ORDER]);
  for (const [status, classes] of Object.entries(want)) {
    assert.equal(
      statusSymbol(status, 24),
      `<i class="sym ${classes}" data-status="${status}" style="width:24px;height:24px" aria-hidden="true"></i>`,
    );
  }
  assert.equal(new Set(STATUS_ORDER.map((s) => statusSymbol(s))).size, 9);
  const unknown = statusSymbol('archived', 20, true);
  assert.match(unknown, /class="sym tone-slate sb-outline sm-none mt-none" data-status="todo"/);
  assert.match(unknown, /role="img" aria-label="To do"/);
  assert.match(statusSymbol('blocked', 20, true), /aria-label="Blocked"/);
  assert.match(statusPill('paused', 18), /class="pill tint-amber".*width:18px.*>Paused</);
});

test('the glyph sheet holds the geometry of every base, used mark and line icon', () => {
  const css = glyphStyles();
  const rule = (name) => {
    const match = css.match(new RegExp(`\\.${name}\\{--\\w+:url\\("data:image/svg\\+xml,([^"]+)"\\)\\}`));
    assert.ok(match, name);
    return decodeURIComponent(match[1]);
  };
  assert.match(rule('sb-outline'), /<circle cx='12' cy='12' r='9.6' fill='none' stroke='black' stroke-width='2.2'\/>/);
  assert.match(rule('sb-half'), /<path d='M12 3.4A8.6 8.6 0 0 0 12 20.6Z'\/>/);
  assert.match(rule('sb-filled'), /r='10.9'/);
  assert.match(rule('sb-dashed'), /stroke-dasharray='3.7 3.1' stroke-linecap='round'/);
  assert.match(rule('sm-bars'), /x='13.2' y='7.2' width='2.8' height='9.6' rx='0.9'/);
  assert.match(rule('sm-tick'), /stroke-width='2.4'[^>]*points='7.2,12.5 10.5,15.8 16.9,8.9'/);
  assert.match(rule('sm-skip'), /points='12.2,7.4 17.2,12 12.2,16.6'/);
  assert.match(rule('sm-slash'), /stroke-width='2.2'[^>]*x1='6.3' y1='6.3' x2='17.7' y2='17.7'/);
  assert.match(rule('sm-fall'), /d='M8.6 8.4L15.2 15M15.4 10.2V15.4H10.2'/);
  assert.match(rule('sm-cross'), /d='M8.5 8.5L15.5 15.5M15.5 8.5L8.5 15.5'/);
  for (const name of LINE_ICON_NAMES) assert.match(rule(`li-${name}`), /stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'>/);
  assert.doesNotMatch(css, /\.sm-none\{/);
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
  assert.equal(new Set(LINE_ICON_NAMES).size, 57);
  assert.equal(lineIcon('nope', 16), lineIcon('file', 16));
  assert.equal(lineIcon('constructor'), lineIcon('file'));
  assert.equal(lineIcon('star', 18, 'chev'), '<i class="li li-star chev" style="width:18px;height:18px" aria-hidden="true"></i>');
  assert.equal(BUILTIN_NAMES.length, 38);
  assert.ok(BUILTIN_NAMES.every((name) => LINE_ICON_NAMES.includes(name)));
  for (const hidden of ['check', 'chevron', 'close', 'trash', 'restore']) assert.ok(!BUILTIN_NAMES.includes(hidden));
});

test('task icons: built-ins at 78 %, images through the mapper, nothing for no icon', () => {
  assert.match(taskIcon({ kind: 'builtin', name: 'star' }, 28), /width:28px;height:28px"><i class="li li-star" style="width:22px;height:22px"/);
  assert.match(taskIcon({ kind: 'builtin', name: 'star' }, 24), /li-star" style="width:19px;height:19px"/);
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
  assert.equal(whoInline({ account: 'Ann' }), '<b class="who">Ann</b>');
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
