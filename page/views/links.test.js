import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createLinkHandlers } from './links.js';

const link = (href) => ({ getAttribute: (name) => (name === 'href' ? href : null) });

test('a note link opens through the host on the desktop, whose refusal is told, and in a new tab in a browser', async () => {
  const calls = [];
  const toasts = [];
  const desktop = {
    invoke: async (command, args) => {
      calls.push([command, args]);
      if (args.url.startsWith('file:')) throw 'Only web and mail addresses can be opened from notes';
    },
  };
  const onDesktop = createLinkHandlers({
    platform: { isDesktop: true, desktop },
    window: {},
    toast: (t) => toasts.push(t),
  });
  await onDesktop['open-link']({}, link('mailto:ann@example.test'));
  await onDesktop['open-link']({}, link('file:///etc/passwd'));
  await onDesktop['open-link']({}, link(''));
  assert.deepEqual(calls, [
    ['open_note_link', { url: 'mailto:ann@example.test' }],
    ['open_note_link', { url: 'file:///etc/passwd' }],
  ]);
  assert.deepEqual(toasts, ['Only web and mail addresses can be opened from notes']);

  const opened = [];
  const inBrowser = createLinkHandlers({
    platform: { isDesktop: false },
    window: { open: (...a) => opened.push(a) },
    toast: () => {},
  });
  await inBrowser['open-link']({}, link('https://x.test/p'));
  assert.deepEqual(opened, [['https://x.test/p', '_blank', 'noopener,noreferrer']]);
});
