#include "window_manager.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(ORVENNA_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>
#define ORVENNA_X11 1
#endif

namespace orvenna {

#ifdef ORVENNA_X11
namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// The X connection when the program runs on Qt's xcb platform, else null.
xcb_connection_t* Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t Root(xcb_connection_t* c, xcb_window_t window) {
  const Reply<xcb_get_geometry_reply_t> reply(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  return reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
}

// Up to `count` 32-bit values of a property; empty when it is missing.
Reply<xcb_get_property_reply_t> Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                         xcb_atom_t type, uint32_t count) {
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, count), nullptr));
  if (reply && (reply->format != 32 || reply->type != type)) reply.reset();
  return reply;
}

bool Supports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t feature) {
  const auto reply = Property(c, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 1024);
  if (!reply) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i) {
    if (atoms[i] == feature) return true;
  }
  return false;
}

}  // namespace

void AskForFixedDialog(QWidget& window) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  const auto id = static_cast<xcb_window_t>(window.winId());

  // A dialog: window managers give it the focus again when a dialog of its
  // own (a message, the file dialog) closes, which some never do for a
  // utility window. The task bar entry and the fixed size are asked for
  // below and by the size hints.
  const xcb_atom_t type = Atom(c, "_NET_WM_WINDOW_TYPE_DIALOG");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, Atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                      32, 1, &type);

  // Before the window is mapped, its state is a property that the window
  // manager reads when it takes the window on; Qt adds its own states to it.
  const xcb_atom_t skipTaskbar = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
  xcb_change_property(c, XCB_PROP_MODE_APPEND, id, Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1,
                      &skipTaskbar);

  // Motif hints: the window may only be moved, and has a title and a border.
  // Qt writes functions alone for a title bar without buttons, which leaves
  // window managers to draw the buttons they like.
  enum : uint32_t {
    kHintFunctions = 1u << 0,
    kHintDecorations = 1u << 1,
    kFunctionMove = 1u << 2,
    kDecorationBorder = 1u << 1,
    kDecorationTitle = 1u << 3,
  };
  const uint32_t motif[5] = {kHintFunctions | kHintDecorations, kFunctionMove,
                             kDecorationBorder | kDecorationTitle, 0, 0};
  const xcb_atom_t motifAtom = Atom(c, "_MOTIF_WM_HINTS");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, motifAtom, motifAtom, 32, 5, motif);
  xcb_flush(c);
}

QMargins ExpectedFrameMargins(QWidget& window) {
  xcb_connection_t* c = Connection();
  if (!c) return {};
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_window_t root = Root(c, id);
  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  if (root == XCB_WINDOW_NONE || !Supports(c, root, request)) return {};

  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = id;
  event.type = request;
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);

  // The window manager answers by setting _NET_FRAME_EXTENTS on the window;
  // the window is not mapped yet, so the wait is for that property alone.
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto reply = Property(c, id, extents, XCB_ATOM_CARDINAL, 4);
        reply && xcb_get_property_value_length(reply.get()) == 16) {
      const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
      const qreal ratio = window.devicePixelRatioF();
      const auto scaled = [ratio](uint32_t pixels) { return qRound(pixels / ratio); };
      return {scaled(v[0]), scaled(v[2]), scaled(v[1]), scaled(v[3])};  // left, top, right, bottom
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

#else

void AskForFixedDialog(QWidget&) {}

QMargins ExpectedFrameMargins(QWidget& window) {
  window.winId();
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

#endif

}  // namespace orvenna
