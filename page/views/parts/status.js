import { STATUS, statusInfo } from '../../core/statuses.js';
import { maskUrl } from './icons.js';
import { sizeClass, sizeStyle } from './sizes.js';

// Status symbols are drawn from the glyph data alone: the base names one mask and the mark
// another, painted in the tone (or, for marks on a fill, in the on-fill colour of the look).
const RING = "<circle cx='12' cy='12' r='9.6' fill='none' stroke='black' stroke-width='2.2'/>";

export const BASE_DRAWINGS = {
  outline: RING,
  half: `${RING}<path d='M12 3.4A8.6 8.6 0 0 0 12 20.6Z'/>`,
  filled: "<circle cx='12' cy='12' r='10.9'/>",
  dashed:
    "<circle cx='12' cy='12' r='9.6' fill='none' stroke='black' stroke-width='2.2' stroke-dasharray='3.7 3.1' stroke-linecap='round'/>",
};

const ON_FILL = "fill='none' stroke='black' stroke-width='2.4' stroke-linecap='round' stroke-linejoin='round'";
const IN_TONE = "fill='none' stroke='black' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'";

export const MARK_DRAWINGS = {
  bars: "<rect x='8' y='7.2' width='2.8' height='9.6' rx='0.9'/><rect x='13.2' y='7.2' width='2.8' height='9.6' rx='0.9'/>",
  tick: `<polyline ${ON_FILL} points='7.2,12.5 10.5,15.8 16.9,8.9'/>`,
  minus: `<line ${ON_FILL} x1='7.3' y1='12' x2='16.7' y2='12'/>`,
  skip: "<polygon points='6.6,7.4 11.6,12 6.6,16.6'/><polygon points='12.2,7.4 17.2,12 12.2,16.6'/>",
  slash: `<line ${IN_TONE} x1='6.3' y1='6.3' x2='17.7' y2='17.7'/>`,
  fall: `<path ${IN_TONE} d='M8.6 8.4L15.2 15M15.4 10.2V15.4H10.2'/>`,
  cross: `<path ${IN_TONE} d='M8.5 8.5L15.5 15.5M15.5 8.5L8.5 15.5'/>`,
};

// The symbol is marked with its status key, and the glyph sheet draws each key from the table.
export function statusSymbol(status, px = 20, label = false) {
  const info = statusInfo(status);
  const a11y = label ? `role="img" aria-label="${info.label}"` : 'aria-hidden="true"';
  return `<i class="sym${sizeClass(px)}" data-status="${info.key}"${sizeStyle(px)} ${a11y}></i>`;
}

export function statusPill(status, px = 16) {
  const info = statusInfo(status);
  return (
    `<span class="pill tint-${info.tone}" data-status="${info.key}">` +
    `${statusSymbol(info.key, px)}${info.label}</span>`
  );
}

const maskRule = (inner) => {
  const url = maskUrl(inner, '');
  return `-webkit-mask-image:${url};mask-image:${url}`;
};

// Per status: the symbol itself is the tone seen through one mask holding the base and a mark
// drawn in the tone; a mark on a fill is its own layer in the on-fill colour, inside the base.
// One element and at most one pseudo-element per symbol keeps rows of symbols cheap to lay out
// and paint, and masks are set directly so that no element resolves a long value of its own.
export function statusSymbolStyles() {
  return Object.values(STATUS)
    .map(({ key, tone, glyph }) => {
      const sel = `.sym[data-status="${key}"]`;
      const mark = MARK_DRAWINGS[glyph.mark] ?? '';
      const own = glyph.markTone === 'status' ? BASE_DRAWINGS[glyph.base] + mark : BASE_DRAWINGS[glyph.base];
      const rule = `${sel}{color:var(--st-${tone});${maskRule(own)}}`;
      return glyph.markTone === 'white' && mark ? `${rule}\n${sel}::after{content:"";${maskRule(mark)}}` : rule;
    })
    .join('\n');
}
