// A board's report for a period, read on demand for its Reports page.
import { createStampedLoader } from './loader.js';

export function createReportLoader({ transport, features, onChange }) {
  const get = createStampedLoader({
    empty: () => ({ report: null }),
    onChange,
    async read(entry, { boardId, weeks }) {
      try {
        entry.report = await transport.request(`track/boards/${boardId}/report/?weeks=${encodeURIComponent(weeks)}`);
        entry.status = 'ready';
      } catch (error) {
        entry.status = features.missing('report', error) ? 'unavailable' : 'error';
        entry.error = error;
      }
    },
  });
  return {
    get: (boardId, weeks, stamp) => get(`${boardId}:${weeks}`, stamp ?? '', { boardId: String(boardId), weeks }),
  };
}
