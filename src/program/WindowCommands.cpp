// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/WindowCommands.h"

#include <QCheckBox>
#include <QLineEdit>

#include "base/Ansi.h"
#include "countdown/CountdownText.h"
#include "countdown/TimeOfDayEnd.h"
#include "platform/NetworkLinks.h"
#include "window/TfrmPrincipal.h"

namespace tallomir {

namespace {

AnsiString EndsAt(TfrmPrincipal& form) {
    return FormatTimeOfDay(form.platform().clock->ToLocal(form.EndTime), ':');
}

// The sleep, the program and the time of day, as the boxes: named ones are set; with --empezar
// the others are cleared too. A program without a time waits for the longest countdown.
void FillEnds(TfrmPrincipal& form, const CommandOptions& options) {
    CountdownEnds& ends = form.Ends;
    if (options.suspend || options.hibernate || options.shutDown || options.start)
        ends.power = options.suspend     ? PowerChoice::Suspend
                     : options.hibernate ? PowerChoice::Hibernate
                                         : PowerChoice::ShutDown;
    if (options.program || options.start)
        ends.program = options.program ? ReadProgramTarget(*options.program) : std::nullopt;
    if (options.at || options.time || options.start)
        ends.timeOfDay = options.at ? ParseTimeOfDay(*options.at) : std::nullopt;
    if (options.program && !options.time && !options.at)
        form.edtTiempo->setText(QStringLiteral("23:59:59"));
    form.ShowEnds();
}

} // namespace

AnsiString InactivityRefusal(TfrmPrincipal& form, const CommandOptions& options) {
    if (!options.inactivity || form.chkActuarPorInactividad->isChecked())
        return {};
    return options.link ? "No se puede activar \xABTambi\xE9n actuar por inactividad\xBB: "
                          "no se puede leer lo que llega por " +
                              *options.link + ", o no est\xE1 activa."
                        : "No se puede activar \xABTambi\xE9n actuar por inactividad\xBB: "
                          "no hay ninguna conexi\xF3n activa que contar (ni ruta por defecto ni "
                          "conexi\xF3n telef\xF3nica).";
}

AnsiString CarryOut(TfrmPrincipal& form, const CommandOptions& given) {
    // The program was checked where the options came in: one that has ended since, while the
    // window was busy say, ends the countdown at once.
    CommandOptions options = given;
    options.programChecked = true;
    if (AnsiString wrong = CheckOptions(options); !wrong.empty())
        return wrong;
    if (form.Running())
        return "Ya hay una cuenta atr\xE1s en marcha, que termina a las " + EndsAt(form) +
               ": det\xE9ngala antes con --detener.";
    if (options.time)
        form.edtTiempo->setText(ToQString(*options.time));
    const std::pair<QCheckBox*, bool> boxes[] = {
        {form.chkColgarInet, options.hangUp},
        {form.chkReproducirWav, options.wav.has_value()},
        {form.chkApagar, options.shutDown || options.suspend || options.hibernate},
        {form.chkReset, options.restart}};
    for (const auto& [box, named] : boxes)
        if (named || options.start)
            box->setChecked(named);
    if (options.wav)
        form.WavFile = *options.wav;
    FillEnds(form, options);
    if (options.inactivity) {
        const InactivityValue value = *SplitInactivity(*options.inactivity);
        form.edtMinimoBytes->setText(ToQString(value.bytes));
        form.edtMinimoMinutos->setText(ToQString(value.minutes));
        // The interface named, or the machine's own choice again.
        if (form.platform().links)
            form.platform().links->CountLink(options.link.value_or(AnsiString()));
        // The box's own handler refuses the option without a link to count, with its message;
        // ticked already, the handler is asked again, for the link may have gone since.
        if (form.chkActuarPorInactividad->isChecked())
            form.chkActuarPorInactividadClick(form.chkActuarPorInactividad);
        else
            form.chkActuarPorInactividad->setChecked(true);
        if (AnsiString refused = InactivityRefusal(form, options); !refused.empty())
            return refused;
    } else if (options.start) {
        form.chkActuarPorInactividad->setChecked(false);
    }
    if (options.start) {
        form.btnSTARTClick();
        if (!form.Running())
            return "No se ha empezado la cuenta atr\xE1s.";
    }
    return {};
}

AnsiString StopCountdown(TfrmPrincipal& form) {
    if (!form.Running())
        return "No hay ninguna cuenta atr\xE1s en marcha.";
    form.btnSTARTClick();
    return {};
}

CountdownState ReadCountdownState(TfrmPrincipal& form) {
    CountdownState state;
    state.running = form.Running();
    if (!state.running)
        return state;
    state.timeLeft = FormatCountdown(form.EndTime - form.platform().clock->Now());
    state.endsAt = EndsAt(form);
    const std::pair<QCheckBox*, const char*> boxes[] = {
        {form.chkColgarInet, "colgar"},
        {form.chkReproducirWav, "wav"},
        {form.chkApagar, form.Ends.PowerName()},
        {form.chkReset, "reiniciar"},
        {form.chkActuarPorInactividad, "inactividad"}};
    for (const auto& [box, name] : boxes)
        if (box->isChecked())
            state.actions.push_back(name);
    if (form.chkActuarPorInactividad->isChecked() && form.platform().links) {
        for (const AnsiString& link : form.platform().links->Counted())
            state.actions.push_back(LinkActionPrefix + link);
        if (!form.platform().links->Named().empty())
            state.actions.push_back(NamedLinkAction);
    }
    if (form.Ends.program)
        state.actions.push_back(ProgramActionPrefix + TargetName(*form.Ends.program));
    return state;
}

void ShowWindow(TfrmPrincipal& form) {
    form.mnuPopUpRestaurarClick();
}

} // namespace tallomir
