import assert from 'node:assert/strict';
import { test } from 'node:test';
import { STATUS_ORDER } from '../../core/statuses.js';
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

test('status symbols are marked with their key and sized by class; anything else draws To do', () => {
  for (const status of STATUS_ORDER) {
    assert.equal(statusSymbol(status, 24), `<i class="sym px24" data-status="${status}" aria-hidden="true"></i>`);
  }
  // A size without a class keeps an inline size.
  assert.equal(
    statusSymbol('done', 23),
    '<i class="sym" data-status="done" style="width:23px;height:23px" aria-hidden="true"></i>',
  );
  const unknown = statusSymbol('archived', 20, true);
  assert.match(unknown, /class="sym px20" data-status="todo"/);
  assert.match(unknown, /role="img" aria-label="To do"/);
  assert.match(statusSymbol('blocked', 20, true), /aria-label="Blocked"/);
  assert.match(statusPill('paused', 18), /class="pill tint-amber".*class="sym px18".*>Paused</);
});

test('the glyph sheet draws each status in its tone with its base and mark, and every line icon', () => {
  const css = glyphStyles();
  const mask = (selector) => {
    const escaped = selector.replace(/[.[\]"():]/g, '\\$&');
    const match = css.match(
      new RegExp(
        `${escaped}\\{-webkit-mask-image:url\\("data:image/svg\\+xml,([^"]+)"\\);mask-image:url\\("data:image/svg\\+xml,\\1"\\)`,
      ),
    );
    assert.ok(match, selector);
    return decodeURIComponent(match[1]);
  };
  const own = (status) => {
    const rule = css.match(
      new RegExp(
        `\\.sym\\[data-status="${status}"\\]\\{color:var\\(--st-(\\w+)\\);-webkit-mask-image:url\\("data:image/svg\\+xml,([^"]+)"\\)`,
      ),
    );
    assert.ok(rule, status);
    return [rule[1], decodeURIComponent(rule[2])];
  };
  const onFill = (status) => {
    const rule = css.match(
      new RegExp(
        `\\.sym\\[data-status="${status}"\\]::after\\{content:"";-webkit-mask-image:url\\("data:image/svg\\+xml,([^"]+)"\\)`,
      ),
    );
    assert.ok(rule, status);
    return decodeURIComponent(rule[1]);
  };
  // [tone, base, mark in the tone (in the symbol's own mask), mark on the fill (its own layer)]
  const want = {
    todo: [
      'slate',
      /<circle cx='12' cy='12' r='9.6' fill='none' stroke='black' stroke-width='2.2'\/><\/svg>$/,
      null,
      null,
    ],
    inprogress: ['blue', /r='9.6'[^>]*\/><path d='M12 3.4A8.6 8.6 0 0 0 12 20.6Z'\/><\/svg>$/, null, null],
    paused: ['amber', /r='10.9'\/><\/svg>$/, null, /x='13.2' y='7.2' width='2.8' height='9.6' rx='0.9'/],
    blocked: ['orange', /r='9.6'/, /stroke-width='2.2'[^>]*x1='6.3' y1='6.3' x2='17.7' y2='17.7'/, null],
    done: ['green', /r='10.9'\/><\/svg>$/, null, /stroke-width='2.4'[^>]*points='7.2,12.5 10.5,15.8 16.9,8.9'/],
    failed: ['red', /r='9.6'/, /d='M8.5 8.5L15.5 15.5M15.5 8.5L8.5 15.5'/, null],
    cancelled: ['violet', /r='10.9'\/><\/svg>$/, null, /x1='7.3' y1='12' x2='16.7' y2='12'/],
    skipped: ['teal', /r='10.9'\/><\/svg>$/, null, /points='12.2,7.4 17.2,12 12.2,16.6'/],
    abandoned: [
      'stone',
      /stroke-dasharray='3.7 3.1' stroke-linecap='round'/,
      /d='M8.6 8.4L15.2 15M15.4 10.2V15.4H10.2'/,
      null,
    ],
  };
  assert.deepEqual(Object.keys(want), [...STATUS_ORDER]);
  for (const [status, [tone, baseShape, toneMark, fillMark]] of Object.entries(want)) {
    const [drawnTone, drawing] = own(status);
    assert.equal(drawnTone, tone, status);
    assert.match(drawing, baseShape, status);
    if (toneMark) assert.match(drawing, toneMark, status);
    if (fillMark) assert.match(onFill(status), fillMark, status);
    else assert.ok(!css.includes(`.sym[data-status="${status}"]::after`), status);
  }
  for (const name of LINE_ICON_NAMES)
    assert.match(mask(`.li-${name}`), /stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'>/);
  // Every size class sets the box, and an avatar's initial scales with it.
  assert.ok(css.includes('.px24{width:24px;height:24px}.avatar.px24{font-size:11px}'));
  assert.ok(css.includes('.px22{width:22px;height:22px}.avatar.px22{font-size:10px}'));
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
  const pct = [
    [62.5, '63%'],
    [null, ''],
    [undefined, ''],
    [0, '0%'],
    [99.4, '99%'],
    ['abc', ''],
  ];
  for (const [input, want] of pct) assert.equal(percentText(input), want);
});

test('line icons: 57 named drawings, unknown names draw the file; built-in names are 38 of them', () => {
  assert.equal(LINE_ICON_NAMES.length, 57);
  assert.equal(new Set(LINE_ICON_NAMES).size, 57);
  assert.equal(lineIcon('nope', 16), lineIcon('file', 16));
  assert.equal(lineIcon('constructor'), lineIcon('file'));
  assert.equal(lineIcon('star', 18, 'chev'), '<i class="li li-star px18 chev" aria-hidden="true"></i>');
  assert.equal(lineIcon('star', 21), '<i class="li li-star" style="width:21px;height:21px" aria-hidden="true"></i>');
  assert.equal(BUILTIN_NAMES.length, 38);
  assert.ok(BUILTIN_NAMES.every((name) => LINE_ICON_NAMES.includes(name)));
  for (const hidden of ['check', 'chevron', 'close', 'trash', 'restore']) assert.ok(!BUILTIN_NAMES.includes(hidden));
});

test('task icons: built-ins at 78 %, images through the mapper, nothing for no icon', () => {
  assert.equal(
    taskIcon({ kind: 'builtin', name: 'star' }, 28),
    '<span class="ticon ticon-builtin px28"><i class="li li-star px22" aria-hidden="true"></i></span>',
  );
  assert.match(taskIcon({ kind: 'builtin', name: 'star' }, 24), /px24"><i class="li li-star px19"/);
  assert.equal(taskIcon(null), '');
  assert.equal(taskIcon({ kind: 'emoji' }), '');
  const image = { kind: 'image', iconId: '7', url: '/api/track/icons/7/?"x' };
  assert.match(
    taskIcon(image, 32),
    /<img src="\/api\/track\/icons\/7\/\?&quot;x" alt="" width="32" height="32" loading="lazy" draggable="false">/,
  );
  // On the desktop the bytes may not be cached yet: an empty square of the same size.
  const waiting = taskIcon(image, 28, () => '');
  assert.doesNotMatch(waiting, /<img/);
  assert.match(waiting, /<span class="ticon ticon-wait px28"><\/span>/);
  assert.match(
    taskIcon(image, 20, () => 'data:image/png;base64,AA'),
    /src="data:image\/png;base64,AA"/,
  );
});

test('people: inline, two lines and avatar escape names and name the unrecorded actor', () => {
  const actor = { account: HOSTILE, override: '<b>bot</b>' };
  const inline = whoInline(actor);
  assert.ok(!inline.includes('<img') && !inline.includes('<b>bot'));
  assert.match(inline, /<b>@&lt;b&gt;bot&lt;\/b&gt;<\/b> <span class="who-account">\(&lt;img/);
  assert.equal(whoInline({ account: 'Ann' }), '<b class="who">Ann</b>');
  assert.match(whoInline(null), /Actor not recorded/);
  assert.ok(!whoLines(actor).includes('<img'));
  assert.match(
    whoLines({ account: 'Ann', override: 'Scout' }),
    /<b class="who-primary">Scout<\/b><small class="who-secondary">Ann<\/small>/,
  );
  assert.match(
    avatar({ account: 'ann', override: 'scout' }, 22),
    /class="avatar px22" title="scout \(ann\)" aria-hidden="true">S</,
  );
  assert.match(avatar({ account: 'ann' }, 27), /style="width:27px;height:27px;font-size:12px"/);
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
