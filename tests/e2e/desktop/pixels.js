// Whether the page reaches the screen sharp: a marker drawn in the page (a square and a line one
// device pixel wide) is read back from a screenshot, where a page drawn at the screen's scale
// shows only its three exact colours and a page drawn smaller and stretched shows blends.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const MARKER = { left: 200, top: 200, size: 40 }; // CSS pixels
const SQUARE = { at: 10, size: 20 };
const LINE = { left: 32, top: 4, height: 32 };
const COLOURS = { white: '#FFFFFF', green: '#12AB34', black: '#000000' };

// Draws the marker over the page; `ratio` is device pixels per CSS pixel.
export async function placeMarker(window, ratio) {
  await window.eval(`
    const m = document.createElement('div');
    m.id = 'sharpness-marker';
    m.style.cssText = 'position:fixed;z-index:2147483647;left:${MARKER.left}px;top:${MARKER.top}px;width:${MARKER.size}px;height:${MARKER.size}px;background:${COLOURS.white}';
    m.innerHTML = '<div style="position:absolute;left:${SQUARE.at}px;top:${SQUARE.at}px;width:${SQUARE.size}px;height:${SQUARE.size}px;background:${COLOURS.green}"></div>'
      + '<div style="position:absolute;left:${LINE.left}px;top:${LINE.top}px;width:${1 / ratio}px;height:${LINE.height}px;background:${COLOURS.black}"></div>';
    document.body.append(m);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return true;`);
}

// Counts the marker's colours in `png` where the marker's top left corner is device point (x, y):
// { green, black, other }, and what a sharp drawing at `ratio` shows.
export async function readMarker(png, x, y, ratio) {
  const side = Math.round(MARKER.size * ratio) - 2; // inside the marker's own edge
  const { stdout } = await run('convert', [png, '-crop', `${side}x${side}+${x + 1}+${y + 1}`, '+repage', 'txt:-'], { maxBuffer: 64 << 20 });
  const seen = { green: 0, black: 0, other: 0 };
  for (const line of stdout.split('\n')) {
    const hex = /#([0-9A-F]{6})/.exec(line)?.[0];
    if (!hex) continue;
    if (hex === COLOURS.green) seen.green++;
    else if (hex === COLOURS.black) seen.black++;
    else if (hex !== COLOURS.white) seen.other++;
  }
  const sharp = { green: Math.round(SQUARE.size * ratio) ** 2, black: Math.round(LINE.height * ratio), other: 0 };
  return { seen, sharp };
}

// The device point of the marker's top left corner in `png`, found by its green square, or null.
export async function findMarker(png, ratio) {
  const { stdout } = await run('convert', [png, '-fill', 'black', '+opaque', COLOURS.green, '-fill', 'white', '-opaque', COLOURS.green, '-trim', '-format', '%w %h %X %Y', 'info:']);
  const [w, h, x, y] = stdout.trim().split(' ').map(Number);
  if (w !== Math.round(SQUARE.size * ratio) || h !== w) return null;
  const inset = Math.round(SQUARE.at * ratio);
  return [x - inset, y - inset];
}
