// Notes as read: CommonMark through markdown-it, with raw HTML shown as text, links only to
// http, https and mailto addresses, and images never loaded (an image becomes a link to it).
// Every link names the action that opens it outside the page, in the system browser on the
// desktop.
import markdownit from '../../vendor/markdown-it.js';
import { escapeHtml } from './escape.js';

const OPENABLE = /^(https?:\/\/|mailto:)/i;

const md = markdownit('commonmark', { html: false, linkify: false, typographer: false });
// An address of any other scheme (javascript:, data:, file:, a relative one) stays plain text.
md.validateLink = (url) => OPENABLE.test(String(url).trim());

function linkAttrs(token) {
  const href = token.attrGet('href') ?? '';
  if (!token.attrGet('title')) token.attrSet('title', href);
  token.attrSet('target', '_blank');
  token.attrSet('rel', 'noopener noreferrer');
  token.attrSet('data-action', 'open-link');
}

md.renderer.rules.link_open = (tokens, idx, options, env, self) => {
  linkAttrs(tokens[idx]);
  return self.renderToken(tokens, idx, options);
};

md.renderer.rules.image = (tokens, idx, options, env, self) => {
  const token = tokens[idx];
  const src = token.attrGet('src') ?? '';
  const alt = self.renderInlineAsText(token.children ?? [], options, env).trim();
  const link = new token.constructor('link_open', 'a', 1);
  link.attrSet('href', src);
  if (token.attrGet('title')) link.attrSet('title', token.attrGet('title'));
  linkAttrs(link);
  return `${self.renderToken([link], 0, options)}${escapeHtml(alt || src)}</a>`;
};

// The notes as markup, or the empty text when there are none.
export function renderNotes(text) {
  const source = String(text ?? '');
  if (source.trim() === '') return '';
  return `<div class="md">${md.render(source)}</div>`;
}
