// ht_input.cpp - copying local files into streams.
#include "web/ht_input.h"

#include "web/ht_access.h"
#include "web/ht_format.h"
#include "web/ht_socket.h"
#include "web/ht_stream.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_lib.h"

#include <cstring>

// Blocks of 4096 bytes; the progress function sees each block before the
// stream does (an answer to stop keeps that block out), and once more with
// the whole count at the end of a copy that was neither interrupted nor
// cut by a read error.  A read error part way is HT_ERROR: what went into
// the stream is no whole document.
int HTFileCopy(FILE* fp, HTStream* sink) {
    char buf[4096];
    int64_t total = 0;
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, fp);
        if (n > 0 && std::ferror(fp)) {
            // The block read before the error is no help: the rest is lost.
            HTTrace("File Copy... Read error after %lld bytes\n", (long long)(total + (int64_t)n));
            return HT_ERROR;
        }
        if (n == 0) {
            if (std::ferror(fp)) {
                HTTrace("File Copy... Read error, read returns %d\n", (int)n);
                return HT_ERROR;
            }
            break;
        }
        total += (int64_t)n;
        if (fetch_state.on_progress && fetch_state.on_progress(fetch_state.content_length, total))
            return HT_INTERRUPTED;
        HTStream_write(sink, buf, (int)n);
        if (fetch_state.stop) break;
    }
    if (fetch_state.on_progress) fetch_state.on_progress(fetch_state.content_length, total);
    return HT_LOADED;
}

// The class of a stream, by its name ("" for a class without one).
static bool stream_takes_no_data(const HTStream* s) {
    const char* name = s && s->isa && s->isa->name ? s->isa->name : "";
    return std::strcmp(name, "LocalExec") == 0 || std::strcmp(name, "BlackHole") == 0;
}

int HTParseFile(HTAtom* format, FILE* fp, HTRequest* request) {
    if (!HTList_isEmpty(request->error_stack)) {
        HTTrace("ParseFile... Called whith non-empty error stack, so I return right away!\n");
        return HT_ERROR;
    }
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
    // A program run on the file, or a stream with nothing to do, needs none
    // of its data.
    int status = stream_takes_no_data(s) ? HT_LOADED : HTFileCopy(fp, s);
    if (status == HT_ERROR) HTErrorSys(request, HTERR_SYSTEM, ERR_FATAL, 0, "fread");
    if (status < 0) HTStream_abort(s, nullptr);
    else HTStream_free(s);
    return status;
}

// Delivers up to `count` bytes: from a file, or from a connection (what its
// buffer holds, then reads until `count` bytes are in or the connection
// ends).  The progress function is asked after each step.
int WwwSource_read(WwwSource* src, int count, char* buffer) {
    if (!src || count <= 0 || !buffer) return 0;
    auto progress = [src](int got) {
        src->total += got;
        return src->on_progress ? src->on_progress(src->length, src->total) : 0;
    };
    if (src->file) {
        const int got = (int)std::fread(buffer, 1, (size_t)count, src->file);
        const int r = progress(got);
        return r ? r : got;
    }
    int got = 0;
    if (src->input) {
        HTInputSocket* in = src->input;
        const int buffered = (int)(in->input_limit - in->input_pointer);
        if (buffered > 0) {
            const int take = buffered < count ? buffered : count;
            std::memcpy(buffer, in->input_pointer, (size_t)take);
            in->input_pointer += take;
            got += take;
            const int r = progress(take);
            if (r) return r;
        }
    }
    const int sock = src->input ? src->input->socket : src->socket;
    while (got < count && sock >= 0) {
        const int n = HTSocketRead(sock, buffer + got, count - got);
        if (n < 0) return n;
        if (n == 0) break;
        got += n;
        const int r = progress(n);
        if (r) return r;
    }
    return got;
}
