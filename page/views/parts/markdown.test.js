import assert from 'node:assert/strict';
import { test } from 'node:test';
import { renderNotes } from './markdown.js';

const hrefs = (markup) => [...markup.matchAll(/<a href="([^"]*)"/g)].map((m) => m[1]);

test('CommonMark renders; raw HTML stays text', () => {
  const html = renderNotes(
    '# Plan\n\n1. **Ship** `v2`\n2. _Tell_ people\n\n> quoted\n\n<b onclick="x()">raw</b>\n\n<script>alert(1)</script>',
  );
  for (const piece of [
    '<h1>Plan</h1>',
    '<ol>',
    '<strong>Ship</strong>',
    '<code>v2</code>',
    '<em>Tell</em>',
    '<blockquote>',
  ]) {
    assert.ok(html.includes(piece), piece);
  }
  assert.ok(html.includes('&lt;b onclick=&quot;x()&quot;&gt;raw&lt;/b&gt;') && html.includes('&lt;script&gt;'));
  assert.doesNotMatch(html, /<(script|b|img|iframe)\b/);
  assert.equal(renderNotes('  \n '), '');
  assert.equal(renderNotes(null), '');
});

test('links only to http, https and mailto; every other address stays text', () => {
  const cases = [
    ['[a](https://x.test/p?q=1)', ['https://x.test/p?q=1']],
    ['[a](http://x.test)', ['http://x.test']],
    ['<https://auto.test/x>', ['https://auto.test/x']],
    ['[m](mailto:ann@example.test)', ['mailto:ann@example.test']],
    ['[a](javascript:alert(1))', []],
    ['[a](JaVaScRiPt:alert(1))', []],
    ['<javascript:alert(1)>', []],
    ['[a][r]\n\n[r]: javascript:alert(1)', []],
    ['[a](data:text/html,<script>alert(1)</script>)', []],
    ['[a](vbscript:msgbox)', []],
    ['[a](file:///etc/passwd)', []],
    ['[a](/track/b/1)', []],
    ['[a](//evil.test/x)', []],
    ['[a](http://x.test"onmouseover="alert(1))', ['http://x.test%22onmouseover=%22alert(1)']],
  ];
  for (const [source, want] of cases) assert.deepEqual(hrefs(renderNotes(source)), want, source);
  const link = renderNotes('[a](https://x.test)');
  assert.match(link, /target="_blank" rel="noopener noreferrer" data-action="open-link"/);
});

test('images are never loaded: an image is a link to it, named by its text', () => {
  const html = renderNotes(
    '![the chart](https://img.test/c.png "Q3") ![](https://img.test/d.png) ![x](data:image/png;base64,AAAA) ![y](javascript:alert(1))',
  );
  assert.doesNotMatch(html, /<img\b/);
  assert.deepEqual(hrefs(html), ['https://img.test/c.png', 'https://img.test/d.png']);
  assert.ok(
    html.includes('title="Q3"') && html.includes('>the chart</a>') && html.includes('>https://img.test/d.png</a>'),
  );
});
