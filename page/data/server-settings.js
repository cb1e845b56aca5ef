// Settings kept on the server for the signed-in account: today only automatic archiving.
export const READ_FAILED = 'The setting could not be read.';
export const SAVE_FAILED = 'The setting could not be saved.';
const PATH = 'track/settings/';

const archivingOf = (answer) => answer?.autoArchiveBoards !== false;

export function createServerSettings({ transport, features, onChange = () => {} }) {
  const entry = { status: 'idle', autoArchiveBoards: true, error: '' };
  let loading = false;
  // A failed read is not asked again on every redraw: once per visit to Settings, or on request.
  let askedThisVisit = false;

  async function load() {
    if (loading) return;
    loading = true;
    askedThisVisit = true;
    entry.status = 'loading';
    try {
      const answer = await transport.request(PATH);
      entry.autoArchiveBoards = archivingOf(answer);
      entry.status = 'ready';
      entry.error = '';
    } catch (error) {
      if (features.missing('settings', error)) {
        entry.status = 'unavailable';
        entry.error = '';
      } else {
        entry.status = 'error';
        entry.error = error?.message || READ_FAILED;
      }
    } finally {
      loading = false;
    }
    onChange();
  }

  return {
    state: entry,
    ensure() {
      if (entry.status === 'idle' || (entry.status === 'error' && !askedThisVisit)) load();
      return entry;
    },
    // The person came to Settings again: a failed read may be asked once more.
    visit() {
      askedThisVisit = false;
    },
    retry() {
      if (entry.status === 'error') load();
    },
    async setAutoArchive(value) {
      const old = entry.autoArchiveBoards;
      entry.autoArchiveBoards = Boolean(value);
      entry.error = '';
      onChange();
      try {
        const answer = await transport.request(PATH, { method: 'PATCH', body: { autoArchiveBoards: Boolean(value) } });
        // An answer that does not name the value leaves what was set.
        if (answer && typeof answer === 'object' && 'autoArchiveBoards' in answer)
          entry.autoArchiveBoards = archivingOf(answer);
      } catch (error) {
        entry.autoArchiveBoards = old;
        entry.error = error?.message || SAVE_FAILED;
      }
      onChange();
    },
  };
}
