// Links a person wrote into their notes: opened outside the page, through the system's handler on
// the desktop (a browser, or the mail program for mailto; the host refuses what it may not open,
// and says why) and in a new tab in a browser.
// A click with a modifier key or another button never gets here (the controller leaves it to
// the browser).
export function createLinkHandlers({ platform, window: win, toast }) {
  return {
    async 'open-link'(_data, el) {
      const url = el?.getAttribute?.('href') ?? '';
      if (!url) return;
      if (platform.isDesktop) {
        try {
          await platform.desktop.invoke('open_note_link', { url });
        } catch (error) {
          toast(typeof error === 'string' ? error : String(error?.message ?? error));
        }
        return;
      }
      win.open(url, '_blank', 'noopener,noreferrer');
    },
  };
}
