import { categoriesOf } from '../data/store.js';
import { boardCsv, csvFileName } from '../model/csv.js';
import { plural } from './parts/text.js';

const DOWNLOAD_RELEASE_MS = 1000;

// The Settings page's CSV export: reads every item of the chosen board and saves the file
// through the host's dialog (desktop, falling back to the clipboard) or as a download (browser).
export function createExport({ state, actions, platform, win, exportState, chosenBoard, redrawPage }) {
  async function saveOnDesktop(board, text, name) {
    let answer;
    try {
      answer = await platform.desktop.invoke('save_text_file', { suggestedName: name, contents: text });
    } catch {
      await win.navigator.clipboard.writeText(text);
      return `${board.title} copied to the clipboard as CSV. Paste it into a spreadsheet.`;
    }
    return answer ? `Saved to ${answer}.` : '';
  }

  function download(text, name) {
    const doc = win.document;
    const url = win.URL.createObjectURL(new win.Blob([text], { type: 'text/csv;charset=utf-8' }));
    const link = doc.createElement('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    doc.body.append(link);
    link.click();
    link.remove();
    win.setTimeout(() => win.URL.revokeObjectURL(url), DOWNLOAD_RELEASE_MS);
  }

  return async function runExport() {
    const board = chosenBoard();
    if (!board || exportState.busy) return;
    Object.assign(exportState, { busy: true, message: '', error: false });
    redrawPage();
    try {
      const items = await actions.boardExportItems(board.boardId);
      const text = boardCsv(board, categoriesOf(state, board.boardId), items);
      const name = csvFileName(board);
      if (platform.isDesktop) {
        exportState.message = await saveOnDesktop(board, text, name);
      } else {
        download(text, name);
        exportState.message = `${plural(items.length, 'row')} saved as ${name}.`;
      }
    } catch (error) {
      exportState.error = true;
      exportState.message =
        platform.isDesktop && error?.name === 'NotAllowedError'
          ? 'The clipboard could not be reached.'
          : error?.message || 'The export failed.';
    }
    exportState.busy = false;
    redrawPage();
  };
}
