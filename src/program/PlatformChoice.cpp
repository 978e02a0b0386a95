#include "program/PlatformChoice.h"

namespace tallomir {

namespace {

bool Named(const char* value) {
    return value != nullptr && *value != '\0';
}

} // namespace

std::optional<std::string> QtPlatformToSet(const char* chosen, const char* display,
                                           const char* waylandDisplay) {
    if (Named(chosen))
        return std::nullopt;
    if (Named(display))
        return "xcb;wayland";
    if (Named(waylandDisplay))
        return "wayland";
    return std::nullopt;
}

} // namespace tallomir
