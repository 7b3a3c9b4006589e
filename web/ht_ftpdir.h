// ht_ftpdir.h - FTP server types and directory listings (the server's
// kind from its SYST and PWD replies; a listing read line by line into
// entry records in the Unix long form, the VMS form or as bare names),
// the directory walk that reports each entry to the fetch's entry
// callback, and the registry of directory icons.  A link's entry is its
// own name (what follows " -> " is its target); names that would reach
// outside the folder listed never become entries.
#pragma once
#include <ctime>

struct HTFTPControl;
struct HTFTPData;
struct HTRequest;
struct HTAtom;

enum {
    FTP_GENERIC = 0, FTP_MACHTEN = 1, FTP_UNIX = 2, FTP_VMS = 3, FTP_CMS = 4, FTP_DCTS = 5,
    FTP_TCPC = 6, FTP_MACOS = 7, FTP_NCSA = 8, FTP_WINDOWS_NT = 9,
};

struct HTFTPEntry {
    char*         name;
    int           mode;     // 0x4000 directory, 0x8000 anything else
    int           nlink;
    char*         owner;
    char*         group;
    unsigned long size;
    time_t        mtime;
};
void HTFTPEntry_clear(HTFTPEntry* entry);

const char* HTFTP_type_name(int type);
int  HTFTP_server_type(HTFTPControl* con);
// The entry reader: 1 filled, 0 at the end, or the input's negative status.
int  HTFTP_next_entry(HTFTPData* data, HTFTPEntry* entry);
int  HTFTP_parse_line(HTFTPData* data, char* line, int first, HTFTPEntry* entry);
int  HTFTP_parse_unix_line(char* line, HTFTPEntry* entry);
int  HTFTP_parse_vms_line(char* line, HTFTPEntry* entry);
time_t HTStrpTime(char* text);
time_t HTStrpVMSTime(char* text);
int  HTStrpMonth(const char* text);

// 1 when a listed name may become an entry of the folder: not empty, not
// "." nor "..", no "/" (a name reaching outside the folder) and no control
// character.  The walk passes over other names.
int HTFTP_entry_name_ok(const char* name);
// Walks a listing: HT_LOADED at its end, the reader's negative status on
// failure, 1 when the entry callback stopped the walk.
int HTFTPBrowseDirectory(HTRequest* request, const char* path, int (*reader)(HTFTPData*, HTFTPEntry*));

// ---- directory icons --------------------------------------------------------------
struct HTIconNode {
    char* icon_src;
    char* icon_alt;
    char* type_template;
};
struct HTHrefNode {
    char* href_url;
    char* href_suffix;
};
void HTAddIcon(const char* url, const char* alt, const char* type_template);
void HTAddHref(const char* url, const char* suffix);
void HTAddUnknownIcon(const char* url, const char* alt);
void HTAddBlankIcon(const char* url, const char* alt);
void HTAddParentDirIcon(const char* url, const char* alt);
void HTAddDirectoryIcon(const char* url, const char* alt);
void HTIcons_standard(const char* base);
HTIconNode* HTIcon_for(int mode, HTAtom* content_type, HTAtom* encoding);
HTHrefNode* HTHref_for(const char* filename);
const char* HTIcon_alt_string(const char* alt, int selected);
// Empties the registry (tests).
void HTIcons_reset();
