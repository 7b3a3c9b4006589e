// html_settings.h - the publishing settings of each open presentation
// and the two dialogs that edit them: the publish dialog
// "EXP_HTML_CONFIRM" (range and output folder; its apply publishes) and
// the options dialog "EXP_HTML_OPTIONS_CONFIRM" (navigation, output and
// map options), both of "html.vr".
#pragma once
#include <cstdint>
#include <string>
#include "kit/glx_string.h"

struct Presentation;
struct GlxConfirm;

struct PublishSettings {
    int32_t range_kind;        // 0 all, 1 current, 2 from-to
    int32_t range_from, range_to;
    GlxChar* output_dir;       // owned
    int32_t navigation_enable, toc_enable, navigation_type;
    int32_t server_maps, client_maps, scene_snapshots;
    int32_t image_format;      // 0 GIF, else JPEG
    int32_t image_depth;
    int32_t dos_filenames;
    int32_t text_encoding;     // 0 Latin-1, 1 EUC, 2 Shift-JIS
    GlxChar* html_ext;         // owned; set at each publication
    GlxChar* image_ext;
    GlxChar* map_ext;
    GlxChar* base_name;
    GlxChar* navbar_string;
    GlxChar* map_file_prefix;
    GlxChar* html_file_prefix;
    int32_t prefix_by_user;
    int32_t dialog_stale;
    int32_t spare;
    float thumb_scale;         // above 0, at most 1
};

// The record of a presentation (its default output folder refreshed);
// with create set, made with the defaults when missing.
PublishSettings* html_SettingsFor(Presentation* p, int create);
void html_SettingsDrop(Presentation* p);
// The record being edited or published, and its presentation.
PublishSettings* html_CurrentSettings();
Presentation* html_Target();
void html_SetCurrent(Presentation* p, PublishSettings* s);
// Keeps a record's range current: all scenes up to the last one, or the
// current scene; the publish dialog shows it when it shows the record.
void html_RangeFollow(Presentation* p);
// Sets the HTML prefix: nothing for an empty text, or when the user typed
// one before and this one does not come from the user.
void html_SetHtmlPrefix(PublishSettings* s, const GlxChar* text, int from_user);
// The thumbnail scale checked: above 0 and at most 1 (else unchanged).
int html_SetThumbScale(PublishSettings* s, double scale);
// A text of "html.vr" (resource dictionary and tag): a new string, or
// the fallback as a new string.
GlxChar* html_ResText(const char* dict, const char* tag, const char* fallback);
// Navigation string k (0..12).
const GlxChar* html_NavString(int k);
// Where the locale setting comes from ("JA" chooses Shift-JIS).
void html_SetLocaleSource(int (*locale)(char* buf, size_t size));

// The publish dialog's fields as values.
struct HtmlPublishForm {
    int32_t range;
    std::string from, to, folder;
};
struct HtmlOptionsForm {
    int32_t navigation, toc, navigation_type, server_maps, client_maps, snapshots, image_format, image_depth,
        dos_names;
    std::string thumb_scale, map_prefix, html_prefix;
};
void html_RangeCommandForm(Presentation* p, const char* command, HtmlPublishForm* f);
void html_PublishFillForm(PublishSettings* s, HtmlPublishForm* f);
// Reads the publish form into the record (fields that do not parse keep
// their values).
void html_PublishReadForm(PublishSettings* s, const HtmlPublishForm* f);
void html_OptionsFillForm(Presentation* p, PublishSettings* s, HtmlOptionsForm* f);
void html_OptionsReadForm(PublishSettings* s, const HtmlOptionsForm* f);

// The commands of the two dialogs ("C_MB_FIL_EXPT_HTML", "EXP_HTML_*",
// "NAVIGATION_ENABLE", "SERVER_MAPS"); 1 when the command is one of them.
int html_DialogCommand(const char* command);
GlxConfirm* html_PublishDialog();
GlxConfirm* html_OptionsDialog();
void html_DialogsDestroy();
