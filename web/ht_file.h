// ht_file.h - the web layer's view of the local file system: the suffix
// table (suffix to type, encoding, language and quality), the description
// of a file by its suffixes, the local name of a "file" address, the file
// loader and its save stream.
//
// A file: address names this machine only: another host is an error (the
// load never turns into an anonymous FTP connection), and a decoded path
// may not climb with ".." nor hold "%00".
#pragma once

struct HTAtom;
struct HTList;
struct HTRequest;
struct HTStream;
struct HTProtocol;

struct HTSuffix {
    char*   suffix;
    HTAtom* type;
    HTAtom* encoding;
    HTAtom* language;
    float   quality;
};

struct HTFileDescription {
    char*   filename;
    HTAtom* type;
    HTAtom* language;
    HTAtom* encoding;
    int     content_length;
    float   quality;
};

enum { HT_MAX_NAME_PARTS = 15 };

HTSuffix* HTSetSuffix(const char* suffix, const char* type, const char* encoding, const char* language,
                      double quality);
HTSuffix* HTSetSuffixType(const char* suffix, const char* type, const char* encoding, double quality);
HTSuffix* HTSetSuffixEncoding(const char* suffix, const char* encoding, double quality);
HTSuffix* HTSetSuffixLanguage(const char* suffix, const char* language, double quality);
int HTSplitFileName(const char* name, char** cells);
HTFileDescription* HTContentDescription(char** parts, int count);
HTAtom* HTFileFormat(const char* filename, HTAtom** encoding, HTAtom** language);
const char* HTFileSuffix(HTAtom* type);
// The local file name of an address (heap), or null when the address names
// another host or a path that is refused.
char* HTLocalName(const char* url);
int HTIsFileScheme(const char* url);
int HTLoadFile(HTRequest* request);
HTStream* HTFileSaveStream(HTRequest* request);
// Installs the default suffixes (the format set-up calls it).
void www_default_suffixes();
// Suffixes set later: `load` runs once, when the suffix table is next read
// or changed, before that read or change (the type files of the web
// layer's set-up are read so, when first wanted rather than at start-up).
// A later call replaces a load that has not run.
void HTSuffixesLater(void (*load)());

extern HTProtocol HTFile_protocol;
