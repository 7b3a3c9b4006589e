// html_publish.h - publishing a presentation as HTML pages: the driver
// (output folder checks, file names, pictures, thumbnails, navigation
// icons), the layout of a scene into rows of object groups with their
// image-map areas, and the scene and table-of-contents pages.
//
// Files of a publication into folder D with base name B: pages
// "D/B-n.html", the contents "D/B.html", pictures "D/B-n-k.gif" (or
// JPEG), map files "D/B-n-k.map", thumbnails "D/thumb/B-n", icons
// "D/nav/<name>" and the check file "D/B" (owner-only).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include "kit/glx_string.h"

struct Presentation;
struct Scene;
struct DrawObject;
struct Ll2List;
struct PublishSettings;
struct HtmlElement;

// ---- the driver -----------------------------------------------------------------
// Publishes the record's range of the target presentation into the
// folder: 0 when the preparation refused, else 1 (finished or stopped).
int html_Publish(Presentation* p, const GlxChar* output_dir, PublishSettings* s);
// Checks and makes the folders and the check file: 1 accepted, 0 refused
// (its notice shown).
int html_Prepare(Presentation* p, const GlxChar* output_dir, PublishSettings* s);
// The output folder of the publication in progress (native, absolute).
const std::string& html_OutputDir();
// The objects of a scene in drawing order (hidden ones left out): with
// snapshots, first the backgrounds; the list is new, the objects not.
Ll2List* html_SceneObjects(Presentation* p, Scene* scene);
// Renders the objects' region (page points) at the scale into a picture
// file: white with snapshots, else light grey behind.  0, -1 failed.
int html_WritePicture(const std::string& path, int x, int y, int w, int h, Ll2List* objects, double scale);
int html_WriteThumbnail(Presentation* p, Scene* scene, int32_t n);
int html_WriteIcons();
std::string html_PageName(int32_t n);
std::string html_PagePath(int32_t n);
std::string html_TocName(int absolute);
// The names of a scene's thumbnail (in the "thumb" folder) and of a
// navigation icon (in the "nav" folder), with the pictures' extension.
std::string html_ThumbnailName(int32_t n);
std::string html_IconName(const char* name);
// The address a page uses for a link target (a new native string): the
// empty text (no link) for an address whose scheme runs script
// (javascript:, vbscript:, livescript:, mocha:, script:) or carries its own
// document (data:), read as a browser reads it; other addresses with a
// scheme unchanged; a plain name "talk.zeb[#n]" the page of that
// publication; other relative names with the way from the output folder
// to the document's folder in front.
std::string html_LinkTarget(Presentation* p, const std::string& target);
// The scheme of an address as a browser finds it (lower case), or "".
std::string html_LinkScheme(const std::string& target);
// An address with its blanks and other unsafe characters %-encoded.
std::string html_EncodeUrl(const std::string& url);
// The percentages the progress showed during the last publication (tests).
const std::string& html_ProgressTrace();

// ---- layout and areas ------------------------------------------------------------
struct HtmlRect {
    int16_t x, y, w, h;
};
HtmlRect html_ObjectBounds(DrawObject* o);
// Rows (Ll2List of groups, each an Ll2List of objects), top to bottom;
// null when no object takes part.  html_LayoutFree frees the lists.
Ll2List* html_LayoutObjects(Ll2List* objects, int snapshots);
void html_LayoutFree(Ll2List* layout);
int html_GroupHasLinks(Ll2List* group);
HtmlRect html_GroupBounds(Ll2List* group);
HtmlRect html_RowBounds(Ll2List* row);
// Map lines into the map file and AREA elements into the MAP element
// (either may be null) for the linked objects of a group whose picture
// covers the region.
void html_WriteAreas(Presentation* p, FILE* map, HtmlElement* map_element, Ll2List* group, HtmlRect region,
                     int32_t scene_number);

// ---- pages -------------------------------------------------------------------------
int html_WritePage(Presentation* p, Scene* scene, Ll2List* objects, int32_t n, const GlxChar* title,
                   int32_t first, int32_t last);
void html_NavBar(HtmlElement* e, int32_t n, int32_t first, int32_t last);
void html_TextToHtml(struct TextRecord* text, HtmlElement* e);
void html_BulletsToHtml(DrawObject* chart, HtmlElement* e);
int  html_BackgroundColour(Presentation* p, Scene* scene, char* buffer, size_t size);
int  html_FontSize(uint32_t points);
int  html_TocBegin();
void html_TocEntry(int32_t n, const GlxChar* title);
int  html_TocEnd();
