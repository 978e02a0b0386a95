// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The inactivity monitor's handlers of the main window: the sampling step, the reset of the
// receive window and the inactivity option.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "base/Ansi.h"
#include "monitor/NumberFormat.h"
#include "monitor/RcvWindow.h"
#include "monitor/StatsRegistry.h"
#include "platform/NetworkLinks.h"
#include "window/TfrmPrincipal.h"

namespace tallomir {

namespace {

const QString RateUnit = QStringLiteral(" Bytes/s");
const QString BytesUnit = QStringLiteral(" Bytes");

QString MeanCaption(const QString& minutes) {
    return QStringLiteral("Media de ") + minutes + QStringLiteral(" minutos:");
}

QString ReceivedCaption(const QString& minutes) {
    return QStringLiteral("Rcv. en ") + minutes + QStringLiteral(" minutos:");
}

// Where the bytes were counted, for the end's line in the record.
AnsiString OverLinks(const std::vector<AnsiString>& links) {
    return links.empty() ? AnsiString(" (no hay ninguna conexi\xF3n que contar)")
                         : " por " + JoinLinkNames(links);
}

} // namespace

bool TfrmPrincipal::SampleTick() {
    if (--SampleTicks != 0)
        return false;
    SampleTicks = SamplePeriodTicks;

    const BytesReading reading = StatsRegistry->ReadBytesReceived();
    ShowCountedLinks();
    RcvWindow->AddSample(platform().clock->Now(), reading.total);
    const std::int32_t minutes = ParseInteger(ToAnsi(edtMinimoMinutos->text()));
    const std::int32_t minimumBytes = ParseInteger(ToAnsi(edtMinimoBytes->text()));
    RcvWindow->TrimWindow(minutes);

    const double span = RcvWindow->WindowSeconds();
    const std::uint64_t bytes = RcvWindow->WindowBytes();
    const ILocale& locale = *platform().locale;
    if (span > 0.0)
        lblMediaRatioRcv->setText(
            ToQString(FormatRate(static_cast<double>(bytes) / span, locale.ThousandSeparator(),
                                 locale.DecimalSeparator())) +
            RateUnit);
    const QString shown = QString::number(ShownMinutes(span));
    Label3->setText(MeanCaption(shown));
    lblRatioRcv->setText(ToQString(FormatRate(RcvWindow->CurrentRate(), locale.ThousandSeparator(),
                                              locale.DecimalSeparator())) +
                         RateUnit);
    Label4->setText(ReceivedCaption(shown));
    lblBytesRcv->setText(
        ToQString(FormatByteCount(static_cast<double>(bytes), locale.ThousandSeparator())) +
        BytesUnit);
    if (!InactivityVerdict(minutes, minimumBytes, span, bytes))
        return false;
    // The line goes to the record before the end's actions are requested.
    Record("Fin de la cuenta atr\xE1s por inactividad: menos de " +
           std::to_string(static_cast<std::uint32_t>(minimumBytes)) + " bytes recibidos en " +
           std::to_string(minutes) + " minutos" +
           OverLinks(platform().links ? platform().links->Counted() : std::vector<AnsiString>()) +
           ".");
    return true;
}

void TfrmPrincipal::ShowCountedLinks() {
    if (!platform().links)
        return;
    const std::vector<AnsiString> links = platform().links->Counted();
    const bool named = !platform().links->Named().empty();
    chkActuarPorInactividad->setToolTip(
        links.empty()
            ? QStringLiteral("Ahora no hay ninguna conexi\u00f3n que contar")
            : QStringLiteral("Cuenta lo que llega por ") + ToQString(JoinLinkNames(links)) +
                  (named ? QStringLiteral(" (nombrada con --red)") : QString()));
}

void TfrmPrincipal::ShowMinimumFields(bool on) {
    const QColor colour = on ? QColor(Qt::white) : palette().color(QPalette::Window);
    for (QLineEdit* field : {edtMinimoBytes, edtMinimoMinutos}) {
        field->setEnabled(on);
        SetColour(field, QPalette::Base, colour);
    }
}

void TfrmPrincipal::ResetWindow() {
    SampleTicks = SamplePeriodTicks;
    lblRatioRcv->setText(QStringLiteral("0") + RateUnit);
    lblMediaRatioRcv->setText(QStringLiteral("0") + RateUnit);
    Label3->setText(MeanCaption(edtMinimoMinutos->text()));
    Label4->setText(ReceivedCaption(edtMinimoMinutos->text()));
    lblBytesRcv->setText(QStringLiteral("---") + BytesUnit);
    RcvWindow->Clear();
}

void TfrmPrincipal::chkActuarPorInactividadClick(QObject* sender) {
    // A link named from outside holds for its countdown alone: the end of a run (the stop calls
    // this handler as the window) and the option switched off give the choice back to the
    // machine, before the check below looks at the links.
    if (platform().links && (sender == this || !chkActuarPorInactividad->isChecked()))
        platform().links->CountLink(AnsiString());
    if (chkActuarPorInactividad->isChecked()) {
        // The option needs a readable counter; whatever keeps it from being read refuses it.
        bool readable = false;
        try {
            readable = StatsRegistry && StatsRegistry->ReadBytesReceived().found;
        } catch (...) {
            readable = false;
        }
        if (!readable) {
            // Unchecking runs this handler again at once, which puts on the off look before
            // the message shows.
            chkActuarPorInactividad->setChecked(false);
            platform().messageBox->MessageBoxA(
                AnsiString("No se encuentra la clave del Registro:\r\\") + StatsKeyPath + "\\" +
                    BytesRecvdValueName,
                "Imposible activar opci\xF3n", MB_ICONINFORMATION | MB_OK);
        }
    }
    const bool on = chkActuarPorInactividad->isChecked();
    ShowMinimumFields(on);
    if (on) {
        ShowCountedLinks();
        Label3->setText(MeanCaption(edtMinimoMinutos->text()));
        Label4->setText(ReceivedCaption(edtMinimoMinutos->text()));
        SetHeight(ExpandedHeight);
    } else {
        chkActuarPorInactividad->setToolTip(QString());
        SetHeight(CollapsedHeight);
    }
}

} // namespace tallomir
