#!/usr/bin/python3
"""An independent AT-SPI client (pyatspi) that signs in to the running panel as a screen reader
user would: it finds the panel's window on the accessibility bus, reads the sign-in page's
controls by role and name, types the token into the text field with synthesized keys, performs
the Login button's click action and waits for the control page's buttons. On the custom form it
types a password into a masked row and checks that only its number of characters is exposed.

    accessibility_client.py TOKEN WINDOW_TITLE

Prints one "ok: ..." line per check; exits non-zero with "FAIL: ..." at the first failed one.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# Generous: a loaded machine only makes a step slower, and a step that never happens still fails.
TIMEOUT_S = 60


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def ok(message):
    print(f"ok: {message}", flush=True)


def pump():
    """Lets pyatspi deliver the events it has received."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, probe):
    deadline = time.monotonic() + TIMEOUT_S
    while time.monotonic() < deadline:
        pump()
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    fail(f"timed out waiting for {what}")


def descendants(node):
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is None:
            continue
        yield child
        yield from descendants(child)


def states(node):
    return node.getState()


def is_showing(node):
    return states(node).contains(pyatspi.STATE_SHOWING)


def find(root, role, name=None):
    """The showing descendants of `root` with the role (and the name, when given)."""
    return [
        node
        for node in descendants(root)
        if node.getRole() == role and (name is None or node.name == name) and is_showing(node)
    ]


def find_one(root, role, name):
    return wait_for(f"a showing {role} named {name!r}",
                    lambda: (find(root, role, name) or [None])[0])


def find_window(title):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is not None and window.name == title:
                return window
    return None


def pointer_at():
    """Where the X server has the pointer, as (x, y)."""
    shell = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True,
                           text=True, check=False).stdout
    place = dict(line.split("=", 1) for line in shell.splitlines() if "=" in line)
    return int(place.get("X", -1)), int(place.get("Y", -1))


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def main():
    token, title = sys.argv[1], sys.argv[2]
    events = []
    pyatspi.Registry.registerEventListener(
        lambda event: events.append((event.type, event.source_role, event.detail1)),
        "object:state-changed:showing", "object:state-changed:focused",
        "object:children-changed")

    window = wait_for("the panel's window on the accessibility bus", lambda: find_window(title))
    ok(f"window {title!r} found, role {window.getRoleName()}")

    # The sign-in page, by role and name.
    field = find_one(window, pyatspi.ROLE_TEXT, "Please enter the authorization serial number.")
    login = find_one(window, pyatspi.ROLE_PUSH_BUTTON, "Login")
    find_one(window, pyatspi.ROLE_PUSH_BUTTON, "Purchase server")
    find_one(window, pyatspi.ROLE_LABEL,
             "If you have forgotten the serial number, please check the order details.")
    if states(login).contains(pyatspi.STATE_SENSITIVE):
        fail("Login is usable before a token is typed")
    action = login.queryAction()
    if action.nActions != 1 or action.getName(0) != "click":
        fail(f"Login's actions are not one click: {[action.getName(i) for i in range(action.nActions)]}")
    ok("sign-in page read: token field, Login (insensitive, action click), Purchase, hint label")

    # Type the token: the field takes the focus, the pointer rests on it (the display has no
    # window manager: keys go to the window under the pointer), and the keys are synthesized.
    component = field.queryComponent()
    if not component.grabFocus():
        fail("the token field did not take the focus")
    wait_for("the token field's focused state", lambda: states(field).contains(pyatspi.STATE_FOCUSED))
    x, y, width, height = component.getExtents(pyatspi.DESKTOP_COORDS)
    if width <= 0 or height <= 0:
        fail(f"the token field has no extents: {x},{y} {width}x{height}")
    pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, pyatspi.MOUSE_ABS)
    wait_for("the pointer on the token field",
             lambda: pointer_at() == (x + width // 2, y + height // 2))
    pyatspi.Registry.generateKeyboardEvent(0, token, pyatspi.KEY_STRING)
    wait_for("the typed token in the field", lambda: text_of(field) == token)
    ok(f"token typed into the field at {x},{y} {width}x{height}; its text reads back")
    wait_for("Login to become usable", lambda: states(login).contains(pyatspi.STATE_SENSITIVE))

    action.doAction(0)
    save = find_one(window, pyatspi.ROLE_PUSH_BUTTON, "Save")
    for name in ("Server restart", "Archive settings"):
        find_one(window, pyatspi.ROLE_PUSH_BUTTON, name)
    modes = [node.name for node in find(window, pyatspi.ROLE_RADIO_BUTTON)]
    if modes != ["Normal Mode", "Casual Mode", "Hard Mode", "Custom"]:
        fail(f"the mode options are {modes}")
    if find(window, pyatspi.ROLE_TEXT, "Please enter the authorization serial number."):
        fail("the sign-in field still shows")
    wait_for("a children-changed event with the page change",
             lambda: any(kind.startswith("object:children-changed") for kind, _, _ in events))
    ok("Login performed; the control page's buttons and mode options appeared")

    # A masked row of the custom form: what is typed is never exposed, only its length.
    custom = find_one(window, pyatspi.ROLE_RADIO_BUTTON, "Custom")
    custom.queryAction().doAction(0)
    wait_for("Custom to be checked", lambda: states(custom).contains(pyatspi.STATE_CHECKED))
    password = find_one(window, pyatspi.ROLE_PASSWORD_TEXT, "Admin Password")
    password.queryEditableText().setTextContents("hunter22")
    wait_for("the password's length", lambda: password.queryText().characterCount == 8)
    exposed = text_of(password)
    if exposed != "*" * 8 or "hunter" in exposed:
        fail(f"the masked row exposes {exposed!r}")
    ok("masked password row exposes only its length (8 characters as '*')")

    # The confirmation pop-up is an alert, named by its message, announced as it shows.
    find_one(window, pyatspi.ROLE_RADIO_BUTTON, "Casual Mode").queryAction().doAction(0)
    save.queryAction().doAction(0)
    alert = find_one(window, pyatspi.ROLE_ALERT, None)
    if not alert.name.startswith("Saving modified data requires a server restart."):
        fail(f"the pop-up is named {alert.name!r}")
    wait_for("the alert's showing event",
             lambda: any(kind == "object:state-changed:showing" and role == pyatspi.ROLE_ALERT
                         and detail == 1 for kind, role, detail in events))
    ok("the confirmation pop-up is an alert named by its message, announced as it shows")


if __name__ == "__main__":
    main()
