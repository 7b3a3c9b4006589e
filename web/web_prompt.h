// web_prompt.h - how the web layer reports and asks: the message notice,
// the confirm notice, the text, password and input dialogs of
// "htprompt.vr", the progress line, and the silent flag that lets the
// slide show fetch without interrupting the audience.
//
// Every prompt but the progress line is modal: it runs a nested event loop
// until OK, Cancel, Escape or the close box (the last three cancel).  While
// one prompt is open no other can open (a handler running in the nested
// loop gets the cancelled answer at once).  The password dialog hides what
// is typed.
#pragma once

struct GlxDialog;
struct GlxNotice;

// What the prompts use of the program's windows; the shell fills it in
// at start-up.  Unset slots do nothing (no presentation: no status line).
struct WebAppHooks {
    int  (*transfer_active)();          // a transfer display is active
    void (*transfer_begin)();
    void (*transfer_end)();
    void (*status_text)(const char* text);   // null when there is no presentation
    void (*status_progress)(int percent);
    void (*status_clear)();
    void (*busy_begin)();
    void (*busy_end)();
};
void web_prompt_set_app_hooks(const WebAppHooks* hooks);
const WebAppHooks* web_prompt_app_hooks();

void HTAlertSetSilent(int flag);
int  HTAlertIsSilent();

void  web_prompt_alert(const char* message);
void  web_prompt_progress(const char* message);
int   web_prompt_confirm(const char* question);          // 1 OK, 0 Cancel
char* web_prompt_text(const char* message, const char* deflt);   // heap or null
char* web_prompt_password(const char* message);
void  web_prompt_user_password(const char* message, char** username, char** password);
char* web_prompt_input(const char* message);

// Test seams: the prompt now open (a notice or a dialog), or null.
GlxNotice* web_prompt_open_notice();
GlxDialog* web_prompt_open_dialog();
// 1 while a prompt is open.
int web_prompt_is_open();
