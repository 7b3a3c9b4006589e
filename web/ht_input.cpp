// ht_input.cpp - copying local files into streams.
#include "web/ht_input.h"

#include "web/ht_access.h"
#include "web/ht_format.h"
#include "web/ht_socket.h"
#include "web/ht_stream.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_lib.h"

#include <cstring>

int HTFileCopy(FILE* fp, HTStream* sink) {
    char buf[8192];
    int64_t total = 0;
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
        WwwSource src = {fp, -1, nullptr, fetch_state.content_length, 0, request, record->on_progress};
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

int WwwSource_read(WwwSource* src, int count, char* buffer) {
    if (!src || count <= 0) return 0;
    int got = 0;
    if (src->file) {
        got = (int)std::fread(buffer, 1, (size_t)count, src->file);
    } else if (src->input) {
        HTInputSocket* in = src->input;
        int buffered = (int)(in->input_limit - in->input_pointer);
        if (buffered > 0) {
            got = buffered < count ? buffered : count;
            std::memcpy(buffer, in->input_pointer, (size_t)got);
            in->input_pointer += got;
        } else {
            got = HTSocketRead(in->socket, buffer, count);
            if (got < 0) return got;
        }
    } else if (src->socket >= 0) {
        got = HTSocketRead(src->socket, buffer, count);
        if (got < 0) return got;
    }
    src->total += got;
    if (src->on_progress) {
        int r = src->on_progress(src->length, src->total);
        if (r) return r;
    }
    return got;
}
