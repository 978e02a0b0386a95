#include "base/Exception.h"

namespace tallomir {

AnsiString ErrorReportText(const AnsiString& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

} // namespace tallomir
