// Every value that comes from data passes through here before it enters markup. Most texts hold
// none of the five characters, so one test answers them without building a new string.
const SPECIAL = /[&<>"']/;
const SPECIALS = /[&<>"']/g;
const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#039;' };
const entity = (char) => ENTITIES[char];

export function escapeHtml(value) {
  if (value === null || value === undefined) return '';
  const text = typeof value === 'string' ? value : String(value);
  return SPECIAL.test(text) ? text.replace(SPECIALS, entity) : text;
}

// A value inside a quoted attribute selector: `[data-item="${cssValue(id)}"]`.
export const cssValue = (value) => String(value).replace(/["\\]/g, '\\$&');

// `data-*` attributes for a delegated action; names are our own, values are escaped.
export function dataAttrs(data = {}) {
  let out = '';
  for (const [name, value] of Object.entries(data)) {
    if (value === null || value === undefined || value === false) continue;
    out += ` data-${name}="${escapeHtml(value)}"`;
  }
  return out;
}
