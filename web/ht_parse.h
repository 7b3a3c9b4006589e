// ht_parse.h - address arithmetic of the web layer: splitting an address
// into scheme, host, path and fragment, combining a relative address with
// a base, removing "." and ".." steps, canonical host names, relative
// addresses, escaping and unescaping.
//
// Every result is a new heap string the caller frees with free(), except
// HTSimplify, HTUnEscape and HTTruncateIllegal, which work in place.
#pragma once

enum {
    URL_PART_SCHEME = 16,
    URL_PART_HOST = 8,
    URL_PART_PATH = 4,
    URL_PART_FRAGMENT = 2,
    URL_PART_PUNCTUATION = 1,
    URL_PART_ALL = 31,
};

// Escaping masks: which characters HTEscape leaves alone.
enum {
    URL_XALPHAS = 1,   // letters, digits, * - . @ _
    URL_XPALPHAS = 2,  // as above plus +
    URL_PATH = 4,      // as above plus /
};

// The five parts of an address, pointers into a writable copy.
struct HTAddressParts {
    char* scheme;
    char* host;
    char* absolute;
    char* relative;
    char* fragment;
};

void  HTScanAddress(char* address, HTAddressParts* parts);
char* HTParse(const char* address, const char* related, int flags);
char* HTSimplify(char* address);
char* HTCanon(char** cell, char* host);
char* HTRelative(const char* address, const char* related);
char* HTEscape(const char* text, unsigned char mask);
// Decodes "%" and two hexadecimal digits in place.  A "%" that is not
// followed by two digits, and "%00", stay as they are written.
char* HTUnEscape(char* text);
int   HTHexValue(char c);
int   HTTruncateIllegal(char* address);

// The local domain name used to complete host names without a dot; null
// (the default) leaves such names alone.  The TCP layer sets it.
void        HTSetLocalDomain(const char* domain);
const char* HTLocalDomain();

// A copy of an address fit to be shown: the user name and password before
// "@" in its host part are left out (heap string; null for null).
char* HTHideCredentials(const char* address);
