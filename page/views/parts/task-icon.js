import { escapeHtml } from './escape.js';
import { lineIcon } from './icons.js';
import { sizeClass, sizeStyle } from './sizes.js';

// The names the server accepts as a task's built-in icon, in the picker's order.
export const BUILTIN_NAMES = Object.freeze([
  'file',
  'folder',
  'link',
  'people',
  'gear',
  'chart',
  'fx',
  'database',
  'calendar',
  'chat',
  'pin',
  'flag',
  'resize',
  'refresh',
  'user',
  'table',
  'box',
  'sheet',
  'clock',
  'printer',
  'image',
  'bell',
  'lock',
  'key',
  'cloud',
  'code',
  'bug',
  'bolt',
  'globe',
  'home',
  'mail',
  'book',
  'clipboard',
  'tag',
  'wrench',
  'rocket',
  'shield',
  'star',
]);

const identity = (url) => url;

const box = (px, inner, extra = '') => `<span class="ticon${extra}${sizeClass(px)}"${sizeStyle(px)}>${inner}</span>`;

// A user's image only ever goes into an <img>, never inline, so scripts inside an SVG cannot run.
export function taskIcon(icon, px = 24, src = identity) {
  if (!icon || typeof icon !== 'object') return '';
  if (icon.kind === 'image') {
    const address = (src || identity)(icon.url);
    if (!address) return box(px, '', ' ticon-wait');
    return box(
      px,
      `<img src="${escapeHtml(address)}" alt="" width="${px}" height="${px}" loading="lazy" draggable="false">`,
    );
  }
  if (icon.kind === 'builtin') return box(px, lineIcon(icon.name, Math.round(px * 0.78)), ' ticon-builtin');
  return '';
}
