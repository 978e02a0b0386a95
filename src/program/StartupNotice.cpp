/*
 * Announces on X11 that a launch is over, as a "remove" text sent to the root window. The id is
 * quoted, then the whole text is cut into client messages typed by two atoms. Without an id, an
 * X11 connection, a screen or both atoms, nothing is sent.
 */
#include "program/StartupNotice.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstring>
#include <xcb/xcb.h>

namespace tallomir {

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    // The 0 has the server create a missing name, so None comes back only when the request fails.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The value quoted as the protocol reads one: in double quotes, '"' and '\' escaped.
std::string Quoted(const std::string& value) {
    std::string out = "\"";
    for (const char ch : value) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + "\"";
}

} // namespace

void EndStartupNotice(QWidget& window, const std::string& id) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (id.empty() || !x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    const xcb_atom_t begin = Atom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(c, "_NET_STARTUP_INFO");
    if (!screen || begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    // Sent to the root window in pieces of 20 bytes, the closing NUL included.
    const std::string text = "remove: ID=" + Quoted(id);
    // An id of 20 plain characters gives 11 + 22 + 1 = 34 bytes: a message of 20, then one of 14.
    const std::size_t length = text.size() + 1;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 8;
    event.window = static_cast<xcb_window_t>(window.winId());
    event.type = begin;
    for (std::size_t sent = 0; sent < length; sent += 20) {
        // Without this, a shorter last piece would carry leftover bytes of the previous one after
        // its NUL.
        std::memset(event.data.data8, 0, 20);
        std::memcpy(event.data.data8, text.c_str() + sent,
                    std::min<std::size_t>(20, length - sent));
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
        event.type = more;
    }
    // xcb queues requests; unflushed, they could stay in its buffer.
    xcb_flush(c);
}

} // namespace tallomir
