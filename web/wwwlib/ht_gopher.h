// ht_gopher.h - the gopher loader of the support library: a text file, a
// binary file or a menu from a gopher server (default port 70).  A menu
// becomes an HTML page with one link per entry; telnet and tn3270 entries
// are listed without a link, and a search asks for nothing (only a search
// address that already holds its words is loaded).
#pragma once

struct HTRequest;
struct HTProtocol;

int HTLoadGopher(HTRequest* request);
extern HTProtocol HTGopher_protocol;
