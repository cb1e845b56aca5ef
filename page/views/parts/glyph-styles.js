import { lineIconStyles } from './icons.js';
import { sizeStyles } from './sizes.js';
import { statusSymbolStyles } from './status.js';

// The masks behind line icons and status symbols, built once from the drawing tables and
// added to the document, so the drawings live in one place: the tables.
export function glyphStyles() {
  return `${lineIconStyles()}\n${statusSymbolStyles()}\n${sizeStyles()}`;
}

export function installGlyphStyles(doc) {
  const win = doc.defaultView;
  if (win?.CSSStyleSheet && Array.isArray(doc.adoptedStyleSheets)) {
    const sheet = new win.CSSStyleSheet();
    sheet.replaceSync(glyphStyles());
    doc.adoptedStyleSheets = [...doc.adoptedStyleSheets, sheet];
    return;
  }
  const style = doc.createElement('style');
  style.textContent = glyphStyles();
  doc.head.append(style);
}
