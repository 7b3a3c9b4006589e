// ht_format.h - presentations and conversions, the choice of a converter
// for a document (the stream stack) and the line-end converter.
//
// Representations are atoms; "*" wildcards cover main types and subtypes.
// A candidate with fewer "*" in its input type beats one with more; among
// equals the higher quality wins and ties keep the earlier candidate (the
// request's own list before the global list).
#pragma once
#include "web/ht_stream.h"

struct HTList;
struct HTAtom;
struct HTRequest;

struct HTPresentation {
    HTAtom*       rep;
    HTAtom*       rep_out;
    HTConverter*  converter;
    char*         command;
    float         quality;
    float         secs;
    float         secs_per_byte;
};

struct HTAcceptRecord {
    HTAtom* atom;
    float   quality;
};

// A possible file of one document (HTRank).
struct HTContentDescription {
    char*   filename;
    HTAtom* content_type;
    HTAtom* content_language;
    HTAtom* content_encoding;
    int     content_length;
    float   quality;
};

extern HTList* HTConversions;   // the global list (rule files fill it)
extern float   HTMaxSecs;

void HTSetPresentation(HTList* list, const char* representation, const char* command, double quality,
                       double secs, double secs_per_byte);
void HTSetConversion(HTList* list, const char* rep_in, const char* rep_out, HTConverter* converter,
                     double quality, double secs, double secs_per_byte);
void HTPresentation_deleteAll(HTList* list);
void HTAcceptEncoding(HTList* list, char* encoding, double quality);
void HTAcceptLanguage(HTList* list, char* language, double quality);
int  HTMatchType(HTAtom* tmplate, HTAtom* actual);
int  HTMatchLanguage(HTAtom* tmplate, HTAtom* actual);
HTStream* HTStreamStack(HTAtom* rep_in, HTRequest* request, int guess);
float HTStackValue(HTList* list, HTAtom* rep_in, HTAtom* rep_out, float initial_value, long length);
int  HTRank(HTList* possibilities, HTList* types, HTList* languages, HTList* encodings);
HTStream* NetToText(HTStream* sink);
