#pragma once
// The close box of a real window under the test display, pressed through the X
// protocol itself (the targets that include this link libxcb).
#include <xcb/xcb.h>

#include <QString>
#include <cstdlib>
#include <cstring>

#include "testdisplay.h"

namespace mvnz::test {

// Asks window to close as a window manager's close box does: the WM_DELETE_WINDOW
// message of the window-manager protocols.
inline bool PressCloseBox(const TestDisplay& display, const QString& window) {
  xcb_connection_t* c = xcb_connect(display.name().toLatin1().constData(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  const auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
  };
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = window.toUInt(nullptr, 0);
  e.type = atom("WM_PROTOCOLS");
  e.data.data32[0] = atom("WM_DELETE_WINDOW");
  e.data.data32[1] = XCB_CURRENT_TIME;
  // Checked, so the server has taken the request before the connection closes: a
  // server that sees the hang-up first drops what it has not read yet.
  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_send_event_checked(c, 0, e.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e)));
  const bool sent = error == nullptr && !xcb_connection_has_error(c);
  std::free(error);
  xcb_disconnect(c);
  return sent;
}

}  // namespace mvnz::test
