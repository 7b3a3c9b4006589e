// glx_window_owner.h - a window kept above the window it serves.
#pragma once
#include "kit/glx_window.h"

// The window stands above its owner for as long as both are open, whichever
// of them is active (a tool window over the window it serves), and opens
// and comes forward (glx_WindowRaise) without taking the keys from it: a
// click gives them to it.  A null owner lets it go.  Nothing for windows
// inside a container.
void glx_WindowSetOwner(GlxWindow* w, GlxWindow* owner);

// The window becomes one of `leader`'s dependent windows: the window
// manager keeps it above its leader (and iconifies it with it), but it
// comes forward as any window does, taking the keys.  A null leader lets
// it go.  glx_WindowLeader: the leader (or owner) given, or null.
void glx_WindowSetLeader(GlxWindow* w, GlxWindow* leader);
GlxWindow* glx_WindowLeader(GlxWindow* w);

// Opens (or raises) a window above the program's windows that stay on top
// while they are shown (the attributes notebook): while one of them is
// open the window stays on top too, else it is an ordinary window; it
// comes forward either way.  For dialogs, questions and prompts opened
// from any window of the program, so that none opens behind the notebook.
void glx_WindowOpenAboveTopmost(GlxWindow* w);

// Opens (or raises) a dialog over the window it serves (a dialog's own
// confirmation): the window stays above the host, comes forward and takes
// the keys, and a modal host does not block it.  It stays on top while a
// window of the program that stays on top is shown, as above.  Without a
// host (or for windows inside a container) as glx_WindowOpenAboveTopmost.
void glx_WindowOpenOver(GlxWindow* w, GlxWindow* host);

// The first half of it, for a window the caller opens itself (a notice,
// opened with glx_NoticeOpen once it is laid out): it stays on top while
// a window of the program that stays on top is shown, else not.
void glx_WindowFollowTopmost(GlxWindow* w);
