// txt_clipboard.cpp - the clipboard commands: copy, cut, delete and paste
// of the active view's selection, through the transfer file and the
// kit's clipboard.
#include "text/txt_layout.h"
#include "text/txt_internal.h"
#include "text/txt_edit_internal.h"
#include "core/qxdr.h"
#include "kit/glx.h"
#include "kit/glx_clipboard.h"
#include "kit/glx_debug.h"

#include <cstdio>
#include <string>
#include <vector>
#include <new>

// ---- the clipboard commands ----------------------------------------------------------------------
namespace {
TextClip* ask_view(int code) {
    TextClip* clip = nullptr;
    txt_Broadcast(TXT_EVT_EDIT, code, nullptr, &clip);
    return clip;
}

// The clip is written to the transfer file and read back from the same
// open file, never again by name.
int write_clipboard(const TextClip* clip) {
    FILE* f = txt_CreateClipFile(txt_ClipFilePath());
    if (!f) return -1;
    int st = txt_WriteClipStream(clip, f);
    std::string bytes;
    if (st == 0 && std::fseek(f, 0, SEEK_SET) != 0) st = -1;
    char buf[4096];
    size_t n;
    try {
        while (st == 0 && (n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    } catch (const std::bad_alloc&) {
        st = QXDR_ERR_NOMEM;
    }
    if (st == 0 && std::ferror(f)) st = -1;
    if (std::fclose(f) != 0 && st == 0) st = -1;
    if (st != 0) return st;
    // The private clip and the plain text go on the clipboard together,
    // in one publication: each publication replaces what the clipboard
    // held, so two would leave only the plain text and paste would lose
    // the formatting.
    glx_Guard([&] {
        std::vector<GlxChar> s(clip->chars, clip->chars + clip->count);
        s.push_back(0);
        std::vector<GlxClipFormat> formats(2);
        formats[0].mime = glx_ClipboardMimeOf("ZEB_Kavalerion_Text");
        formats[0].data = std::move(bytes);
        formats[1].mime = "text/plain";
        formats[1].data = glx_StringToStd(s.data());
        glx_ClipboardSetFormats(formats);
    });
    return 0;
}
}  // namespace

int txt_CopyToClipboard() {
    TextClip* clip = ask_view(35);
    if (!clip) return 0;
    int st = write_clipboard(clip);
    txt_ClipFree(clip);
    if (st != 0) glx_DebugStdio(glx_DebugStderr(), "text copy: the clipboard could not be written (%d)\n", st);
    return st != 0 ? (st < 0 ? st : -st) : 1;
}

// The selection is copied first and deleted only once the clipboard holds
// it: a failed write leaves the text as it was.
int txt_CutToClipboard() {
    TextView* v = txt_ActiveView();
    if (!v || !has_selection(v)) return 0;
    TextClip* clip = ask_view(35);
    if (!clip) return 0;
    int st = write_clipboard(clip);
    txt_ClipFree(clip);
    if (st != 0) {
        glx_DebugStdio(glx_DebugStderr(), "text cut: the clipboard could not be written (%d); the text stays\n", st);
        return st < 0 ? st : -st;
    }
    txt_ViewDeleteSelection(v);
    return 1;
}

int txt_DeleteSelection() {
    TextClip* clip = ask_view(34);
    if (!clip) return 0;
    txt_ClipFree(clip);
    return 1;
}

int txt_PasteFromClipboard() {
    std::string bytes;
    bool have_clip = false;
    try {
        have_clip = glx_ClipboardGetPrivate("ZEB_Kavalerion_Text", &bytes);
    } catch (const std::bad_alloc&) {
        return QXDR_ERR_NOMEM;
    }
    if (!have_clip) {
        GlxChar* s = glx_ClipboardGetText();
        if (!s) return 0;
        txt_Broadcast(TXT_EVT_EDIT, 37, nullptr, s);
        glx_StringFree(s);
        return 1;
    }
    int st = 0;
    TextClip* clip = txt_ReadClipBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &st);
    if (!clip) {
        glx_DebugStdio(glx_DebugStderr(), "text paste: the clip on the clipboard is damaged (%d); nothing pasted\n", st);
        return st < 0 ? st : -1;
    }
    txt_Broadcast(TXT_EVT_EDIT, 36, nullptr, clip);
    txt_ClipFree(clip);
    return 1;
}
