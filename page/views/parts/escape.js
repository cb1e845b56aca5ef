// Every value that comes from data passes through here before it enters markup.
const ESCAPES = [
  [/&/g, '&amp;'],
  [/</g, '&lt;'],
  [/>/g, '&gt;'],
  [/"/g, '&quot;'],
  [/'/g, '&#039;'],
];

export function escapeHtml(value) {
  if (value === null || value === undefined) return '';
  let text = String(value);
  for (const [pattern, entity] of ESCAPES) text = text.replace(pattern, entity);
  return text;
}

// `data-*` attributes for a delegated action; names are our own, values are escaped.
export function dataAttrs(data = {}) {
  let out = '';
  for (const [name, value] of Object.entries(data)) {
    if (value === null || value === undefined || value === false) continue;
    out += ` data-${name}="${escapeHtml(value)}"`;
  }
  return out;
}
