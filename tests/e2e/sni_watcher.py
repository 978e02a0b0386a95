# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""python-dbusmock template: a StatusNotifierItem watcher on the session bus with one host
registered, as a desktop panel (Plasma, GNOME's AppIndicator extension, XFCE, ...) provides it.

    /usr/bin/python3 -m dbusmock --session -t tests/e2e/sni_watcher.py

The test plays the host through the mock's own interface: it reads RegisteredStatusNotifierItems,
and can set IsStatusNotifierHostRegistered and emit the watcher's signals.
"""
import dbus

BUS_NAME = "org.kde.StatusNotifierWatcher"
MAIN_OBJ = "/StatusNotifierWatcher"
MAIN_IFACE = "org.kde.StatusNotifierWatcher"
SYSTEM_BUS = False


def register_item(self, service):
    """Adds the item as the real watchers do: a bus name alone means its /StatusNotifierItem."""
    items = list(self.Get(MAIN_IFACE, "RegisteredStatusNotifierItems"))
    entry = service if "/" in service else service + "/StatusNotifierItem"
    if entry not in items:
        items.append(entry)
    self.Set(MAIN_IFACE, "RegisteredStatusNotifierItems", dbus.Array(items, signature="s"))
    self.EmitSignal(MAIN_IFACE, "StatusNotifierItemRegistered", "s", [entry])


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        "IsStatusNotifierHostRegistered": dbus.Boolean(parameters.get("host", True)),
        "RegisteredStatusNotifierItems": dbus.Array([], signature="s"),
        "ProtocolVersion": dbus.Int32(0),
    }, signature="sv"))
    mock.AddMethod(MAIN_IFACE, "RegisterStatusNotifierItem", "s", "", register_item)
    mock.AddMethod(MAIN_IFACE, "RegisterStatusNotifierHost", "s", "", "")
