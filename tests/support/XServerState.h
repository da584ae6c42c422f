#pragma once
// Asking the X server (under a real window manager, see
// scripts/xvfb-openbox-run) what a person sees: which window is above which,
// whether a window manager runs, and a screenshot of the screen.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QtGui/qguiapplication_platform.h>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace wm {
inline xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t Root() {
  return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
}

// The children of the root window, bottom to top.
inline std::vector<xcb_window_t> RootStack() {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(Connection(), xcb_query_tree(Connection(), Root()), nullptr);
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree);
  std::vector<xcb_window_t> result(children, children + xcb_query_tree_children_length(tree));
  free(tree);
  return result;
}

// The child of the root that holds window w (the frame a window manager
// put around it, or w itself).
inline xcb_window_t TopAncestor(xcb_window_t w) {
  for (;;) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(Connection(), xcb_query_tree(Connection(), w), nullptr);
    if (!tree) return 0;
    const xcb_window_t parent = tree->parent, root = tree->root;
    free(tree);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

inline bool IsViewable(xcb_window_t w) {
  xcb_get_window_attributes_reply_t* a =
      xcb_get_window_attributes_reply(Connection(), xcb_get_window_attributes(Connection(), w), nullptr);
  const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  free(a);
  return viewable;
}

// The stacking position of a widget's window among the root's children
// (higher is nearer the user); -1 when it is not there.
inline int StackIndex(QWidget* w) {
  const xcb_window_t frame = TopAncestor(static_cast<xcb_window_t>(w->winId()));
  const auto stack = RootStack();
  const auto it = std::find(stack.begin(), stack.end(), frame);
  return it == stack.end() ? -1 : static_cast<int>(it - stack.begin());
}

inline bool WindowManagerRuns() {
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      Connection(), xcb_intern_atom(Connection(), 1, 24, "_NET_SUPPORTING_WM_CHECK"), nullptr);
  if (!atom) return false;
  xcb_get_property_reply_t* p = xcb_get_property_reply(
      Connection(), xcb_get_property(Connection(), 0, Root(), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
  const bool runs = p && xcb_get_property_value_length(p) == 4;
  free(p);
  free(atom);
  return runs;
}

// How long a test waits for the window manager to place or restack a
// window: with the whole suite running in parallel it has taken longer than
// QTRY's 5 s.
constexpr int kWindowManagerMs = 15000;

// Above the main window and seen by the user, not merely "visible" to Qt.
inline bool ShownAbove(QWidget* params, QWidget* main) {
  return params->isVisible() && IsViewable(TopAncestor(static_cast<xcb_window_t>(params->winId()))) &&
         StackIndex(params) > StackIndex(main) && StackIndex(main) >= 0;
}
}  // namespace wm

namespace wm {
// With TINTWELL_SCREENSHOT_DIR set, saves the screen (or the part `area` of
// it, in screen coordinates) as that folder's `name`.
inline void Screenshot(const char* name, QRect area = QRect()) {
  const QByteArray dir = qgetenv("TINTWELL_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  if (!area.isNull()) shot = shot.copy(area);
  shot.save(QString::fromLocal8Bit(dir) + "/" + name);
}
}  // namespace wm
