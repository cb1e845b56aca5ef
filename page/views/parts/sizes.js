// Symbols, icons and avatars come in a handful of pixel sizes, and each is a class: an inline
// style is parsed anew for every element and keeps elements from sharing computed styles, which
// tells on a board of thousands of rows. Any other size falls back to an inline style.
export const SIZES = Object.freeze([14, 15, 16, 17, 18, 19, 20, 22, 24, 25, 28, 30, 31, 32, 34, 36, 40, 44, 56]);
const KNOWN = new Set(SIZES);

// Font size of an avatar's initial for a badge of `px`.
export const avatarFont = (px) => Math.round(px * 0.46);

// ` pxN` to add to a class list, or '' when the size has no class.
export const sizeClass = (px) => (KNOWN.has(px) ? ` px${px}` : '');

// The inline style for a size without a class (`extra` declarations follow), or ''.
export const sizeStyle = (px, extra = '') => (KNOWN.has(px) ? '' : ` style="width:${px}px;height:${px}px${extra}"`);

export function sizeStyles() {
  return SIZES.map((px) => `.px${px}{width:${px}px;height:${px}px}.avatar.px${px}{font-size:${avatarFont(px)}px}`).join(
    '\n',
  );
}
