// app_clipbridge.cpp - the transfer file's name on the host clipboard.
//
// The name goes under the private format "ZEB_Kavalerion_Tempfile" as a
// zero-terminated string, as the vector editor puts its own transfer file
// there; each reader accepts only the names it writes itself (the
// document layer checks folder, name pattern, owner and mode), so the two
// kinds of transfer file never mix.  What another program put on the
// clipboard is only a candidate name: it is cut at the first zero, and an
// empty or overlong one is no name at all.
#include "shell/app_clipbridge.h"

#include <cstring>
#include <string>

#include "document/clip.h"
#include "kit/glx_clipboard.h"

namespace {

const char kFormat[] = "ZEB_Kavalerion_Tempfile";
const size_t kLongestName = 4096;

int publish(const char* path) {
    if (!path || !*path) return -1;
    glx_ClipboardSetPrivate(kFormat, path, std::strlen(path) + 1);
    return 0;
}

int fetch(std::string* path) {
    std::string data;
    if (!glx_ClipboardGetPrivate(kFormat, &data)) return -1;
    size_t end = data.find('\0');
    if (end == std::string::npos) end = data.size();
    if (end == 0 || end > kLongestName) return -1;
    path->assign(data, 0, end);
    return 0;
}

const ClipBridgeHooks kBridge = {.publish = publish, .fetch = fetch};

}  // namespace

void app_ClipBridgeInit() { clip_SetBridgeHooks(&kBridge); }
