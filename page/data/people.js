// A board's people and recent activity for its Team page, read on demand.
import { createStampedLoader } from './loader.js';

export const ACTIVITY_LIMIT = 100;

export function createPeopleLoader({ transport, features, onChange }) {
  const get = createStampedLoader({
    empty: () => ({ people: [], events: [] }),
    onChange,
    async read(entry, boardId) {
      try {
        const [people, activity] = await Promise.all([
          transport.request(`track/boards/${boardId}/people/`),
          transport.request(`track/boards/${boardId}/activity/?limit=${ACTIVITY_LIMIT}`),
        ]);
        entry.people = Array.isArray(people?.people) ? people.people : [];
        entry.events = Array.isArray(activity?.events) ? activity.events : [];
        entry.status = 'ready';
      } catch (error) {
        // The Team page needs both routes, so either one missing makes people unavailable.
        entry.status = features.missing('people', error) ? 'unavailable' : 'error';
        entry.error = error;
      }
    },
  });
  return {
    get: (boardId, stamp) => get(String(boardId), stamp ?? '', String(boardId)),
    // After a change to the board's members, which does not move the board's stamp.
    renew: (boardId) => {
      get.renew(String(boardId));
      onChange();
    },
  };
}
