// Suite icon set: name -> ready SVG text, drawn on a 24-unit box in the current text colour
// so that it follows the theme. A classic script (globals ShellIcons and Icons).
(function (root) {
  'use strict';

  const svg = (body) =>
    '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" ' +
    'stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" ' +
    'focusable="false">' +
    body +
    '</svg>';

  const ICONS = {
    open: svg(
      '<path d="M14 4h6v6"/><path d="M20 4l-9 9"/><path d="M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5"/>',
    ),
    copy: svg(
      '<rect x="8" y="8" width="12" height="12" rx="2"/><path d="M16 8V5a1 1 0 0 0-1-1H5a1 1 0 0 0-1 1v10a1 1 0 0 0 1 1h3"/>',
    ),
    folderOpen: svg(
      '<path d="M3 19V6a1 1 0 0 1 1-1h5l2 2h7a1 1 0 0 1 1 1v2"/><path d="M3 19l3-8h15l-3 8z" fill="currentColor" fill-opacity=".12"/>',
    ),
    section: svg(
      '<path d="M4 6h16"/><path d="M8 12h12"/><path d="M8 18h12"/><circle cx="4.5" cy="12" r="1" fill="currentColor"/><circle cx="4.5" cy="18" r="1" fill="currentColor"/>',
    ),
    cut: svg(
      '<circle cx="6" cy="18" r="3"/><circle cx="18" cy="18" r="3"/><path d="M8.2 16L19 4"/><path d="M15.8 16L5 4"/>',
    ),
    paste: svg(
      '<rect x="5" y="4" width="14" height="17" rx="2"/><path d="M9 4V3h6v1"/><rect x="9" y="2.5" width="6" height="3" rx="1" fill="currentColor" fill-opacity=".12"/>',
    ),
    selectAll: svg('<rect x="4" y="4" width="16" height="16" rx="2" stroke-dasharray="3 3"/><path d="M8 12l3 3 5-6"/>'),
    check: svg('<path d="M5 12.5l4.5 4.5L19 7"/>'),
    trash: svg(
      '<path d="M4 7h16"/><path d="M10 11v6"/><path d="M14 11v6"/><path d="M6 7l1 13h10l1-13"/><path d="M9 7V4h6v3"/>',
    ),
    edit: svg('<path d="M4 20h4L19 9l-4-4L4 16z"/><path d="M13 7l4 4"/>'),
    close: svg('<path d="M6 6l12 12"/><path d="M18 6L6 18"/>'),
  };

  root.ShellIcons = Object.freeze(ICONS);
  root.Icons = root.ShellIcons;
})(globalThis);
