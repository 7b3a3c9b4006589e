// ht_rules.h - rule files: address translation rules (map, pass, fail),
// suffix bindings and presentations, one per line.  Every load translates
// its address through the rules (HTTranslate).
#pragma once

enum HTRuleOp { HT_Map = 1, HT_Pass = 2, HT_Fail = 3 };

struct HTRule {
    HTRule* next;
    int     op;
    char*   pattern;
    char*   equiv;
};

int   HTRules(const char* filename);          // 0, or -1 when it does not open
int   HTSetConfiguration(const char* line);   // 0, or -2 without an operand
int   HTAddRule(int op, const char* pattern, const char* equiv);
void  HTClearRules();
// The translated address (heap), or null when a fail rule matches.
char* HTTranslate(const char* address);
