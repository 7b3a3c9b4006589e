// ht_http.h - the HTTP loader: one HTTP/1.0 request per connection, the
// status line, the body into the stream stack (or the caller's reader),
// redirections and Basic access authorisation.
//
// A relative Location is resolved against the request's address; a
// redirection is followed only to http and ftp (never to gopher, news,
// file, mailto or any other scheme), at most
// HTTPMaxRedirections times.  A header longer than HTTPMaxHeader bytes, a
// body cut before its Content-Length, a read error, a time-out or a stop
// is a failed load, and nothing of it is cached.
#pragma once

struct HTRequest;
struct HTProtocol;

extern const char* const HTTPAgentName;      // "www_test": the library's fixed agent text
extern const char* const HTTPAgentVersion;   // its version, "1.0"
extern const int HTTPMaxRedirections;        // 10
extern const int HTTPMaxHeader;              // bytes of one reply's header

int HTLoadHTTP(HTRequest* request);
extern HTProtocol HTTP_protocol;

// How the loader asks for a user name and password after a 401, and
// whether to try again after a refused one (the prompts' own unless a
// test sets others; null restores them).  The prompt is offered the user
// name given to that server before in *user (heap, or null); it owns it
// and leaves its own answer there.
void HTTP_setPasswordPrompt(void (*prompt)(const char* message, char** user, char** password),
                            int (*confirm)(const char* question));
// Forgets the passwords given to servers in this run (the shut-down of
// web access; tests).
void HTTP_forgetCredentials();
// Adds the network loaders (http, gopher, ftp, news) to the protocol table through
// HTAccessAddInitHook; once per process.
void HTNet_registerLoaders();
