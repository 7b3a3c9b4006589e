// pres_file.h - the presentation file and its records: the RIFF-shaped
// container (big-endian ids and sizes), the chunk sequence of presentation
// and style files, the record coders of scenes, charts, bullets, glyphs,
// presentations, palettes, page layouts and print settings, and the
// palette file.
//
// Every reader treats its file as untrusted: chunk sizes are checked
// against the file, a record may not run past its chunk, counts are
// bounded by what remains of the file, and records that the model owns
// (texts, charts, bullets, glyphs, lists) may not be back-references to
// records met before, so no id can make two owners of one record or hand
// a record of one type to the coder of another.
#pragma once
#include <cstdint>
#include <cstdio>
#include "core/qxdr.h"
#include "document/pres_model.h"

// Chunk ids: four ASCII characters, the first in the top byte.
constexpr uint32_t riff_Id(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
           uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

// ---- container -------------------------------------------------------------------
long riff_BeginChunk(QxdrStream* s, uint32_t id);          // position of the size, or < 0
int  riff_EndChunk(QxdrStream* s, long place);
long riff_WriteHeader(QxdrStream* s);                       // position of the RIFF size
long riff_BeginPresList(QxdrStream* s);
long riff_BeginList(QxdrStream* s, uint32_t type);
int  riff_ReadChunk(QxdrStream* s, uint32_t wanted);
int  RiffSkip(QxdrStream* s, uint32_t wanted);
const char* riff_ProbeStream(QxdrStream* s);
const char* riff_ProbeType(FILE* file);   // as riff_ProbeStream; null when memory runs out

// ---- whole files ----------------------------------------------------------------------
int           pres_WriteFile(FILE* file, Presentation* p, uint32_t* bytes);
Presentation* pres_ReadFile(FILE* file, uint32_t* bytes);
// As pres_ReadFile, but the presentation read is not made the current one
// (nothing is announced): a copy read to be compared or looked at.
Presentation* pres_ReadFileAside(FILE* file, uint32_t* bytes);
int           pres_PreviewTitle(FILE* file, GlxChar** description);
void          pres_DropSceneBeingWritten();
// Forgets the scene being written; the save road calls it on every way out.
void          pres_ClearWritingState();
// The writer's record of the scene being written: 0 outside a write.
Presentation* pres_WritingPresentation();
int32_t       pres_WritingSceneNumber();
int32_t       pres_WritingSceneCount();

int    pres_StyleFileWrite(FILE* file, Style* style);
Style* pres_StyleFileRead(FILE* file);
int    pres_StyleFilePreview(const GlxChar* path, GlxChar** name, GlxImage** master_thumb,
                             GlxImage** title_thumb);
FILE*  pres_StyleFileOpen(const GlxChar* path);
FILE*  pres_StyleFileCreate(const GlxChar* path, unsigned mode);
void   pres_StyleFileClose(FILE* file);
int      pres_PaletteFileWrite(FILE* file, Palette* palette);
Palette* pres_PaletteFileRead(FILE* file);
int      pres_PaletteName(FILE* file, GlxChar** name);

// ---- record coders ----------------------------------------------------------------------
// A reference to a record owned by its referrer: decode refuses a
// back-reference (-31).  `ref` is the reference coder of the record.
int pres_QxdrOwned(QxdrStream* s, void** pp, int (*ref)(QxdrStream*, void**));
// A text owned by the record that refers to it (a chart's or a table's):
// a text that a drawing's text object read first moves to the referrer,
// the object only shows it; decode refuses a text owned twice (-31).
int pres_QxdrTextOwned(QxdrStream* s, TextRecord** t);
int qxdr_scene(QxdrStream* s, Scene** pp);
int qxdr_chart(QxdrStream* s, SceneChart** pp);          // back-references allowed (drawings)
int qxdr_chart_owned(QxdrStream* s, SceneChart** pp);
int qxdr_bullet(QxdrStream* s, Bullet** pp);
int qxdr_bullet_glyph(QxdrStream* s, BulletGlyph** pp);
int qxdr_presentation(QxdrStream* s, Presentation** pp);
int qxdr_print_settings(QxdrStream* s, PrintSettings* p);
int qxdr_print_settings_ref(QxdrStream* s, PrintSettings** pp);
int qxdr_page_layout(QxdrStream* s, PageLayout* p);
int qxdr_page_layout_ref(QxdrStream* s, PageLayout** pp);
int qxdr_palette(QxdrStream* s, Palette* p);
int qxdr_palette_ref(QxdrStream* s, Palette** pp);
// Frees a scene, chart or bullet record decoded but not yet attached.
void pres_FreeDecodedScene(Scene* s);
// Checks that a presentation or style can be written: every drawing,
// object, datasheet, graph and table it holds has its serialiser
// registered.  0, or PRES_ERR_NO_CODER with pres_LastError() naming it.
int pres_CheckWritable(Presentation* p, Style* style);
