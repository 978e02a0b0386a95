#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""A desktop portal's Inhibit, gnome-session's org.gnome.SessionManager.Inhibit and a power
manager's org.freedesktop.PowerManagement.Inhibit on the session bus, as small as the program
needs them; Held() lists what is held, one string each: "portal FLAGS WINDOW REASON",
"session APP-ID XID FLAGS REASON" or "power APPLICATION REASON".

    inhibit_mock.py [portal] [power] [session] [portal-refuses] [session-refuses]

The services to own (portal and power when none is named). gnome-session refuses an empty
application id as the real one does, and every request with session-refuses; with
portal-refuses the portal's request answers Response 2 (as when its back end was refused).
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL = 'org.freedesktop.portal.Desktop'
POWER = 'org.freedesktop.PowerManagement'
SESSION = 'org.gnome.SessionManager'
MOCK = 'org.freedesktop.DBus.Mock'

held = {}


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path

    @dbus.service.method('org.freedesktop.portal.Request', in_signature='', out_signature='')
    def Close(self):
        held.pop(self.path, None)
        self.remove_from_connection()

    @dbus.service.signal('org.freedesktop.portal.Request', signature='ua{sv}')
    def Response(self, response, results):
        pass


class Portal(dbus.service.Object):
    count = 0
    refuses = False

    @dbus.service.method('org.freedesktop.portal.Inhibit', in_signature='sua{sv}',
                         out_signature='o', sender_keyword='sender')
    def Inhibit(self, window, flags, options, sender=None):
        Portal.count += 1
        token = options.get('handle_token', 't%d' % Portal.count)
        path = '/org/freedesktop/portal/desktop/request/%s/%s' % (
            sender[1:].replace('.', '_'), token)
        request = Request(self.connection, path)
        if Portal.refuses:
            def refuse():
                request.Response(dbus.UInt32(2), dbus.Dictionary({}, signature='sv'))
                request.remove_from_connection()
                return False
            GLib.timeout_add(50, refuse)
        else:
            held[path] = 'portal %d %s %s' % (flags, window or '-', options.get('reason', ''))
        return path

    @dbus.service.method(MOCK, in_signature='', out_signature='as')
    def Held(self):
        return sorted(held.values())


class Power(dbus.service.Object):
    cookie = 0

    @dbus.service.method('org.freedesktop.PowerManagement.Inhibit', in_signature='ss',
                         out_signature='u')
    def Inhibit(self, application, reason):
        Power.cookie += 1
        held[Power.cookie] = 'power %s %s' % (application, reason)
        return dbus.UInt32(Power.cookie)

    @dbus.service.method('org.freedesktop.PowerManagement.Inhibit', in_signature='u',
                         out_signature='')
    def UnInhibit(self, cookie):
        held.pop(int(cookie), None)

    @dbus.service.method(MOCK, in_signature='', out_signature='as')
    def Held(self):
        return sorted(held.values())


class Session(dbus.service.Object):
    cookie = 1000
    refuses = False

    @dbus.service.method(SESSION, in_signature='susu', out_signature='u')
    def Inhibit(self, app_id, xid, reason, flags):
        if not app_id:
            raise dbus.exceptions.DBusException('Application ID not specified',
                                                name=SESSION + '.GeneralError')
        if Session.refuses:
            raise dbus.exceptions.DBusException('Not now', name=SESSION + '.GeneralError')
        Session.cookie += 1
        held[Session.cookie] = 'session %s %d %d %s' % (app_id, xid, flags, reason)
        return dbus.UInt32(Session.cookie)

    @dbus.service.method(SESSION, in_signature='u', out_signature='')
    def Uninhibit(self, cookie):
        held.pop(int(cookie), None)

    @dbus.service.method(MOCK, in_signature='', out_signature='as')
    def Held(self):
        return sorted(held.values())


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    wanted = sys.argv[1:] or ['portal', 'power']
    Portal.refuses = 'portal-refuses' in wanted
    Session.refuses = 'session-refuses' in wanted
    names = []
    if 'session' in wanted:
        Session(bus, '/org/gnome/SessionManager')
        names.append(dbus.service.BusName(SESSION, bus))
    if 'portal' in wanted:
        Portal(bus, '/org/freedesktop/portal/desktop')
        names.append(dbus.service.BusName(PORTAL, bus))
    if 'power' in wanted:
        Power(bus, '/org/freedesktop/PowerManagement/Inhibit')
        names.append(dbus.service.BusName(POWER, bus))
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()
