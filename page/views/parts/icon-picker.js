import { sameId } from '../../core/records.js';
import { ACCEPT } from '../../data/icons.js';
import { escapeHtml } from './escape.js';
import { lineIcon } from './icons.js';
import { BUILTIN_NAMES, taskIcon } from './task-icon.js';

function recentBody(picker, current, src) {
  const { recent } = picker;
  if (recent === null || recent === undefined) return '<p class="picker-note">Loading recent images</p>';
  if (!Array.isArray(recent)) return '<p class="picker-note">Recent images could not be loaded.</p>';
  if (recent.length === 0) return '<p class="picker-note">Images you upload appear here.</p>';
  const cells = recent.map((entry) => {
    const chosen = current?.kind === 'image' && sameId(current.iconId, entry.iconId);
    return (
      `<div class="picker-cell${chosen ? ' is-current' : ''}">` +
      `<button type="button" class="picker-pick" data-action="pick-icon" data-icon-id="${escapeHtml(entry.iconId)}" ` +
      `data-icon-url="${escapeHtml(entry.url)}" aria-label="Use this image" aria-pressed="${chosen}">` +
      `${taskIcon({ kind: 'image', url: entry.url }, 40, src)}</button>` +
      `<button type="button" class="picker-x" data-action="delete-icon" data-icon-id="${escapeHtml(entry.iconId)}" ` +
      `aria-label="Remove this image from Recent images" title="Remove from Recent">${lineIcon('close', 14)}</button>` +
      '</div>'
    );
  });
  return `<div class="picker-grid">${cells.join('')}</div>`;
}

function builtinBody(current) {
  const cells = BUILTIN_NAMES.map((name) => {
    const chosen = current?.kind === 'builtin' && current.name === name;
    return (
      `<div class="picker-cell${chosen ? ' is-current' : ''}">` +
      `<button type="button" class="picker-pick" data-action="pick-icon" data-icon-name="${name}" ` +
      `aria-label="${name}" title="${name}" aria-pressed="${chosen}">${lineIcon(name, 24)}</button></div>`
    );
  });
  return `<div class="picker-grid">${cells.join('')}</div>`;
}

export function renderIconPicker(picker = {}, ctx = {}) {
  const current = picker.current || null;
  const busy = Boolean(picker.busy);
  const remove = current
    ? `<button type="button" class="btn btn-link" data-action="remove-icon">${lineIcon('trash', 16)}Remove icon</button>`
    : '';
  return (
    '<div class="picker">' +
    `<div class="picker-drop" data-drop="icon"${busy ? ' aria-busy="true"' : ''}>` +
    `${lineIcon('upload', 24)}<span class="picker-drop-text">${busy ? 'Uploading' : 'Drop image here'}</span>` +
    `<label class="btn btn-small picker-upload">Upload image<input type="file" class="vh" accept="${escapeHtml(ACCEPT)}" data-icon-file${busy ? ' disabled' : ''}></label>` +
    '<small class="picker-types">PNG · JPG · SVG · WebP · GIF · ICO</small></div>' +
    `<p class="picker-error" role="alert">${escapeHtml(picker.error || '')}</p>` +
    `<h3 class="picker-head">Recent images</h3>${recentBody(picker, current, ctx.iconSrc)}` +
    `<h3 class="picker-head">Built-in icons</h3>${builtinBody(current)}` +
    `${remove}</div>`
  );
}
