// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <QString>

class QCoreApplication;

namespace tallomir {

/// Installs Qt's own Spanish texts (standard buttons, the file dialog, the edit fields' menu)
/// from Qt's "qtbase_es" catalogue in `folder`, whatever the user's language. The number and
/// time formats stay on the system locale. Returns false, and leaves Qt's English texts, when
/// the catalogue cannot be loaded. Without a folder, Qt's own folder is used.
bool InstallQtTranslations(QCoreApplication& app, const QString& folder);
bool InstallQtTranslations(QCoreApplication& app);

} // namespace tallomir
