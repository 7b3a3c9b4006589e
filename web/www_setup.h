// www_setup.h - what start-up puts into the conversion lists and the suffix
// table before the first fetch: the built-in presenters and conversions,
// and what the user's and the system's capability files add (mailcap
// files: a type and the command that shows it; MIME-type files: a type and
// its file-name extensions).
#pragma once
#include <cstdio>

struct HTList;

struct WwwMailcapEntry {
    char* type;
    char* verb;
    char* command;
};

void www_default_presenters();
void www_default_conversions(HTList* list);
int  www_read_mailcap_file(const char* path);
int  www_read_mailcap_entry(FILE* file, WwwMailcapEntry* entry);
int  www_read_type_file(const char* path);
