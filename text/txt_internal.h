// txt_internal.h - helpers shared by the text record's source files.
#pragma once
#include "text/txt_record.h"

// The attributes a new text starts from: the current style sheet's, or
// the built-in defaults.
void txt_CurrentDefaults(const CharAttrs** ca, const ParaAttrs** pa);
// Announce an event of the text engine on the event bus.
void txt_Broadcast(int category, int code, void* subject, void* context);
void txt_AnnounceChange(TextRecord* t, int mode, int32_t kind, int32_t from, int32_t len,
                        int32_t delta);
// Copy of every field, the placeholder duplicated whatever its local flag.
int  txt_ParaAttrsCopyAll(const ParaAttrs* src, ParaAttrs* dst);   // 0 or QXDR_ERR_NOMEM (dst unchanged)
// The journal a text's snapshots go to (its presentation's), or null.
UndoJournal* txt_JournalOf(const TextRecord* t);
// A snapshot of a modified text on its own journal (txt_UndoSnapshot).
int txt_SnapshotOwn(TextRecord* t, int close_group);
// A text being freed: the journals' snapshots of it swap nothing from now on.
void txt_ForgetSnapshots(const TextRecord* t);

// The character at a logical position inside the text (across the gap).
inline GlxChar txt_GapChar(const TextRecord* t, int32_t pos) {
    return pos < t->gap_start ? t->buffer[pos] : t->buffer[pos + t->gap_length];
}
