// ht_error.h - the error stack of a request and its message table.
//
// Loaders push records (HTErrorAdd, HTErrorSys); the load path shows the
// stack once at the end of a load (HTErrorMsg) through the prompts' alert.
// Addresses in parameters are shown without their user name and password.
#pragma once

struct HTRequest;
struct HTList;

enum HTErrSeverity { ERR_FATAL = 1, ERR_NON_FATAL = 2, ERR_WARN = 4, ERR_INFO = 8 };

// ORDER ERRORS: the elements, numbered as the loaders use them; kept in
// step with the message table in ht_error.cpp.
enum HTErrorElement {
    HTERR_OK = 0,
    HTERR_CREATED, HTERR_ACCEPTED, HTERR_PARTIAL, HTERR_NO_RESPONSE,
    HTERR_MOVED, HTERR_FOUND, HTERR_METHOD, HTERR_NOT_MODIFIED,
    HTERR_BAD_REQUEST,          // 9
    HTERR_UNAUTHORIZED,         // 10
    HTERR_PAYMENT_REQUIRED,     // 11
    HTERR_FORBIDDEN,            // 12
    HTERR_NOT_FOUND,            // 13
    HTERR_INTERNAL,             // 14
    HTERR_NOT_IMPLEMENTED,      // 15
    HTERR_BAD_GATEWAY,          // 16
    HTERR_UNAVAILABLE,          // 17
    HTERR_NO_REMOTE_HOST,       // 18
    HTERR_FTP_SERVER,           // 19
    HTERR_FTP_NO_RESPONSE,      // 20
    HTERR_TIME_OUT,             // 21
    HTERR_GOPHER_SERVER,        // 22
    HTERR_INTERRUPTED,          // 23
    HTERR_CON_INTR,             // 24
    HTERR_CSO_SERVER,           // 25
    HTERR_BAD_REPLY,            // 26
    HTERR_NEWS_SERVER,          // 27
    HTERR_FILE_TO_FTP,          // 28
    HTERR_MAX_REDIRECT,         // 29
    HTERR_REFUSED_SCHEME,       // 30: a scheme this system never opens
    HTERR_OTHER_HOST,           // 31: a file: address naming another host
    HTERR_BAD_LENGTH,           // 32: a malformed or negative Content-Length
    HTERR_NO_MEMORY,            // 33
    HTERR_SYSTEM,               // 34
    HTERR_SECURE,               // 35: an https: address (no TLS here)
    HTERR_UNKNOWN_SCHEME,       // 36: a scheme no loader serves
    HTERR_TOO_LARGE,            // 37: a transfer past the size limit
    HTERR_TOO_SLOW,             // 38: a transfer under the rate floor
    HTERR_PORT_REFUSED,         // 39: a gopher request to another port, not allowed
    HTERR_ELEMENTS
};

struct HTErrorMessage {
    int         code;      // the HTTP status it stands for, or 0
    const char* message;
};
extern const HTErrorMessage HTErrorMessages[HTERR_ELEMENTS];

struct HTErrorInfo {
    HTErrorElement element;
    HTErrSeverity  severity;
    int            ignore;
    char*          par;        // parameter (heap), may be null
    char*          where;      // where it happened (heap)
};

void HTErrorAdd(HTRequest* request, HTErrSeverity severity, int ignore, HTErrorElement element,
                const void* par, unsigned length, const char* where);
void HTErrorSys(HTRequest* request, HTErrorElement element, HTErrSeverity severity, int ignore,
                const char* syscall);
void HTErrorClear(HTList** stack);         // frees every record and the list
// The texts of the stack, one line each ("message (parameter)"), newest
// last; a heap string, "" for an empty stack.
char* HTErrorText(HTRequest* request);
// Shows the stack with the alert unless the request blocks errors.
void HTErrorMsg(HTRequest* request);
// 1 when the stack holds a record of that element.
int HTErrorHas(HTRequest* request, HTErrorElement element);
