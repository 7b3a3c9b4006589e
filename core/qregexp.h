// qregexp.h - regular expressions for the file listings' wildcards.
//
// A compiler from the pattern to a byte-coded program run by a backtracking
// matcher.  Syntax: branches separated by "|", pieces of an atom and an
// optional "*", "+" or "?"; atoms ".", "^", "$", "[set]", "[^set]",
// "(...)", "\c" and plain characters.  The matcher bounds its work, so no
// pattern and string can make it run for long: a match that needs more
// than QREG_MAX_STEPS steps is reported ("match too complex") and fails.
#pragma once

enum { QREG_NSUBEXP = 10, QREG_MAX_STEPS = 1000000 };

struct qregexp {
    const char* startp[QREG_NSUBEXP];   // pair 0: the whole match
    const char* endp[QREG_NSUBEXP];
    char  regstart;      // first character of every match, or 0
    char  reganch;       // anchored at the start
    char* regmust;       // longest literal every match contains, or null
    int   regmlen;
    char  program[1];    // magic 0x9C, then the nodes
};

// A compiled expression in one malloc block (release with free), or null
// after reporting the reason through qregerror.
qregexp* qregcomp(const char* pattern);
// 1 when the expression matches somewhere in the string, else 0.
int  qregexec(qregexp* prog, const char* string);
// Writes "libqlibc/qregerror: qregexp: %s\n" to the standard error stream.
void qregerror(const char* message);
// The message of the last qregerror on this thread ("" when none); tests.
const char* qreg_last_error();
