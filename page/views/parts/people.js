import { avatarInitial, identityLines, toActor } from '../../model/actors.js';
import { escapeHtml } from './escape.js';
import { avatarFont, sizeClass, sizeStyle } from './sizes.js';

const NOT_RECORDED = 'Actor not recorded';

export function whoInline(actor) {
  const who = toActor(actor);
  if (!who) return `<span class="who who-none">${NOT_RECORDED}</span>`;
  if (who.override) {
    return (
      `<span class="who"><b>@${escapeHtml(who.override)}</b> ` +
      `<span class="who-account">(${escapeHtml(who.account)})</span></span>`
    );
  }
  return `<b class="who">${escapeHtml(who.account)}</b>`;
}

export function whoLines(actor) {
  const { primary, secondary } = identityLines(actor);
  const second = secondary ? `<small class="who-secondary">${escapeHtml(secondary)}</small>` : '';
  return `<span class="who-lines"><b class="who-primary">${escapeHtml(primary)}</b>${second}</span>`;
}

function avatarTitle(who) {
  if (!who) return NOT_RECORDED;
  return who.override ? `${who.override} (${who.account})` : who.account;
}

export function avatar(actor, px = 24) {
  const who = toActor(actor);
  return (
    `<span class="avatar${sizeClass(px)}"${sizeStyle(px, `;font-size:${avatarFont(px)}px`)} ` +
    `title="${escapeHtml(avatarTitle(who))}" aria-hidden="true">${escapeHtml(avatarInitial(who))}</span>`
  );
}
