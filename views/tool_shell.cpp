// tool_shell.cpp - the shell's services as the tool dialogs see them, and
// the helpers the dialogs share.
#include "views/tool_shell.h"

#include <cstdarg>
#include <cstdio>

#include "core/dbg.h"
#include "document/ft_filedlg.h"
#include "kit/glx_dialog.h"
#include "kit/glx_except.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_window_owner.h"

namespace {
// The services the shell handed down: process-wide, as the shell is.
ToolShellHooks g_hooks{};
// The fallback notice: one kit notice for the process, made on first use.
GlxNotice* g_notice = nullptr;

// Takes over text and returns the string to free in its place. If the concatenation fails, the
// text comes back without its argument, so the notice can still be shown.
GlxChar* with_arg(GlxChar* text, const GlxChar* arg) {
    if (!text || !arg || !arg[0]) return text;
    GlxChar* both = glx_StringTryConcat(text, arg);
    if (!both) return text;
    glx_StringFree(text);
    return both;
}

void fallback_notice(const char* tag, const GlxChar* arg, ToolNoticeAnswer answered) {
    GlxChar* text = tool_ResourceText("notices.vr", tag);
    // A tag with no text in the resource file is shown as the tag itself.
    if (!text) text = glx_StringTryFromNative(tag);
    text = with_arg(text, arg);
    // A raise from any of the kit calls ends here, so the text is still freed afterwards.
    glx_Guard([&] {
        if (!g_notice) g_notice = glx_NoticeCreate();
        glx_NoticeSetText(g_notice, text);
        // Set on each showing because the one notice is reused: a null answered must replace the
        // callback of the notice before.
        glx_NoticeSetHooks(g_notice, answered, answered, nullptr, nullptr);
        glx_WindowFollowTopmost(&g_notice->dialog.window);
        glx_NoticeOpen(g_notice);
    });
    glx_StringFree(text);
}
}  // namespace

// The table is copied, so the caller's need not outlive the call.
void tool_SetShellHooks(const ToolShellHooks* hooks) { g_hooks = hooks ? *hooks : ToolShellHooks{}; }
// Never null; callers only need to test the slot they want.
const ToolShellHooks* tool_ShellHooks() { return &g_hooks; }

GlxObject* tool_LoadObject(const char* file, const char* tag) {
    GlxObject* o = nullptr;
    glx_Guard([&] {
        GlxResId root = glx_ResOpenFile(file);
        if (!root) return;
        // The inner guard catches a raise while loading, so the file is still closed; the outer
        // one covers opening and closing. The result stays null on failure.
        glx_Guard([&] { o = glx_ObjectLoad(root, glx_InternTag(tag)); });
        glx_ResCloseFile(root);
    });
    return o;
}

GlxChar* tool_ResourceText(const char* file, const char* tag) {
    GlxChar* text = nullptr;
    glx_Guard([&] {
        GlxResId root = glx_ResOpenFile(file);
        if (!root) return;
        // Guarded separately for the same reason as in tool_LoadObject: the close must follow even
        // when the lookup raises.
        glx_Guard([&] { text = glx_ResString(root, tag); });
        glx_ResCloseFile(root);
    });
    return text;
}

void tool_Notice(const char* tag, const GlxChar* arg, ToolNoticeAnswer answered) {
    if (g_hooks.notice) g_hooks.notice(tag, arg, answered);
    else fallback_notice(tag, arg, answered);
}

int tool_NoticeWait(const char* tag, const GlxChar* arg) {
    if (g_hooks.notice_wait) return g_hooks.notice_wait(tag, arg);
    fallback_notice(tag, arg, nullptr);
    // Returned at once, without waiting for the user, so the caller goes on as after OK.
    return 1;
}

GlxNotice* tool_FallbackNotice() { return g_notice; }

void tool_Debug(const char* fmt, ...) {
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    // Longer lines are cut to 511 characters plus the terminator.
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    // Passed as an argument, not as the format, so a percent sign in the finished line is printed
    // as it stands.
    dbg_print("%s", line);
}

std::string tool_ItemText(const GlxDialogItem* item) {
    if (!item) return "";
    std::string out;
    glx_Guard([&] {
        GlxChar* t = glx_TextItemGetText(item);
        out = t ? glx_StringToStd(t) : "";
        glx_StringFree(t);
    });
    return out;
}

void tool_SetItemText(GlxDialogItem* item, const std::string& text) {
    if (item) glx_Guard([&] { glx_TextItemSetTextNative(item, text.c_str()); });
}

void tool_SetItemString(GlxDialogItem* item, const GlxChar* text) {
    static const GlxChar kEmpty[1] = {0};
    if (item) glx_Guard([&] { glx_TextItemSetText(item, text ? text : kEmpty); });
}

// Copies unit by unit up to the terminator, with no conversion.
std::u16string tool_U16(const GlxChar* s) {
    std::u16string out;
    for (; s && *s; s++) out.push_back(char16_t(*s));
    return out;
}

// A null dialog gives a null item, which the text helpers above accept, so callers can go on
// without a loaded dialog.
GlxDialogItem* tool_Find(GlxDialog* dialog, const char* tag) {
    return dialog ? glx_DialogFindItemNamed(dialog, tag) : nullptr;
}
