// ht_gopher.h - the gopher loader of the support library: a text file, a
// binary file or a menu from a gopher server (default port 70).  A menu
// becomes an HTML page with one link per entry; telnet and tn3270 entries
// are listed without a link, and a search asks for nothing (only a search
// address that already holds its words is loaded).
//
// A request to a port other than 70 is sent only when the user agrees:
// the question names the request, the host and the port (escaped, as every
// question of the web layer), and a yes holds for that host and port for
// the rest of the run.  Where nobody may be asked (the browser plug-in)
// such a request is refused; a refused or declined one sends nothing and
// ends the load with an error.  Redirections never lead to gopher (see
// ht_http.h).
#pragma once

struct HTRequest;
struct HTProtocol;

int HTLoadGopher(HTRequest* request);
extern HTProtocol HTGopher_protocol;

// The port question (the prompts' confirm unless a test sets another;
// null restores it), and forgetting the ports agreed to (tests).
void HTGopher_setPortConfirm(int (*confirm)(const char* question));
void HTGopher_forgetPorts();
