// Notices of new trouble: after each read, the tasks that newly need attention (model/news) go
// out as one notice per board, through the platform (a desktop notification, or the browser's
// Notifications). The first read after start, or after another sign-in, only sets the ground.
import { newTrouble, noticeOf } from '../model/news.js';
import { systemClock } from './clock.js';

export const NOTIFY_KEY = 'notifyAttention';

// `env`: store (its account), settings, notices (the platform's: state, show), clock.
export function createNotices({ store, settings, notices, clock = systemClock }) {
  let then = null;

  return {
    // `before`: the items shown until this read; `pass`: what the read brought.
    seen(before, pass) {
      const now = clock.now();
      const last = then;
      then = now;
      if (last === null || !settings.get(NOTIFY_KEY) || notices?.state() !== 'granted') return [];
      const news = newTrouble({
        before,
        after: pass.itemsByBoard,
        boards: pass.boards,
        then: last,
        now,
        account: store.state.account,
      });
      const sent = news.map((boardNews) => noticeOf(boardNews, now));
      for (const notice of sent) Promise.resolve(notices.show(notice)).catch(() => {});
      return sent;
    },
    // Another session: its first read sets the ground again.
    reset() {
      then = null;
    },
  };
}
