// private_dir.h - the user's private folder for files the program shares
// with itself (the clipboard's transfer files): "kavalerion-<uid>" in
// $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp, made 0700 and used only while
// it is a folder of the user's own.  When another user has taken the name
// (a link, or a folder of theirs), a fresh folder of our own is made with
// mkdtemp beside it, and the hook, when set, is told once.
#pragma once

// The folder's path (valid until the next call), or null when none can be
// made.  Checked again at every call: a cached folder that is no longer
// ours is never used.
const char* util_PrivateFolder();
// Called once when the usual folder was refused: the refused path and the
// one used instead.  The shell tells the user.
typedef void (*UtilPrivateFolderHook)(const char* refused, const char* used);
void util_SetPrivateFolderHook(UtilPrivateFolderHook hook);
