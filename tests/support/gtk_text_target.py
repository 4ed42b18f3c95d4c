#!/usr/bin/env python3
# The GTK 3 twin of tevu_text_target: one window with a text entry (or, with --view, a multi-line text
# view) for the integration tests to insert into. Every change of its text is printed as one line
# "text: <text>" (newlines as \n), and "field X Y W H" once the window has the focus, as the Qt target does.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def report(text):
    line = text.replace("\\", "\\\\").replace("\n", "\\n")
    sys.stdout.write("text: " + line + "\n")
    sys.stdout.flush()


def main():
    arguments = sys.argv[1:]
    text = arguments[arguments.index("--text") + 1] if "--text" in arguments else ""
    view = "--view" in arguments

    window = Gtk.Window(title="tevu GTK text target")
    window.set_default_size(420, 120 if view else 40)
    window.move(100, 100)
    window.connect("destroy", Gtk.main_quit)

    if view:
        field = Gtk.TextView()
        buffer = field.get_buffer()
        buffer.set_text(text)
        buffer.place_cursor(buffer.get_end_iter())
        buffer.connect("changed", lambda b: report(b.get_text(b.get_start_iter(), b.get_end_iter(), True)))
    else:
        field = Gtk.Entry()
        field.set_text(text)
        field.connect("changed", lambda entry: report(entry.get_text()))
    window.add(field)

    def focused(*_):
        origin = window.get_window().get_origin()
        x, y = field.translate_coordinates(window, 0, 0)
        allocation = field.get_allocation()
        sys.stdout.write("field %d %d %d %d\n" % (origin[1] + x, origin[2] + y, allocation.width, allocation.height))
        sys.stdout.flush()
        return False

    window.connect("focus-in-event", focused)
    window.show_all()
    field.grab_focus()
    if not view:
        field.select_region(len(text), len(text))
        field.set_position(-1)
    sys.stdout.write("ready %d\n" % os.getpid())
    sys.stdout.flush()
    Gtk.main()


if __name__ == "__main__":
    main()
