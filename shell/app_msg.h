// app_msg.h - message boxes by tag.
//
// Every message the user sees is named by a tag; its text lives in
// "notices.vr" under that tag.  A notice has one button; a question has
// yes and no (and cancel on request).  Each can be left (callbacks report
// the answer) or waited for in a nested event loop (the answer returned:
// 1 yes/OK, 2 no, 3 cancel).  An argument text may go before or after the
// tag's text.
#pragma once
#include "kit/glx_string.h"

// NoticeAnswer: 1 yes or OK, 2 no, 3 cancel.
enum NoticeAnswer { NOTICE_YES = 1, NOTICE_NO = 2, NOTICE_CANCEL = 3 };

// Opens "notices.vr", reads the two titles, registers msg_Shutdown.
void msg_Init();
void msg_Shutdown();
// The text of a tag (new kit string), null when "notices.vr" lacks it.
GlxChar* msg_TagText(const char* tag);

// The shell's own funnel: a notice by tag on the shell notice object with
// an optional argument after the text; wait 1 waits.  Returns the answer
// (1 when not waited).  Used by the preferences, guarded calls and
// the document layer.
int app_ShellNotice(const char* tag, const GlxChar* after, int wait);

// Observer of every message shown (tests and the trace): kind 0 notice,
// 1 question; called before the message opens.  When it returns a
// non-zero answer the message is not shown and that answer is used.
typedef int (*MsgObserver)(const char* tag, const GlxChar* text, int kind, int waited);
MsgObserver msg_SetObserver(MsgObserver observer);

struct GlxNotice;
struct GlxInputEvent;
// A callback of a non-waiting message: receives the notice and the kit's
// event, returns 1.
typedef int (*MsgCallback)(GlxNotice* notice, GlxInputEvent* event);

void msg_Notice(GlxNotice* n, const char* tag, MsgCallback ok = nullptr);
void msg_NoticePost(GlxNotice* n, const char* tag, const GlxChar* arg, MsgCallback ok = nullptr);
void msg_NoticePre(GlxNotice* n, const char* tag, const GlxChar* arg, MsgCallback ok = nullptr);
int  msg_NoticeWait(GlxNotice* n, const char* tag);
int  msg_NoticePostWait(GlxNotice* n, const char* tag, const GlxChar* arg);
int  msg_NoticePreWait(GlxNotice* n, const char* tag, const GlxChar* arg);

void msg_Ask(GlxNotice* n, const char* tag, MsgCallback yes, MsgCallback no = nullptr,
             int cancel_flag = 0, MsgCallback cancel = nullptr,
             const GlxChar* yes_label = nullptr, const GlxChar* no_label = nullptr);
void msg_AskPost(GlxNotice* n, const char* tag, const GlxChar* arg, MsgCallback yes,
                 MsgCallback no = nullptr, int cancel_flag = 0, MsgCallback cancel = nullptr,
                 const GlxChar* yes_label = nullptr, const GlxChar* no_label = nullptr);
void msg_AskPre(GlxNotice* n, const char* tag, const GlxChar* arg, MsgCallback yes,
                MsgCallback no = nullptr, int cancel_flag = 0, MsgCallback cancel = nullptr,
                const GlxChar* yes_label = nullptr, const GlxChar* no_label = nullptr);
int  msg_AskWait(GlxNotice* n, const char* tag, int cancel_flag = 0,
                 const GlxChar* yes_label = nullptr, const GlxChar* no_label = nullptr);
int  msg_AskPostWait(GlxNotice* n, const char* tag, const GlxChar* arg, int cancel_flag = 0,
                     const GlxChar* yes_label = nullptr, const GlxChar* no_label = nullptr);
int  msg_AskPreWait(GlxNotice* n, const char* tag, const GlxChar* arg, int cancel_flag = 0,
                    const GlxChar* yes_label = nullptr, const GlxChar* no_label = nullptr);

// The two notice objects of the main window: for quit and close questions,
// and for the shell's other messages (made on first use).
GlxNotice* app_QuitNotice();
GlxNotice* app_ShellNoticeObject();
// The message box that is open now, or null (tests press its buttons).
GlxNotice* msg_OpenNotice();
