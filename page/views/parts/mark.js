// Resolved against this module, not the document, so the mark loads under any deep route.
const MARK_URL = new URL('../../mark.svg', import.meta.url).href;

export function appMark(px) {
  return `<img class="mark" src="${MARK_URL}" width="${px}" height="${px}" alt="" draggable="false">`;
}
