// The chart tooltip: the first line of `data-tip` in bold, the rest as plain text, never markup.
const EDGE = 8;
const LIFT = 14;
const FALLBACK_WIDTH = 1200;

export function tipPosition(point, size, windowWidth) {
  const width = windowWidth > 0 ? windowWidth : FALLBACK_WIDTH;
  const left = Math.min(Math.max(EDGE, point.x - size.width / 2), Math.max(EDGE, width - EDGE - size.width));
  const top = Math.max(EDGE, point.y - LIFT - size.height);
  return { left: Math.round(left), top: Math.round(top) };
}

export function installTooltip(root, tip, win) {
  const doc = win.document;
  const show = (el, point) => {
    const text = el.getAttribute('data-tip') || '';
    const cut = text.indexOf('\n');
    const head = doc.createElement('b');
    head.textContent = cut < 0 ? text : text.slice(0, cut);
    tip.replaceChildren(head);
    if (cut >= 0) tip.append(doc.createTextNode(`\n${text.slice(cut + 1)}`));
    tip.hidden = false;
    const box = tip.getBoundingClientRect();
    const at = tipPosition(point, box, win.innerWidth);
    tip.style.left = `${at.left}px`;
    tip.style.top = `${at.top}px`;
  };
  const hide = () => {
    tip.hidden = true;
  };
  root.addEventListener('pointermove', (event) => {
    const el = event.target.closest?.('[data-tip]');
    if (el) show(el, { x: event.clientX, y: event.clientY });
    else if (!tip.hidden) hide();
  });
  root.addEventListener('focusin', (event) => {
    const el = event.target.closest?.('[data-tip]');
    if (!el) return;
    const box = el.getBoundingClientRect();
    show(el, { x: box.left + box.width / 2, y: box.top });
  });
  root.addEventListener('focusout', hide);
  doc.documentElement.addEventListener('pointerleave', hide);
}
