// Writes the header while keeping the caption row that the window-caption script filled with
// the window's buttons: those are built once and must survive every header redraw.
const written = new WeakMap();
const signatures = new WeakMap();

const isButtonGroup = (node) => node.nodeType === 1 && node.classList.contains('eo-caption-buttons');

export function setHeaderHtml(header, markup) {
  if (written.get(header) === markup) return false;
  const live = header.querySelector('.caption');
  if (live) live.remove();
  written.set(header, markup);
  header.innerHTML = markup;
  const fresh = header.querySelector('.caption');
  if (!fresh) return true;
  const signature = fresh.innerHTML;
  if (!live) {
    signatures.set(fresh, signature);
    return true;
  }
  if (signatures.get(live) !== signature) {
    for (const child of [...live.childNodes]) if (!isButtonGroup(child)) child.remove();
    const leading = [...live.children].find((child) => child.classList.contains('eo-caption-leading'));
    const anchor = leading ? leading.nextSibling : live.firstChild;
    for (const child of [...fresh.childNodes]) live.insertBefore(child, anchor);
    signatures.set(live, signature);
  }
  fresh.replaceWith(live);
  return true;
}
