#include "actions/Refusals.h"

namespace tallomir {

namespace {

constexpr std::size_t MaxReason = 200;

const char* PowerObject(std::uint32_t flags) {
    return (flags & EWX_REBOOT) ? "reiniciar el ordenador" : "apagar el ordenador";
}

const char* CheckName(std::uint32_t flags) {
    return (flags & EWX_REBOOT) ? "CanReboot" : "CanPowerOff";
}

} // namespace

AnsiString ReasonLine(const AnsiString& reason) {
    AnsiString line;
    for (const char c : reason)
        line += static_cast<unsigned char>(c) < 0x20 || c == '\x7F' ? ' ' : c;
    if (line.size() > MaxReason)
        line = line.substr(0, MaxReason - 3) + "...";
    return line;
}

AnsiString PowerRefusalText(std::uint32_t flags, const AnsiString& reason) {
    return AnsiString("\xA1No se ha podido ") + PowerObject(flags) +
           "!\rRespuesta de logind: " + ReasonLine(reason);
}

AnsiString HangUpRefusalText(const AnsiString& reason) {
    return "\xA1No se ha podido colgar la conexi\xF3n a Internet!\rRespuesta de NetworkManager: " +
           ReasonLine(reason);
}

AnsiString PowerQuestionText(const std::vector<std::uint32_t>& requests,
                             const std::vector<PowerCheck>& checks) {
    AnsiString text;
    for (std::size_t i = 0; i < requests.size() && i < checks.size(); ++i) {
        const PowerCheck& check = checks[i];
        if (check.verdict == PowerCheck::Granted)
            continue;
        if (check.verdict == PowerCheck::Refused)
            text += AnsiString("\xA1"
                               "El sistema no dejar\xE1 ") +
                    PowerObject(requests[i]) + "!\rRespuesta de logind a " +
                    CheckName(requests[i]) + ": " + ReasonLine(check.reason) + "\r";
        else
            text += AnsiString("\xA1No se ha podido comprobar si el sistema dejar\xE1 ") +
                    PowerObject(requests[i]) +
                    "!\rRespuesta de logind: " + ReasonLine(check.reason) + "\r";
    }
    if (!text.empty())
        text += "\xBF"
                "Est\xE1 seguro de querer iniciar la cuenta atr\xE1s?";
    return text;
}

} // namespace tallomir
