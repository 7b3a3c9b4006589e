// ft_open.h - the open road: opening whatever a path or URL names (a
// presentation, a palette, a tool strip ...), re-using presentations that
// are open already, probing a file's type, reading presentations, and the
// status line and loading progress of an open.
//
// Remote URLs need the web layer, which the shell registers
// (ft_SetWebHooks); without it a URL other than a file URL is refused with
// a notice (AF1001) and nothing is fetched.  A remote document is read from
// a private temporary copy: the copy of the last one is deleted when the
// next is fetched and at shut-down.
#pragma once
#include <cstdio>
#include "kit/glx_string.h"

struct Presentation;
struct Scene;

enum OpenMode { OPEN_DOCUMENT = 0, OPEN_NAME_ONLY = 1, OPEN_IMAGE = 2, OPEN_PALETTE = 3,
                OPEN_IMPORT = 4, OPEN_TOOL_STRIP = 5, OPEN_HTML_TARGET = 6 };

void ft_SetOpenMode(int mode);
int  ft_GetOpenMode();
void ft_SetRevert(int on);

int  ft_OpenDocument(const GlxChar* path, int dialog_on_failure, int into_viewer);
int  ft_OpenPath(const GlxChar* path, const GlxChar* base_dir);
int  ft_OpenByMode(int mode, const GlxChar* path);
Presentation* ft_LoadPresentation(FILE* stream, const GlxChar* stream_path);

// Web layer services (remote information and fetching).
struct FtWebHooks {
    // 1 when the URL answered: content type, size (-1 unknown), address.
    int (*url_info)(const GlxChar* url, GlxChar** type, long* size, GlxChar** address);
    // Fetches a remote URL into a new private temporary file: 0 with its
    // path (the caller owns the file), 1 when the user stopped the
    // transfer, negative when it failed.  A file of a failed or stopped
    // transfer is never left behind.
    int (*fetch)(const GlxChar* url, GlxChar** local_path);
    // Hands a fetched copy that is no presentation to the program for its
    // type (mode 6 view, 7 edit), as a link to it would, and takes the file
    // over: it is deleted once that program has ended, at once when none
    // was started.  The link road's result.
    int (*hand_on)(const GlxChar* local_copy, int mode);
    // After a failed url_info or fetch of the open road: when the web
    // layer's own words say more than the road's notice would (too many
    // redirections, a transfer limit), tells the user in them and returns
    // 1; the road then adds no notice of its own.  0 otherwise.
    int (*tell_failure)(const GlxChar* url);
};
static_assert(sizeof(FtWebHooks) == 4 * sizeof(void*), "FtWebHooks slots");
// Tells the user why the last question about or fetch of `url` failed when
// the web side has words of its own for it (see tell_failure): 1 told.
int ft_TellWebFailure(const GlxChar* url);
void ft_SetWebHooks(const FtWebHooks* hooks);
// Clears the Stop button's flag before a remote open and before a file is
// opened (null: nothing is cleared).
void ft_SetStopReset(void (*reset)());
// The scene a running show stands on in a presentation, or null (the
// slide show's): a fragment of a document opened into the viewer counts
// from it.  Null: from the presentation's current scene.
void ft_SetShownSceneHook(Scene* (*shown)(Presentation* p));

// The status line's progress bar and Stop button during a local load or
// save (the shell's; without them neither shows, and Stop is still read
// through the shell hooks).
// The Stop button is armed in the windows of one presentation and
// disarmed in the same ones, even when another presentation became
// current meanwhile (a load makes the one it reads current).
struct FtProgressHooks {
    void (*progress)(int percent);                 // 0..100; 0 hides the bar
    void (*stop_arm)(Presentation* pres, int on);  // 1: pres's Stop buttons are shown and take clicks
};
static_assert(sizeof(FtProgressHooks) == 2 * sizeof(void*), "FtProgressHooks slots");
void ft_SetProgressHooks(const FtProgressHooks* hooks);
void ft_ProgressBar(int percent);
void ft_StopArm(Presentation* pres, int on);

// 1 with what was asked (new kit strings), 0 when the web layer has no
// answer, QXDR_ERR_NOMEM when memory ran out (the outputs untouched).
int   ft_UrlInfo(const GlxChar* url, GlxChar** type, long* size, GlxChar** address);
// Opens a file for reading; only ordinary files are opened (a folder, a
// pipe, a device or a socket is refused with its notice, FT1013 or FT1014,
// and nothing waits on it).  A remote URL is fetched into a temporary copy
// first (AF1001 when that failed; nothing after a Stop).  Null after the
// notice.
FILE* ft_OpenFile(const GlxChar* path);
// The temporary copy of the last remote document opened (a new kit string;
// null when there is none), and its deletion.
GlxChar* ft_TemporaryCopy();
void     ft_DeleteTemporaryCopy();
void  ft_OpenStatusBegin(const GlxChar* path);
int   ft_OpenStatusEnd(FILE* stream);
void  ft_OpenProgressBegin(const GlxChar* path, long size);
// Whether the user pressed Stop during the load (the Stop button is armed
// from Begin to End).
int   ft_OpenProgressEnd(Presentation* p);
// The progress of a load: the percentage of the expected size read, in the
// status line and its bar; OPEN_PROCESSING once all is read.  0 when the
// user pressed Stop (the load ends there), else 1.
int   ft_LoadProgress(FILE* file);
// After a load that read the whole file: the last report (100 and
// OPEN_PROCESSING) when the progress calls have not made it.
void  ft_LoadFinished();

// File-type identification for the open and save dialogs.  The probes
// return 0 with a new description, -1 when the file is not of their kind,
// or QXDR_ERR_NOMEM; ft_DescribeFile returns 1 with both texts, or
// QXDR_ERR_NOMEM with neither; ft_SizeText is null when memory runs out.
int ft_DescribeFile(FILE* stream, const GlxChar* path, GlxChar** description, GlxChar** title);
int ft_DescribeRiffFile(FILE* stream, GlxChar** description);
// Pictures, as the raster layer describes them (no size suffix).
int ft_ImageType(FILE* stream, GlxChar** description);
int ft_DescribeAudio(FILE* stream, GlxChar** description);
int ft_DescribeText(FILE* stream, GlxChar** description);
GlxChar* ft_SizeText(FILE* stream);
