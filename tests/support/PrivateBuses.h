// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Tests that can reach D-Bus run only on the private buses of tests/support/isolated.sh: the
// machine's own system bus would take a PowerOff for real.
#include <QByteArray>
#include <QtGlobal>

namespace tallomir::test {

inline void RequirePrivateBuses() {
    const QByteArray system = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (qgetenv("TALLOMIR_PRIVATE_BUSES") != "1" || system.isEmpty() ||
        system.contains("/run/dbus/system_bus_socket"))
        qFatal("Refusing to run: start this test through tests/support/isolated.sh, which gives "
               "it private D-Bus buses.");
}

} // namespace tallomir::test
