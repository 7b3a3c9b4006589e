// ht_error.cpp - the request error stack and its message table.
#include "web/wwwlib/ht_error.h"

#include "web/ht_access.h"
#include "web/ht_parse.h"
#include "web/web_prompt.h"
#include "web/wwwlib/ht_lib.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// ORDER ERRORS
const HTErrorMessage HTErrorMessages[HTERR_ELEMENTS] = {
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Partial Information"},
    {204, "No Response"},
    {301, "Moved"},
    {302, "Found"},
    {303, "Method"},
    {304, "Not Modified Since"},
    {400, "Invalid Request"},
    {401, "Unauthorized Access Denied"},
    {402, "Payment Required"},
    {403, "Access forbidden"},
    {404, "No Match Found for"},
    {500, "Can't Access Document"},
    {501, "Command not Implemented"},
    {502, "Bad gateway"},
    {503, "Can't locate remote host"},
    {0, "No host name found"},
    {0, "FTP-server replies"},
    {0, "FTP-server doesn't reply"},
    {0, "Server timed out"},
    {0, "Gopher server replies"},
    {0, "Data transfer interrupted"},
    {0, "Connection interrupted"},
    {0, "CSO server replies"},
    {0, "Bad, Incomplete, or Unknown  Response"},
    {0, "News-server replies"},
    {0, "Trying \"ftp://\" instead of \"file://\""},
    {0, "Too many redirections"},
    {0, "This kind of address is not opened"},
    {0, "A file: address may only name this machine"},
    {0, "Invalid content length"},
    {0, "Not enough memory"},
    {0, "System error"},
    {0, "Secure (https:) addresses are not supported"},
    {0, "This kind of address is not supported"},
    {0, "Transfer ended: larger than the limit (setting KV_WEB_MAX_TRANSFER_MB)"},
    {0, "Transfer ended: too slow (setting KV_WEB_MIN_RATE)"},
    {0, "Not sent: a gopher request to a port other than 70 was not allowed"},
};

// Collects the errors of a request as heap records on its error_stack and turns them into text for
// the user. HTErrorAdd creates the records, with HTErrorSys as a front end for failed system
// calls. HTErrorHas and HTErrorText read them, HTErrorMsg shows the text, and HTErrorClear frees
// records and list together. The records own copies of their strings, so callers may release what
// they passed.
void HTErrorAdd(HTRequest* request, HTErrSeverity severity, int ignore, HTErrorElement element,
                const void* par, unsigned length, const char* where) {
    // The element later serves as an index into HTErrorMessages, so a value outside the table is
    // refused here.
    if (!request || element < 0 || element >= HTERR_ELEMENTS) return;
    HTErrorInfo* e = static_cast<HTErrorInfo*>(std::calloc(1, sizeof(HTErrorInfo)));
    if (!e) return;   // the record is lost, the load goes on with its status
    e->element = element;
    e->severity = severity;
    e->ignore = ignore;
    if (par) {
        // A length of 0 means that par ends with a null character. Otherwise exactly that many
        // bytes are taken: "abcdef" with length 3 is kept as "abc".
        std::string p(static_cast<const char*>(par), length ? length : std::strlen(static_cast<const char*>(par)));
        e->par = strdup(p.c_str());
    }
    e->where = strdup(where ? where : "");
    // The list is made with the first error, so a request without errors has none.
    if (!request->error_stack) request->error_stack = HTList_new();
    HTList_appendObject(request->error_stack, e);
}

void HTErrorSys(HTRequest* request, HTErrorElement element, HTErrSeverity severity, int ignore,
                const char* syscall) {
    // Reads errno, so it must be called before anything else can change it after the failed call.
    std::string par = std::string("System call `") + (syscall ? syscall : "") + "' failed: " + std::strerror(errno);
    HTErrorAdd(request, severity, ignore, element, par.c_str(), 0, syscall);
}

// Takes the address of the list pointer so that it can be set to null; a second call, or one
// without a list, then does nothing.
void HTErrorClear(HTList** stack) {
    if (!stack || !*stack) return;
    while (void* o = HTList_removeFirstObject(*stack)) {
        HTErrorInfo* e = static_cast<HTErrorInfo*>(o);
        std::free(e->par);
        std::free(e->where);
        std::free(e);
    }
    HTList_delete(*stack);
    *stack = nullptr;
}

// Records marked to be ignored count as well, unlike in HTErrorText.
int HTErrorHas(HTRequest* request, HTErrorElement element) {
    if (!request) return 0;
    HTList* cur = request->error_stack;
    while (void* o = HTList_nextObject(&cur))
        if (static_cast<HTErrorInfo*>(o)->element == element) return 1;
    return 0;
}

// Returns one line for each record not ignored, in a string the caller must free; it is empty when
// there is nothing to tell. A 404 record with the parameter "x.html" reads "No Match Found for
// (x.html)".
char* HTErrorText(HTRequest* request) {
    std::string out;
    HTList* cur = request ? request->error_stack : nullptr;
    while (void* o = HTList_nextObject(&cur)) {
        HTErrorInfo* e = static_cast<HTErrorInfo*>(o);
        if (e->ignore) continue;
        // Comes after the test for ignored records, so those leave no blank line.
        if (!out.empty()) out += '\n';
        // A failed system call says so in its own words.
        if (e->element != HTERR_SYSTEM || !e->par || !*e->par) out += HTErrorMessages[e->element].message;
        if (e->par && *e->par && e->element == HTERR_SYSTEM) {
            out += e->par;
        } else if (e->par && *e->par) {
            // The parameter may be an address holding a user name and password, so it goes through
            // HTHideCredentials before it is shown.
            char* shown = HTHideCredentials(e->par);
            out += " (";
            out += shown;
            out += ")";
            std::free(shown);
        }
    }
    return strdup(out.c_str());
}

void HTErrorMsg(HTRequest* request) {
    if (!request || request->error_block || HTList_isEmpty(request->error_stack)) return;
    char* text = HTErrorText(request);
    // When all records are ignored the text is empty and error_block stays unset, so a later error
    // can still be shown.
    if (text && *text) {
        web_prompt_alert(text);
        // Shown once: the loads that a redirection nested in this one
        // return through here again with the same stack.
        request->error_block = true;
    }
    std::free(text);
}
