// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The time zone of the TZ variable, set by a test for the life of a scope.
#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace tallomir::test {

/// Sets TZ for the life of the scope and puts back what was there (or nothing).
class Zone {
  public:
    explicit Zone(const QByteArray& name)
        : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        Set(name);
    }
    ~Zone() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;
    /// Changes the zone in force inside the scope.
    static void Set(const QByteArray& name) {
        qputenv("TZ", name);
        tzset();
    }

  private:
    QByteArray old_;
    bool had_;
};

} // namespace tallomir::test
