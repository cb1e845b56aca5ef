// Showing a notice outside the page: the browser's Notifications once the person allows them,
// or a desktop notification through the host. Activating one calls the `onOpen` handler with
// what it is about ({ boardId, itemId }).
export const NOTICE_EVENT = 'elvo-notice';
const ICON_URL = new URL('../mark.svg', import.meta.url).href;

// What activating a notice opens, as the host hands it back: JSON text of { boardId, itemId }.
export function noticeTarget(text) {
  try {
    const value = JSON.parse(String(text));
    const boardId = value?.boardId;
    if (typeof boardId !== 'string' || boardId === '') return null;
    return { boardId, itemId: typeof value.itemId === 'string' && value.itemId !== '' ? value.itemId : null };
  } catch {
    return null;
  }
}

export function browserNotices(win) {
  const Api = typeof win.Notification === 'function' ? win.Notification : null;
  let open = () => {};
  return {
    // "granted", "denied", "default" (not asked yet) or "unsupported".
    state: () => (Api ? Api.permission : 'unsupported'),
    async request() {
      if (!Api) return 'unsupported';
      try {
        return await Api.requestPermission();
      } catch {
        return Api.permission;
      }
    },
    show(notice) {
      if (!Api || Api.permission !== 'granted') return false;
      const shown = new Api(notice.title, { body: notice.body, tag: notice.tag, icon: ICON_URL });
      shown.onclick = () => {
        win.focus?.();
        shown.close();
        open({ boardId: notice.boardId, itemId: notice.itemId ?? null });
      };
      return true;
    },
    onOpen(handler) {
      open = handler;
    },
  };
}

export function desktopNotices(win, desktop) {
  let open = () => {};
  win.addEventListener?.(NOTICE_EVENT, (event) => {
    const target = noticeTarget(event?.detail);
    if (target) open(target);
  });
  return {
    state: () => 'granted',
    request: async () => 'granted',
    show: (notice) =>
      desktop.invoke('send_notification', {
        id: notice.tag,
        title: notice.title,
        body: notice.body,
        target: JSON.stringify({ boardId: notice.boardId, itemId: notice.itemId ?? '' }),
      }),
    onOpen(handler) {
      open = handler;
    },
  };
}
