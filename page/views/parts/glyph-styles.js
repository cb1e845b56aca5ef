import { lineIconStyles } from './icons.js';
import { statusSymbolStyles } from './status.js';

// The masks behind line icons and status symbols, built once from the drawing tables and
// adopted by the document, so the drawings live in one place: the tables.
export function glyphStyles() {
  return `${lineIconStyles()}\n${statusSymbolStyles()}`;
}

export function installGlyphStyles(doc) {
  const win = doc.defaultView;
  if (!win?.CSSStyleSheet || doc.adoptedStyleSheets === undefined) return false;
  const sheet = new win.CSSStyleSheet();
  sheet.replaceSync(glyphStyles());
  doc.adoptedStyleSheets = [...doc.adoptedStyleSheets, sheet];
  return true;
}
