#!/usr/bin/python3
"""A desktop portal's Inhibit and a power manager's org.freedesktop.PowerManagement.Inhibit on
the session bus, as small as the program needs them; Held() lists what is held, one string
each: "portal FLAGS WINDOW REASON" or "power APPLICATION REASON".

    inhibit_mock.py [portal] [power]   the services to own (both when none is named)
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL = 'org.freedesktop.portal.Desktop'
POWER = 'org.freedesktop.PowerManagement'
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


class Portal(dbus.service.Object):
    count = 0

    @dbus.service.method('org.freedesktop.portal.Inhibit', in_signature='sua{sv}',
                         out_signature='o', sender_keyword='sender')
    def Inhibit(self, window, flags, options, sender=None):
        Portal.count += 1
        path = '/org/freedesktop/portal/desktop/request/%s/t%d' % (
            sender[1:].replace('.', '_'), Portal.count)
        Request(self.connection, path)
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


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    wanted = sys.argv[1:] or ['portal', 'power']
    names = []
    if 'portal' in wanted:
        Portal(bus, '/org/freedesktop/portal/desktop')
        names.append(dbus.service.BusName(PORTAL, bus))
    if 'power' in wanted:
        Power(bus, '/org/freedesktop/PowerManagement/Inhibit')
        names.append(dbus.service.BusName(POWER, bus))
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()
