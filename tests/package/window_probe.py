#!/usr/bin/python3
"""Looks at a running desktop program from outside, as assistive technology and a screenshot tool
do: no harness inside it. Needs the program's session bus (AT-SPI) and its X display.

  window_probe.py texts PID SECONDS TEXT...  waits until every TEXT is the name or text of an
                                             accessible object of the program; prints the window's
                                             title, or what it saw when time ran out (exit 1)
  window_probe.py shot XID FILE              writes a PNG of the X window XID
"""
import json
import sys
import time

import gi

gi.require_version('Atspi', '2.0')
gi.require_version('Gdk', '3.0')
gi.require_version('GdkX11', '3.0')
from gi.repository import Atspi, Gdk, GdkX11  # noqa: E402

MAX_DEPTH = 80


def texts_of(node, depth=0, out=None):
    """The names and texts of `node` and everything under it, with the first frame's title."""
    out = out if out is not None else {'texts': set(), 'title': None}
    if node is None or depth > MAX_DEPTH:
        return out
    try:
        name = node.get_name() or ''
        if node.get_role() == Atspi.Role.FRAME and out['title'] is None:
            out['title'] = name
        out['texts'].add(name.strip())
        if 'Text' in node.get_interfaces():
            length = min(Atspi.Text.get_character_count(node), 500)
            out['texts'].add(Atspi.Text.get_text(node, 0, length).strip())
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return out  # the object went away while we looked; the next look sees the new one
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except gi.repository.GLib.Error:
            continue
        texts_of(child, depth + 1, out)
    return out


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def wait_for_texts(pid, seconds, wanted):
    end = time.monotonic() + seconds
    seen = {'texts': set(), 'title': None}
    while time.monotonic() < end:
        app = application(pid)
        if app is not None:
            seen = texts_of(app)
            if all(text in seen['texts'] for text in wanted):
                print(json.dumps({'title': seen['title'], 'application': app.get_name()}))
                return 0
        time.sleep(0.5)
    missing = [text for text in wanted if text not in seen['texts']]
    print(json.dumps({'missing': missing, 'seen': sorted(t for t in seen['texts'] if t)}))
    return 1


def shot(xid, path):
    display = Gdk.Display.get_default()
    window = GdkX11.X11Window.foreign_new_for_display(display, xid)
    pixbuf = Gdk.pixbuf_get_from_window(window, 0, 0, window.get_width(), window.get_height())
    pixbuf.savev(path, 'png', [], [])
    return 0


def main(argv):
    if len(argv) >= 4 and argv[1] == 'texts':
        return wait_for_texts(int(argv[2]), float(argv[3]), argv[4:])
    if len(argv) == 4 and argv[1] == 'shot':
        return shot(int(argv[2], 0), argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
