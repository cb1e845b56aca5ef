import { statusInfo } from '../../core.js';

// Status symbols are drawn from the glyph data alone, so one table decides every status's look.
const RING = 'cx="12" cy="12" r="9.6" fill="none" stroke="currentColor" stroke-width="2.2"';

const BASES = {
  outline: `<circle ${RING}/>`,
  half: `<circle ${RING}/><path d="M12 3.4A8.6 8.6 0 0 0 12 20.6Z" fill="currentColor"/>`,
  filled: '<circle cx="12" cy="12" r="10.9" fill="currentColor"/>',
  dashed: `<circle ${RING} stroke-dasharray="3.7 3.1" stroke-linecap="round"/>`,
};

// Marks on a fill take the on-fill colour through the `on-f` / `on-s` classes of the look.
const ON_STROKE = 'class="on-s" fill="none" stroke="#fff" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"';
const IN_TONE = 'fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"';

const MARKS = {
  none: '',
  bars:
    '<rect class="on-f" fill="#fff" x="8" y="7.2" width="2.8" height="9.6" rx="0.9"/>' +
    '<rect class="on-f" fill="#fff" x="13.2" y="7.2" width="2.8" height="9.6" rx="0.9"/>',
  tick: `<polyline ${ON_STROKE} points="7.2,12.5 10.5,15.8 16.9,8.9"/>`,
  minus: `<line ${ON_STROKE} x1="7.3" y1="12" x2="16.7" y2="12"/>`,
  skip:
    '<polygon class="on-f" fill="#fff" points="6.6,7.4 11.6,12 6.6,16.6"/>' +
    '<polygon class="on-f" fill="#fff" points="12.2,7.4 17.2,12 12.2,16.6"/>',
  slash: `<line ${IN_TONE} x1="6.3" y1="6.3" x2="17.7" y2="17.7"/>`,
  fall: `<path ${IN_TONE} d="M8.6 8.4L15.2 15M15.4 10.2V15.4H10.2"/>`,
  cross: `<path ${IN_TONE} d="M8.5 8.5L15.5 15.5M15.5 8.5L8.5 15.5"/>`,
};

export function statusSymbol(status, px = 20, label = false) {
  const info = statusInfo(status);
  const { base, mark } = info.glyph;
  const a11y = label ? `role="img" aria-label="${info.label}"` : 'aria-hidden="true"';
  return (
    `<svg class="sym tone-${info.tone}" data-status="${info.key}" width="${px}" height="${px}" ` +
    `viewBox="0 0 24 24" ${a11y} focusable="false">${BASES[base] ?? BASES.outline}${MARKS[mark] ?? ''}</svg>`
  );
}

export function statusPill(status, px = 16) {
  const info = statusInfo(status);
  return (
    `<span class="pill tint-${info.tone}" data-status="${info.key}">` +
    `${statusSymbol(info.key, px)}<span class="pill-label">${info.label}</span></span>`
  );
}
