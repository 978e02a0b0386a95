// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/desktop/QtFileDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>

#include "base/Ansi.h"

namespace tallomir {

QtFileDialog::~QtFileDialog() {
    if (dialog_ && !dialog_->parent())
        delete dialog_.data();
}

namespace {

/// The dialog's "Type" column in Spanish: Qt's catalogue lacks these texts.
class FileTypes : public QFileIconProvider {
  public:
    QString type(const QFileInfo& info) const override {
        if (info.isDir())
            return QStringLiteral("Carpeta");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Archivo")
                                : QStringLiteral("Archivo ") + suffix.toUpper();
    }
};

} // namespace

QStringList QtFileDialog::NameFilters(const AnsiString& filter) {
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the patterns from the parentheses that end the filter.
        const QString shown = QLatin1Char('(') + patterns + QLatin1Char(')');
        filters << (description.endsWith(shown) ? description
                                                : description + QLatin1Char(' ') + shown);
    }
    return filters;
}

bool QtFileDialog::Execute(TOpenDialog& dialog) {
    if (!dialog_) {
        dialog_ = new QFileDialog(owner_);
        // Qt's own dialog on every desktop: in Spanish with Qt's catalogue, and the same one
        // that a platform theme or portal would otherwise replace.
        dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
        auto* types = new FileTypes;
        dialog_->setIconProvider(types);
        // The provider lives as long as the dialog, which may outlive this object.
        QObject::connect(dialog_, &QObject::destroyed, [types] { delete types; });
        dialog_->setFileMode(QFileDialog::ExistingFile);
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
        dialog_->setSizeGripEnabled(true);
    }
    QFileDialog& d = *dialog_;
    d.setWindowTitle(ToQString(dialog.Title));
    const QStringList filters = NameFilters(dialog.Filter);
    d.setNameFilters(filters);
    if (dialog.FilterIndex >= 1 && dialog.FilterIndex <= filters.size())
        d.selectNameFilter(filters[dialog.FilterIndex - 1]);
    if (!dialog.InitialDir.empty())
        d.setDirectory(QFile::decodeName(dialog.InitialDir.c_str()));
    d.selectFile(QFile::decodeName(dialog.FileName.c_str()));

    const int result = d.exec();
    // The dialog is kept between openings: the completion list of a typed name must not outlive
    // it on screen, where it would take the next click.
    for (QCompleter* completer : d.findChildren<QCompleter*>())
        completer->popup()->hide();
    if (result != QDialog::Accepted || d.selectedFiles().isEmpty())
        return false;
    dialog.FileName =
        QFile::encodeName(QFileInfo(d.selectedFiles().first()).absoluteFilePath()).toStdString();
    const qsizetype index = filters.indexOf(d.selectedNameFilter());
    if (index >= 0)
        dialog.FilterIndex = static_cast<int>(index) + 1;
    return true;
}

} // namespace tallomir
