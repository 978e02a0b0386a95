#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Fills python-dbusmock's NetworkManager mock on the system bus with active connections.

    mockctl.py nm-add KIND...   one active connection per KIND (gsm, pppoe, ethernet, ...), in
                                order; prints their object paths, one a line
    mockctl.py hold NAME...     owns the names and never answers a call (a hung service)
    mockctl.py fail SERVICE PATH INTERFACE METHOD IN-SIGNATURE ERROR-NAME MESSAGE
                                makes the mock's method answer with that D-Bus error
    mockctl.py slow SERVICE PATH INTERFACE METHOD IN-SIGNATURE SECONDS
                                makes the mock's method answer (empty) only after that long
"""
import sys
import time

import dbus

NM = 'org.freedesktop.NetworkManager'
TYPES = {'ethernet': '802-3-ethernet', 'wifi': '802-11-wireless'}


def nm_add(kinds):
    bus = dbus.SystemBus()
    manager = bus.get_object(NM, '/org/freedesktop/NetworkManager')
    settings = dbus.Interface(bus.get_object(NM, '/org/freedesktop/NetworkManager/Settings'),
                              NM + '.Settings')
    mock = dbus.Interface(manager, 'org.freedesktop.DBus.Mock')
    for index, kind in enumerate(kinds):
        name = '%s-%d' % (kind, index)
        connection = settings.AddConnection(dbus.Dictionary({
            'connection': dbus.Dictionary({'id': name, 'type': TYPES.get(kind, kind)},
                                          signature='sv')}, signature='sa{sv}'))
        print(mock.AddActiveConnection(dbus.Array([], signature='s'), connection, '/',
                                       str(index), dbus.UInt32(2)))


def hold(names):
    bus = dbus.SystemBus()
    for name in names:
        bus.request_name(name)
    print('held', flush=True)
    time.sleep(120)  # no main loop: calls are never answered


def fail(args):
    service, path, interface, method, in_signature, error, message = args
    mock = dbus.Interface(dbus.SystemBus().get_object(service, path), 'org.freedesktop.DBus.Mock')
    mock.AddMethod(interface, method, in_signature, '',
                   'raise dbus.exceptions.DBusException(%r, name=%r)' % (message, error))


def slow(args):
    service, path, interface, method, in_signature, seconds = args
    mock = dbus.Interface(dbus.SystemBus().get_object(service, path), 'org.freedesktop.DBus.Mock')
    mock.AddMethod(interface, method, in_signature, '',
                   '__import__("time").sleep(%f)' % float(seconds))


if __name__ == '__main__':
    {'nm-add': nm_add, 'hold': hold, 'fail': fail, 'slow': slow}[sys.argv[1]](sys.argv[2:])
