// html_settings.cpp - publishing settings per presentation and the
// publish and options dialogs.
#include "show/html_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/evt.h"
#include "document/ft_path.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "kit/glx_dialog.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_window.h"
#include "kit/glx_window_owner.h"
#include "show/html_publish.h"
#include "document/ft_filedlg.h"
#include "views/tool_link.h"

namespace {

// Shared state of the settings records and both dialogs. The target is the presentation the
// commands act on, current is the record that Apply publishes with, and shown is the record last
// written into the publish dialog. These point into what rows holds or at a presentation, so
// html_SettingsDrop clears them when their row goes.
struct SettingsTable {
    // Owns the records, with one row per presentation, since html_SettingsFor searches before it
    // adds. The presentations themselves are not owned here.
    std::vector<std::pair<Presentation*, PublishSettings*>> rows;
    PublishSettings* current = nullptr;
    Presentation* target = nullptr;
    // Texts loaded on first use by html_NavString, with the same index as kNavTags and
    // kNavFallback. They are freed once no record is left.
    GlxChar* nav[13] = {};
    // Writes the locale name into the buffer and returns 0 on success. It may stay null, and then
    // no locale is considered.
    int (*locale)(char*, size_t) = nullptr;
    GlxConfirm* publish = nullptr;
    GlxConfirm* options = nullptr;
    PublishSettings* shown = nullptr;     // the record the publish dialog shows
};
SettingsTable g_tab;

// The position in this table is the number callers pass to html_NavString, so the tags, the
// fallbacks and the nav array must keep the same order and length.
const char* const kNavTags[13] = {
    "NAV_STRING_Go_to_the_",   "NAV_STRING_first",   "NAV_STRING_previous",         "NAV_STRING_next",
    "NAV_STRING__or_",         "NAV_STRING_last",    "NAV_STRING__scenecomma_or_",  "NAV_STRING_table_of_contents",
    "NAV_STRING_Table_of_Contents", "NAV_STRING__scene", "NAV_STRING_comma_",      "NAV_STRING_period",
    "NAV_STRING_Scene_",
};
const char* const kNavFallback[13] = {
    "Go to the ", "first", "previous", "next", " or ", "last", " scene, or ", "table of contents",
    "Table of Contents", " scene", ", ", ".", "Scene ",
};

// A null text and a failed conversion both come back as the empty string, so callers cannot tell
// the two apart.
std::string native(const GlxChar* s) {
    char* n = s ? glx_StringTryToNative(s) : nullptr;
    std::string out = n ? n : "";
    glx_MemFree(n);
    return out;
}

void set_string(GlxChar** field, const GlxChar* value) {
    // The copy is made before the old text is freed, so value may be the field's own string. A
    // null value or a failed copy leaves the field null.
    GlxChar* copy = value ? glx_StringTryDup(value) : nullptr;
    glx_StringFree(*field);
    *field = copy;
}

void free_record(PublishSettings* s) {
    if (!s) return;
    // The record is raw zeroed memory without a destructor, so each string it owns has to be named
    // here. A new string member that is not added to this list would leak.
    for (GlxChar** f : {&s->output_dir, &s->html_ext, &s->image_ext, &s->map_ext, &s->base_name, &s->navbar_string,
                        &s->map_file_prefix, &s->html_file_prefix})
        glx_StringFree(*f);
    glx_MemFree(s);
}

// Puts an "html" folder beside the document into a record that has no output folder yet. A folder
// already set is kept, and a presentation without a path leaves the record as it was.
void default_output_dir(Presentation* p, PublishSettings* s) {
    if (s->output_dir && s->output_dir[0]) return;
    if (!p || !p->path || !p->path[0]) return;
    GlxChar* local = ft_LocalPath(p->path);
    GlxChar* dir = nullptr;
    if (local) ft_GetFileAndPath(local, nullptr, nullptr, &dir);
    if (dir && dir[0]) {
        std::string d = native(dir);
        // The folder may come with or without its final slash: "/home/a" and "/home/a/" both give
        // "/home/a/html".
        if (d.empty() || d.back() != '/') d += "/";
        d += "html";
        GlxChar* k = glx_StringTryFromNative(d.c_str());
        if (k) {
            glx_StringFree(s->output_dir);
            s->output_dir = k;
            // Makes publish_fill write the new folder into the dialog even when this record is the
            // one already shown.
            s->dialog_stale = 1;
        }
    }
    glx_StringFree(dir);
    glx_StringFree(local);
}

// Reads a whole decimal number with blanks allowed around it: " 12 " gives 12, while "12a", an
// empty text and an overflowing number give false. On false, *out is untouched, so callers can
// keep their old value.
bool parse_int(const std::string& text, long* out) {
    char* end = nullptr;
    // strtol reports overflow only through errno and does not clear it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    const char* t = text.c_str();
    while (*t == ' ') t++;
    // Without this test an empty or blank text would pass as 0, because strtol would stop right at
    // the terminator.
    if (!*t) return false;
    long v = std::strtol(t, &end, 10);
    while (end && *end == ' ') end++;
    if (errno || !end || *end) return false;
    *out = v;
    return true;
}

}  // namespace

// Looks a text up in the named dictionary of the resource file and falls back to the built-in text
// when the file, the dictionary or the string cannot be had. The caller owns the result and frees
// it; it can be null when there is no fallback or its conversion fails.
GlxChar* html_ResText(const char* dict, const char* tag, const char* fallback) {
    GlxChar* s = nullptr;
    glx_Guard([&] {
        GlxResId root = glx_ResOpenFile("html.vr");
        if (!root) return;
        GlxResId d = glx_ResChild(root, dict);
        if (d) s = glx_ResString(d, tag);
        glx_ResCloseFile(root);
    });
    if (!s && fallback) s = glx_StringTryFromNative(fallback);
    return s;
}

// The returned text belongs to the table and must not be freed by the caller. It stays valid only
// until html_SettingsDrop finds no records left. A number outside 0 to 12 gives the empty text,
// never null.
const GlxChar* html_NavString(int k) {
    if (k < 0 || k > 12) return u"";
    if (!g_tab.nav[k]) g_tab.nav[k] = html_ResText("EXP_HTML_NAV_STRINGS", kNavTags[k], kNavFallback[k]);
    return g_tab.nav[k] ? g_tab.nav[k] : u"";
}

void html_SetLocaleSource(int (*locale)(char* buf, size_t size)) { g_tab.locale = locale; }

// Finds the record of a presentation, or makes one with the default options when create is set.
// Null means no presentation, no record without create, or no memory. The table keeps ownership of
// the result.
PublishSettings* html_SettingsFor(Presentation* p, int create) {
    if (!p) return nullptr;
    for (auto& r : g_tab.rows)
        if (r.first == p) {
            // Tried again at each lookup, so a presentation that gets its path after its record
            // was made still receives a default folder.
            default_output_dir(p, r.second);
            return r.second;
        }
    if (!create) return nullptr;
    // Zeroing matters: members not set below start as 0 or null, among them prefix_by_user, which
    // lets the document's base text replace the prefix later.
    auto* s = static_cast<PublishSettings*>(glx_MemTryAllocZeroed(sizeof(PublishSettings)));
    if (!s) return nullptr;
    s->range_kind = 0;
    s->range_from = 1;
    // This is the scene count at creation; html_RangeFollow moves the end of the range as scenes
    // come and go.
    s->range_to = pres_SceneCount(p);
    s->output_dir = glx_StringTryFromNative("");
    s->navigation_enable = s->toc_enable = s->navigation_type = 1;
    s->server_maps = s->client_maps = s->scene_snapshots = 1;
    s->image_format = 0;
    s->image_depth = 4;
    char loc[16] = "";
    // The comparison ignores case, so "ja" counts as well as "JA". Without a locale source, or
    // when it fails, the encoding stays 0.
    if (g_tab.locale && g_tab.locale(loc, sizeof loc) == 0 && !strcasecmp(loc, "JA")) s->text_encoding = 2;
    s->map_file_prefix = html_ResText("EXP_HTML_EXT_STRINGS", "DEF_MAP_FILE_PREFIX", "/cgi-bin/imagemap");
    // A base text in the document wins over the resource default. It is copied, so the record does
    // not depend on the presentation's string.
    if (p->base_text && p->base_text[0]) s->html_file_prefix = glx_StringTryDup(p->base_text);
    else s->html_file_prefix = html_ResText("EXP_HTML_EXT_STRINGS", "DEF_HTML_FILE_PREFIX", "http://localhost");
    s->thumb_scale = 0.15f;
    g_tab.rows.push_back({p, s});
    // Called after the other defaults because it replaces the empty output folder set above when
    // the document has a path.
    default_output_dir(p, s);
    return s;
}

// Removes the record of a presentation, to be called while its pointer still identifies the row.
// Record pointers obtained from html_SettingsFor are invalid afterwards.
void html_SettingsDrop(Presentation* p) {
    for (size_t i = 0; i < g_tab.rows.size(); i++)
        if (g_tab.rows[i].first == p) {
            PublishSettings* s = g_tab.rows[i].second;
            // The shared pointers are cleared before the record is freed, so that a later command
            // or model event does not reach freed memory through them.
            if (g_tab.current == s) g_tab.current = nullptr;
            if (g_tab.shown == s) g_tab.shown = nullptr;
            if (g_tab.target == p) g_tab.target = nullptr;
            free_record(s);
            g_tab.rows.erase(g_tab.rows.begin() + long(i));
            break;
        }
    // The navigation texts live as long as any record does; html_NavString loads them again when
    // they are next asked for.
    if (g_tab.rows.empty())
        for (GlxChar*& n : g_tab.nav) {
            glx_StringFree(n);
            n = nullptr;
        }
}

PublishSettings* html_CurrentSettings() { return g_tab.current; }
Presentation* html_Target() { return g_tab.target; }
void html_SetCurrent(Presentation* p, PublishSettings* s) {
    // Both are set as a pair because Apply refuses a record that is not the target's own. The
    // shown record is left alone, so the dialog's contents do not change here.
    g_tab.target = p;
    g_tab.current = s;
}

// Sets the page address prefix with the user's choice ranking above the document's base text. Once
// a user text is stored, calls with from_user 0 change nothing. A null or empty text is ignored,
// so this call cannot clear the prefix.
void html_SetHtmlPrefix(PublishSettings* s, const GlxChar* text, int from_user) {
    if (!s || !text || !text[0]) return;
    if (s->prefix_by_user && !from_user) return;
    // An unchanged text returns before the user mark is set. Applying the options without editing
    // the prefix therefore still lets it follow the document's base text later.
    if (s->html_file_prefix && glx_StringCompare(s->html_file_prefix, text) == 0) return;
    set_string(&s->html_file_prefix, text);
    if (from_user) s->prefix_by_user = 1;
}

// Returns 0 when the scale is stored and -1 when it is refused, in which case the old scale stays.
// Exactly 1 is accepted.
int html_SetThumbScale(PublishSettings* s, double scale) {
    // A thumbnail is the scene made smaller: a scale of 0, below it or
    // above 1 (or not a number) would make no picture or a huge one.
    if (!s || !(scale > 0) || scale > 1) return -1;
    s->thumb_scale = float(scale);
    return 0;
}

// ---- forms ----------------------------------------------------------------------------

void html_RangeCommandForm(Presentation* p, const char* command, HtmlPublishForm* f) {
    if (!command || !f) return;
    int32_t n = p ? pres_SceneCount(p) : 0;
    // The range codes are 0 for all scenes, 1 for the current one and 2 for a typed range. With 12
    // scenes, codes 0 and 2 both give "1" and "12"; they differ in that publish_to_dialog lets the
    // user edit the numbers only for 2. Another command leaves the form as it was.
    if (!std::strcmp(command, "EXP_HTML_R_ALL")) {
        f->range = 0;
        f->from = "1";
        f->to = std::to_string(n);
    } else if (!std::strcmp(command, "EXP_HTML_R_CURRENT")) {
        Scene* c = p ? pres_CurrentScene(p) : nullptr;
        f->range = 1;
        // Without a current scene both ends become "0".
        f->from = f->to = std::to_string(c ? c->number : 0);
    } else if (!std::strcmp(command, "EXP_HTML_R_RANGE")) {
        f->range = 2;
        f->from = "1";
        f->to = std::to_string(n);
    }
}

void html_PublishFillForm(PublishSettings* s, HtmlPublishForm* f) {
    if (!s || !f) return;
    f->range = s->range_kind;
    f->from = std::to_string(s->range_from);
    f->to = std::to_string(s->range_to);
    f->folder = native(s->output_dir);
}

// Takes the form into the record. A number that parse_int rejects leaves the old end of the range
// in place, and no check is made here that the ends are in order or within the scene count.
void html_PublishReadForm(PublishSettings* s, const HtmlPublishForm* f) {
    if (!s || !f) return;
    s->range_kind = f->range;
    long v;
    if (f->range == 2) {
        if (parse_int(f->from, &v)) s->range_from = int32_t(v);
        if (parse_int(f->to, &v)) s->range_to = int32_t(v);
    } else {
        if (parse_int(f->from, &v)) s->range_from = int32_t(v);
        if (parse_int(f->to, &v)) s->range_to = int32_t(v);
    }
    GlxChar* k = glx_StringTryFromNative(f->folder.c_str());
    if (k) {
        // The record takes over the new string, so it is not freed here. If the conversion fails,
        // the old folder stays.
        glx_StringFree(s->output_dir);
        s->output_dir = k;
    }
}

void html_OptionsFillForm(Presentation* p, PublishSettings* s, HtmlOptionsForm* f) {
    if (!s || !f) return;
    // Brings in a base text that changed since the record was made, unless the user has already
    // set a prefix of their own.
    if (p && p->base_text) html_SetHtmlPrefix(s, p->base_text, 0);
    f->navigation = s->navigation_enable;
    f->toc = s->toc_enable;
    f->navigation_type = s->navigation_type;
    f->server_maps = s->server_maps;
    f->client_maps = s->client_maps;
    f->snapshots = s->scene_snapshots;
    f->image_format = s->image_format;
    f->image_depth = s->image_depth;
    f->dos_names = s->dos_filenames;
    char b[32];
    // The form carries two decimals only: a scale of 0.333 is shown as "0.33", and reading the
    // form back stores 0.33.
    std::snprintf(b, sizeof b, "%3.2f", double(s->thumb_scale));
    f->thumb_scale = b;
    f->map_prefix = native(s->map_file_prefix);
    f->html_prefix = native(s->html_file_prefix);
}

void html_OptionsReadForm(PublishSettings* s, const HtmlOptionsForm* f) {
    if (!s || !f) return;
    s->navigation_enable = f->navigation;
    s->toc_enable = f->toc;
    s->navigation_type = f->navigation_type;
    s->server_maps = f->server_maps;
    s->client_maps = f->client_maps;
    s->scene_snapshots = f->snapshots;
    s->image_format = f->image_format;
    s->image_depth = f->image_depth;
    s->dos_filenames = f->dos_names;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(f->thumb_scale.c_str(), &end);
    // The whole text must be one number: "0.2x", "0.2 " and an empty field keep the old scale, as
    // do values that html_SetThumbScale refuses.
    if (!errno && end && end != f->thumb_scale.c_str() && !*end) html_SetThumbScale(s, v);
    GlxChar* mp = glx_StringTryFromNative(f->map_prefix.c_str());
    if (mp) {
        glx_StringFree(s->map_file_prefix);
        s->map_file_prefix = mp;
    }
    GlxChar* hp = glx_StringTryFromNative(f->html_prefix.c_str());
    // html_SetHtmlPrefix ignores a null from a failed conversion and stores a copy of its own, so
    // hp is still ours to free.
    html_SetHtmlPrefix(s, hp, 1);
    glx_StringFree(hp);
}

// ---- dialogs ----------------------------------------------------------------------------

namespace {

// Loads a dialog from the resource file, or gives null. Callers leave their table entry null in
// that case, so the next command tries the load again.
GlxConfirm* load(const char* tag) {
    GlxObject* o = nullptr;
    glx_Guard([&] {
        GlxResId root = glx_ResOpenFile("html.vr");
        if (!root) return;
        // The inner guard keeps a failing load from skipping the close of the resource file below.
        glx_Guard([&] { o = glx_ObjectLoad(root, glx_InternTag(tag)); });
        glx_ResCloseFile(root);
    });
    // The cast relies on the tag naming a confirm dialog in the resource file.
    return reinterpret_cast<GlxConfirm*>(o);
}

// Gives null while the publish dialog is not loaded. The small item helpers below accept null, so
// their callers need no test of their own; oitem does the same for the options dialog.
GlxDialogItem* pitem(const char* tag) {
    return g_tab.publish ? glx_DialogFindItemNamed(&g_tab.publish->dialog, tag) : nullptr;
}
GlxDialogItem* oitem(const char* tag) {
    return g_tab.options ? glx_DialogFindItemNamed(&g_tab.options->dialog, tag) : nullptr;
}

std::string text_of(GlxDialogItem* it) {
    if (!it) return "";
    GlxChar* t = nullptr;
    glx_Guard([&] { t = glx_TextItemGetText(it); });
    std::string s = native(t);
    glx_StringFree(t);
    return s;
}
void set_text(GlxDialogItem* it, const std::string& s) {
    if (it) glx_Guard([&] { glx_TextItemSetTextNative(it, s.c_str()); });
}
int value_of(GlxDialogItem* it) { return it ? int(glx_ItemGetValue(it)) : 0; }
// A list without a selection reports a negative row, which is taken as the first one.
int choice_of(GlxDialogItem* it) {
    int v = it ? glx_ListGetSelection(it) : 0;
    return v < 0 ? 0 : v;
}
void set_choice(GlxDialogItem* it, int row) {
    if (it) glx_ListSetSelection(it, row);
}
void set_value(GlxDialogItem* it, long v) {
    if (it) glx_ItemSetValue(it, v);
}
void enable(GlxDialogItem* it, bool on) {
    if (!it) return;
    if (on) glx_ItemEnable(it);
    else glx_ItemDisable(it);
}

// Each radio item is set from the range code, so for codes 0 to 2 exactly one is on whatever the
// dialog showed before. The two number fields can be edited only for code 2.
void publish_to_dialog(const HtmlPublishForm& f) {
    set_value(pitem("EXP_HTML_R_ALL"), f.range == 0);
    set_value(pitem("EXP_HTML_R_CURRENT"), f.range == 1);
    set_value(pitem("EXP_HTML_R_RANGE"), f.range == 2);
    set_text(pitem("EXP_HTML_FROM"), f.from);
    set_text(pitem("EXP_HTML_TO"), f.to);
    enable(pitem("EXP_HTML_FROM"), f.range == 2);
    enable(pitem("EXP_HTML_TO"), f.range == 2);
    set_text(pitem("EXP_HTML_FILENAME"), f.folder);
}

void dialog_to_publish(HtmlPublishForm* f) {
    // When neither of the other two items is on, the range counts as all scenes, which also covers
    // items that are absent.
    f->range = value_of(pitem("EXP_HTML_R_CURRENT")) ? 1 : value_of(pitem("EXP_HTML_R_RANGE")) ? 2 : 0;
    f->from = text_of(pitem("EXP_HTML_FROM"));
    f->to = text_of(pitem("EXP_HTML_TO"));
    f->folder = text_of(pitem("EXP_HTML_FILENAME"));
}

void map_items_enable() {
    // The state is read from the dialog item and not from the record, so the fields follow a click
    // before anything is applied.
    bool on = value_of(oitem("SERVER_MAPS")) != 0;
    for (const char* t : {"LOCATION_LABEL", "MAP_FILE_PREFIX", "BASE_LABEL", "HTML_FILE_PREFIX"}) enable(oitem(t), on);
}

void options_to_dialog(const HtmlOptionsForm& f) {
    set_value(oitem("NAVIGATION_ENABLE"), f.navigation);
    set_value(oitem("TOC_ENABLE"), f.toc);
    set_choice(oitem("NAVIGATION_TYPE"), f.navigation_type ? 1 : 0);
    set_text(oitem("THUMB_SCALE_FACTOR"), f.thumb_scale);
    set_value(oitem("SCENE_SNAPSHOTS"), f.snapshots ? 1 : 0);
    set_value(oitem("SCENE_SNAPSHOTS_NOT"), f.snapshots ? 0 : 1);
    set_choice(oitem("IMAGE_FILE_FORMAT"), f.image_format ? 1 : 0);
    set_text(oitem("IMAGE_DEPTH"), std::to_string(f.image_depth));
    set_value(oitem("DOS_FILENAMES"), f.dos_names);
    set_value(oitem("SERVER_MAPS"), f.server_maps);
    set_value(oitem("CLIENT_MAPS"), f.client_maps);
    set_text(oitem("MAP_FILE_PREFIX"), f.map_prefix);
    set_text(oitem("HTML_FILE_PREFIX"), f.html_prefix);
    // Must come after SERVER_MAPS has been set above, since it reads that item back.
    map_items_enable();
}

void dialog_to_options(HtmlOptionsForm* f) {
    f->navigation = value_of(oitem("NAVIGATION_ENABLE"));
    f->toc = value_of(oitem("TOC_ENABLE"));
    f->navigation_type = choice_of(oitem("NAVIGATION_TYPE"));
    f->thumb_scale = text_of(oitem("THUMB_SCALE_FACTOR"));
    f->snapshots = value_of(oitem("SCENE_SNAPSHOTS")) ? 1 : 0;
    f->image_format = choice_of(oitem("IMAGE_FILE_FORMAT"));
    long depth = 0;
    // An unreadable depth keeps the value of the target's record, or 4 when the target has none.
    f->image_depth = parse_int(text_of(oitem("IMAGE_DEPTH")), &depth) ? int32_t(depth) : html_SettingsFor(g_tab.target, 0)
                                                                                          ? html_SettingsFor(g_tab.target, 0)->image_depth
                                                                                          : 4;
    f->dos_names = value_of(oitem("DOS_FILENAMES"));
    f->server_maps = value_of(oitem("SERVER_MAPS"));
    f->client_maps = value_of(oitem("CLIENT_MAPS"));
    f->map_prefix = text_of(oitem("MAP_FILE_PREFIX"));
    f->html_prefix = text_of(oitem("HTML_FILE_PREFIX"));
}

// Writes a record into the publish dialog and makes it the current one. Without force, a record
// already shown and not stale is left alone, so text typed but not yet applied survives when the
// dialog is opened again.
void publish_fill(PublishSettings* s, bool force) {
    if (!s || (!force && g_tab.shown == s && !s->dialog_stale)) return;
    s->dialog_stale = 0;
    g_tab.shown = s;
    g_tab.current = s;
    HtmlPublishForm f;
    html_PublishFillForm(s, &f);
    publish_to_dialog(f);
}

// The item's tag doubles as the command name, so a click takes the same path as a command from the
// dialog's hook.
void item_notify(GlxDialogItem* it, GlxInputEvent*) { html_DialogCommand(glx_TagName(it->object.tag)); }

int publish_applied(GlxDialog*, GlxDialogItem*, void*) {
    html_DialogCommand("EXP_HTML_CONFIRM_APPLY");
    return 1;
}
int options_applied(GlxDialog*, GlxDialogItem*, void*) {
    html_DialogCommand("EXP_HTML_OPTIONS_CONFIRM_APPLY");
    return 1;
}
int command_hook(GlxObject*, GlxTag command, void*, void*) { return html_DialogCommand(glx_TagName(command)); }

// The folder chosen in the open dialog for Browse... becomes the folder
// field's text.
int folder_chosen(EventRecord* e) {
    // Other choices arriving through this event are passed over by comparing the subject with the
    // tag that browse_folder gives to the open dialog.
    if (static_cast<GlxTag>(e->subject) != glx_InternTag("EXP_HTML_FILESELECT") || !e->context) return 1;
    if (GlxDialogItem* f = pitem("EXP_HTML_FILENAME"))
        glx_Guard([&] { glx_TextItemSetText(f, static_cast<const GlxChar*>(e->context)); });
    return 1;
}
// The registered flag is tested before registering and before unregistering, so opening the
// publish dialog repeatedly does not add the handler twice.
EventHandler s_chosen_handler[1] = {
    {.registered = 0, .priority = 0, .category = 26, .code = 0, .subject = nullptr, .context = nullptr}};

// Browse...: the open dialog in its publication-folder mode, starting at
// the folder field's name resolved against the document.
void browse_folder() {
    GlxDialogItem* f = pitem("EXP_HTML_FILENAME");
    GlxChar* typed = nullptr;
    if (f) glx_Guard([&] { typed = glx_TextItemGetText(f); });
    // An empty folder field gives a null start. Both strings are owned here and freed after the
    // open dialog has been requested.
    GlxChar* start = typed && typed[0] ? tool_LinkResolvePath(g_tab.target, typed) : nullptr;
    ft_OpenDialogForCommand("EXP_HTML_FILESELECT", start);
    glx_StringFree(start);
    glx_StringFree(typed);
}

}  // namespace

// The publish dialog follows the current presentation (15/60) and keeps
// its range current as scenes come, go or change (15/61, 45, 46, 47).
EventHandler s_model_handlers[5] = {
    {.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY, .code = PRES_EVT_CURRENT_PRES, .subject = nullptr,
     .context = nullptr},
    {.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY, .code = PRES_EVT_CURRENT_SCENE, .subject = nullptr,
     .context = nullptr},
    {.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY, .code = PRES_EVT_SCENE_NEW, .subject = nullptr,
     .context = nullptr},
    {.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY, .code = PRES_EVT_SCENE_INSERTED,
     .subject = nullptr, .context = nullptr},
    {.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY, .code = PRES_EVT_SCENE_REMOVED, .subject = nullptr,
     .context = nullptr},
};

void html_RangeFollow(Presentation* p) {
    PublishSettings* s = html_SettingsFor(p, 0);
    if (!s) return;
    // For all scenes only the end moves: after one of 12 scenes is removed, range_to becomes 11.
    // For the current scene both ends move, to 0 when there is none. A typed range keeps its
    // numbers.
    if (s->range_kind == 0) {
        s->range_to = pres_SceneCount(p);
    } else if (s->range_kind == 1) {
        Scene* c = pres_CurrentScene(p);
        s->range_from = s->range_to = c ? c->number : 0;
    }
    // Only the two number fields are rewritten, so a folder typed but not yet applied stays. A
    // record that is not shown is updated without touching the dialog.
    if (g_tab.shown == s && g_tab.publish) {
        set_text(pitem("EXP_HTML_FROM"), std::to_string(s->range_from));
        set_text(pitem("EXP_HTML_TO"), std::to_string(s->range_to));
    }
}

namespace {
int on_model_event(EventRecord* e) {
    Presentation* p = pres_Current();
    if (!p) return 1;
    if (e->code == PRES_EVT_CURRENT_PRES) {
        // Both dialogs show the new current presentation's record (made
        // when it has none yet): never another presentation's folder,
        // range or options beside this one.
        g_tab.target = p;
        // A record is made here only once the publish dialog has been loaded; before that,
        // changing presentations creates nothing.
        PublishSettings* s = g_tab.publish ? html_SettingsFor(p, 1) : nullptr;
        if (s && g_tab.shown != s) {
            publish_fill(s, true);
            if (g_tab.options) {
                HtmlOptionsForm o;
                html_OptionsFillForm(p, s, &o);
                options_to_dialog(o);
            }
        }
        return 1;
    }
    // The remaining registered events concern scenes, and the range is followed for the current
    // presentation.
    html_RangeFollow(p);
    return 1;
}
}  // namespace

GlxConfirm* html_PublishDialog() { return g_tab.publish; }
GlxConfirm* html_OptionsDialog() { return g_tab.options; }

// Handles the commands of both dialogs by name, whether they come from the application, an item
// click or a dialog hook. Returns 1 for a command it knows, even when nothing could be done, and 0
// for null or an unknown one.
int html_DialogCommand(const char* command) {
    if (!command) return 0;
    std::string c = command;
    if (c == "C_MB_FIL_EXPT_HTML") {
        g_tab.target = pres_Current();
        if (!g_tab.target) return 1;
        // The dialog is loaded once and kept, so its hooks and the event handlers are installed
        // only at the first successful load.
        if (!g_tab.publish) {
            g_tab.publish = load("EXP_HTML_CONFIRM");
            if (!g_tab.publish) return 1;
            glx_ConfirmShowApply(g_tab.publish);
            glx_ConfirmSetApply(g_tab.publish, publish_applied);
            glx_DialogSetCommandHook(&g_tab.publish->dialog, command_hook, nullptr);
            for (const char* t : {"EXP_HTML_R_ALL", "EXP_HTML_R_CURRENT", "EXP_HTML_R_RANGE"})
                if (GlxDialogItem* it = pitem(t)) glx_ItemSetNotify(it, item_notify);
            if (!s_model_handlers[0].registered) evt_register(s_model_handlers, 5, on_model_event);
            if (!s_chosen_handler[0].registered) evt_register(s_chosen_handler, 1, folder_chosen);
        }
        publish_fill(html_SettingsFor(g_tab.target, 1), false);
        glx_WindowOpenAboveTopmost(&g_tab.publish->dialog.window);
        return 1;
    }
    if (c == "EXP_HTML_R_ALL" || c == "EXP_HTML_R_CURRENT" || c == "EXP_HTML_R_RANGE") {
        HtmlPublishForm f;
        // The whole dialog is read first because publish_to_dialog writes all its fields back; the
        // folder typed so far would otherwise be lost.
        dialog_to_publish(&f);
        html_RangeCommandForm(g_tab.target, command, &f);
        publish_to_dialog(f);
        if (g_tab.current) {
            // The choice goes into the record at once, not at Apply, so html_RangeFollow already
            // works with the new kind when scenes change.
            g_tab.current->range_kind = f.range;
            long v;
            if (parse_int(f.from, &v)) g_tab.current->range_from = int32_t(v);
            if (parse_int(f.to, &v)) g_tab.current->range_to = int32_t(v);
        }
        return 1;
    }
    if (c == "EXP_HTML_CONFIRM_APPLY") {
        PublishSettings* s = g_tab.current;
        // The record shown is the target's own, or nothing is published.
        if (!s || !g_tab.target || s != html_SettingsFor(g_tab.target, 0)) return 1;
        HtmlPublishForm f;
        dialog_to_publish(&f);
        html_PublishReadForm(s, &f);
        // Options edited but not yet applied are taken in before publishing. The test is whether
        // the options dialog was loaded, not whether it is open.
        if (g_tab.options) {
            HtmlOptionsForm o;
            dialog_to_options(&o);
            html_OptionsReadForm(s, &o);
        }
        html_Publish(g_tab.target, s->output_dir, s);
        if (g_tab.options) glx_DialogClose(&g_tab.options->dialog);
        return 1;
    }
    if (c == "EXP_HTML_CONFIRM_RESET") {
        if (g_tab.shown) g_tab.shown->dialog_stale = 1;
        if (g_tab.options) glx_DialogClose(&g_tab.options->dialog);
        // Refilling from the record drops a folder or numbers typed but not applied. A range
        // picked through the radio items is already in the record and therefore stays.
        publish_fill(g_tab.current, true);
        return 1;
    }
    if (c == "EXP_HTML_FILESELECT") {
        browse_folder();
        return 1;
    }
    if (c == "EXP_HTML_CONFIRM_DEFAULTS") {
        g_tab.target = pres_Current();
        if (!g_tab.options) {
            g_tab.options = load("EXP_HTML_OPTIONS_CONFIRM");
            if (!g_tab.options) return 1;
            glx_ConfirmShowApply(g_tab.options);
            glx_ConfirmSetApply(g_tab.options, options_applied);
            glx_DialogSetCommandHook(&g_tab.options->dialog, command_hook, nullptr);
            for (const char* t : {"NAVIGATION_ENABLE", "SERVER_MAPS", "SCENE_SNAPSHOTS", "SCENE_SNAPSHOTS_NOT"})
                if (GlxDialogItem* it = oitem(t)) glx_ItemSetNotify(it, item_notify);
        }
        // The options are filled in only when the dialog is closed; calling it up while it is open
        // just raises it and keeps the user's edits.
        if (!glx_WindowIsOpen(&g_tab.options->dialog.window)) {
            PublishSettings* s = html_SettingsFor(g_tab.target, 1);
            HtmlOptionsForm f;
            html_OptionsFillForm(g_tab.target, s, &f);
            options_to_dialog(f);
        }
        glx_WindowOpenAboveTopmost(&g_tab.options->dialog.window);
        return 1;
    }
    if (c == "EXP_HTML_OPTIONS_CONFIRM_APPLY" || c == "EXP_HTML_OPTIONS_CONFIRM_RESET" ||
        c == "EXP_HTML_OPTIONS_CONFIRM_DEFAULTS") {
        PublishSettings* s = html_SettingsFor(g_tab.target, 1);
        if (s && g_tab.options) {
            HtmlOptionsForm f;
            dialog_to_options(&f);
            html_OptionsReadForm(s, &f);
            if (c == "EXP_HTML_OPTIONS_CONFIRM_APPLY") glx_DialogClose(&g_tab.options->dialog);
        }
        return 1;
    }
    if (c == "NAVIGATION_ENABLE") {
        // This switch is stored at once and only in a record that already exists.
        if (PublishSettings* s = html_SettingsFor(g_tab.target, 0)) s->navigation_enable = value_of(oitem(command));
        return 1;
    }
    if (c == "SERVER_MAPS") {
        map_items_enable();
        return 1;
    }
    if (c == "SCENE_SNAPSHOTS" || c == "SCENE_SNAPSHOTS_NOT") {
        // The two items are one choice, so both are set from the name of the one clicked. The
        // record changes only when the options form is read.
        bool snap = c == "SCENE_SNAPSHOTS";
        set_value(oitem("SCENE_SNAPSHOTS"), snap);
        set_value(oitem("SCENE_SNAPSHOTS_NOT"), !snap);
        return 1;
    }
    return 0;
}

void html_DialogsDestroy() {
    // The handlers go first, so that no model event or folder choice reaches a dialog being
    // destroyed.
    if (s_model_handlers[0].registered) evt_unregister(s_model_handlers, 5);
    if (s_chosen_handler[0].registered) evt_unregister(s_chosen_handler, 1);
    if (g_tab.publish) glx_ObjectDestroy(&g_tab.publish->dialog.window.object);
    if (g_tab.options) glx_ObjectDestroy(&g_tab.options->dialog.window.object);
    // Cleared before the records are dropped, so nothing can look up items in the destroyed
    // dialogs. The loop then removes the front row each time until none is left, which also frees
    // the navigation texts.
    g_tab.publish = g_tab.options = nullptr;
    g_tab.shown = nullptr;
    while (!g_tab.rows.empty()) html_SettingsDrop(g_tab.rows.front().first);
}
