// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/desktop/StartupNotice.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace tallomir {

namespace {

// Waits for the server's reply, so each call is a round trip. The 0 asks the server to create a
// missing atom, which leaves XCB_ATOM_NONE to mean that the request failed.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    // The caller owns an xcb reply; after a failed request this frees null, which does nothing.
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

// The message, in pieces of 20 bytes (the closing NUL included), to the root window.
void Send(xcb_connection_t* c, xcb_window_t root, xcb_window_t from, xcb_atom_t begin,
          xcb_atom_t more, const std::string& text) {
    // An id of 30 plain characters makes a text of 43 bytes, 44 with the NUL: three events,
    // carrying 20, 20 and 4 bytes.
    const std::size_t length = text.size() + 1;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 8;
    event.window = from;
    event.type = begin;
    for (std::size_t sent = 0; sent < length; sent += 20) {
        // Clears the piece before, so that a short last piece ends in zeros and not in old text.
        std::memset(event.data.data8, 0, 20);
        std::memcpy(event.data.data8, text.c_str() + sent,
                    std::min<std::size_t>(20, length - sent));
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
        // Only the first piece has the begin type; the receiver joins the later ones to it by
        // their type and the same window.
        event.type = more;
    }
}

} // namespace

void EndStartupNotice(const std::string& id, std::uint32_t window) {
    // Null where Qt does not run on X11, which ends the call below.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (id.empty() || !x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t begin = Atom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(c, "_NET_STARTUP_INFO");
    if (!screen || begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    // A window that is never shown, for this message alone.
    xcb_window_t from = window;
    if (from == 0) {
        from = xcb_generate_id(c);
        // Override-redirect keeps a window manager from managing this window.
        const std::uint32_t overrideRedirect = 1;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, from, screen->root, -100, -100, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    }
    Send(c, screen->root, from, begin, more, "remove: ID=" + Quoted(id));
    // Only the window made here is destroyed, never the caller's. The server takes requests in
    // order, so the pieces go out first.
    if (from != window)
        xcb_destroy_window(c, from);
    // xcb buffers requests; without the flush the message could wait until something else writes
    // to the connection.
    xcb_flush(c);
}

} // namespace tallomir
