// ht_fwriter.h - the ends of the stream stack that leave the web layer:
// writing a document into a local file, starting the program the
// capability files name for its type, saving it where the user says; the
// naming of temporary files; the program starter with its retry questions.
//
// Programs are started with an argument list, never through a shell: a
// command is split into words first and "%s" (the file) and "%u" (the
// address) are put into the words afterwards, so neither can add an
// argument.  A downloaded file is opened only after the user confirmed the
// file and the program.  Temporary files are made exclusively with
// unpredictable names in a private folder, and the file of a program that
// still runs is kept until it has ended.
#pragma once
#include "web/ht_stream.h"

#include <cstdio>
#include <string>
#include <sys/types.h>

struct HTCacheEntry;

struct HTFWriter {
    const HTStreamClass* isa;
    FILE*         fp;
    bool          leave_open;
    char**        end_argv;          // the program and its arguments (heap), or null
    bool          remove_on_close;
    char*         filename;
    HTRequest*    request;
    void        (*callback)(HTRequest*, const char*);
    HTCacheEntry* cache_entry;
    bool          discard_on_abort;  // an aborted copy is deleted (a saved document)
};

HTStream* HTFWriter_new(FILE* fp, int leave_open);
char* HTFWriter_filename(const char* directory, const char* url, const char* suffix, unsigned limit);
// Creates a new temporary file for a document in `directory`: exclusive,
// mode 0600, an unpredictable name ending in the suffix.  The open file,
// and its name in *name (heap); null when none could be made.
FILE* www_temp_create(const char* directory, const char* suffix, char** name);
// The same for a copy of a document: its name keeps the document's own
// file name (from the address, made safe) and suffix after the unique part.
FILE* www_temp_create_for(const char* directory, const char* document, const char* suffix, char** name);

HTStream* SaveAndExecute(HTRequest* request, void* command, HTAtom* input_format, HTAtom* output_format,
                         HTStream* output_stream);
HTStream* SaveLocally(HTRequest* request, void* param, HTAtom* input_format, HTAtom* output_format,
                      HTStream* output_stream);
// The black hole that swallows everything.
HTStream* HTBlackHole();

// Splits a command line into words: blanks separate, double and single
// quotes group, a backslash keeps the next character.  A heap array of
// heap strings ending in null (free with www_free_argv).
char** www_split_command(const char* command);
void   www_free_argv(char** argv);
// The words of a command with "%s" replaced by the file and "%u" by the
// address inside each word.
char** www_expand_command(const char* command, const char* file, const char* url);

// Starts a program (the first word) with the others as its arguments; with
// a document file the user first confirms the file and the program.  On
// failure asks for another program (unless silent).  1 when started.
int launch_with_retry(const char* command, const char* file, const char* arguments);
int launch_argv_with_retry(char** argv, const char* file);
// Hands a document (a local file or an address, named by `document`) to
// the program of argv: the user first confirms the document and the
// program's absolute path, as for a downloaded file; never while hand-offs
// are refused.  1 when started.
int launch_document_with_retry(char** argv, const char* document);
// Refuses every hand-off of a document to a program while set (the show's
// own actions and the browser plug-in set it around their fetches).
void www_set_handoff_refused(int refused);
int  www_handoff_refused();
// The absolute path of the program a command's first word names ("open":
// the desktop's opener), found on the search path; "" when none.
std::string www_program_path(const char* word);
// The first runnable file called name in the absolute entries of a search
// path list (empty and relative entries are skipped); "" when none.
std::string www_search_path(const std::string& name, const char* path);
// The process id of the last program started (0 before any).
pid_t www_last_launched_pid();

void www_remember_temp_file(const char* name);
// A file handed to the program `pid` (0: none started): deleted once that
// program has ended, by the next look at the remembered files.
void www_keep_until_ended(const char* name, pid_t pid);
void www_forget_temp_file();
// The files the writers are filling (registered when a writer opens its
// file, dropped when it is done or aborted; a copy for another program
// stays until the question about it is answered and it is remembered as
// above): www_remove_partial_files deletes them, for a program that ends
// in the middle of a transfer or of that question.
void www_writing_begin(const char* name);
void www_writing_end(const char* name);
void www_remove_partial_files();
int  www_send_mail(const char* address, const char* message);
// The number of remembered temporary files not yet deleted.
int  www_pending_temp_files();
