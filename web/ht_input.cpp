// ht_input.cpp - copying local files into streams.
#include "web/ht_input.h"

#include "web/ht_access.h"
#include "web/ht_format.h"
#include "web/ht_stream.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_lib.h"

int HTFileCopy(FILE* fp, HTStream* sink) {
    char buf[8192];
    int total = 0;
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, fp);
        if (n == 0) break;
        HTStream_write(sink, buf, (int)n);
        total += (int)n;
        if (fetch_state.on_progress && fetch_state.on_progress(fetch_state.content_length, total))
            return HT_INTERRUPTED;
        if (fetch_state.stop) break;
    }
    return HT_LOADED;
}

int HTParseFile(HTAtom* format, FILE* fp, HTRequest* request) {
    if (fetch_state.handoff) {
        WwwFetch* record = static_cast<WwwFetch*>(request->context);
        fetch_state.stop = true;
        if (!record || !record->reader) return HT_NO_DATA;
        WwwSource src = {fp, -1};
        return record->reader(&src, HTAtom_name(format)) < 0 ? HT_ERROR : HT_LOADED;
    }
    if (fetch_state.info_only) return HT_LOADED;
    HTStream* s = HTStreamStack(format, request, 1);
    if (!s) return HT_ERROR;
    int status = HTFileCopy(fp, s);
    if (status == HT_INTERRUPTED) HTStream_abort(s, nullptr);
    else HTStream_free(s);
    return status;
}
