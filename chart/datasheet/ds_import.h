// ds_import.h - import of delimited text (CSV, tab-separated and the like)
// into a datasheet.
#pragma once
#include <cstddef>
#include "chart/datasheet/datasheet.h"

// The text options of the import (the options dialog's fields).
enum {
    PRN_DELIM_TAB = 0, PRN_DELIM_COMMA = 1, PRN_DELIM_SPACE = 2, PRN_DELIM_SEMICOLON = 3,
    PRN_DELIM_NONE = 4, PRN_DELIM_CUSTOM = 5,
};

struct PrnImportOptions {
    uint32_t field_kind;
    char custom[10];        // the custom delimiter (kind 5)
    char decimal[10];       // decimal character of numbers, "." by default
    char quote[10];         // quote character, a double quote by default
    char record[10];        // record delimiter, "\n" by default (a "\r" before it is dropped)
};

// Results of an import; every failure leaves the datasheet as it was.
enum DsImportStatus {
    DS_IMPORT_OK = 0,
    DS_IMPORT_UNREADABLE = -1,   // the file cannot be opened or read
    DS_IMPORT_TOO_WIDE = -2,     // a record of more than 470 fields
    DS_IMPORT_TOO_LONG = -3,     // more than 1024 records
    DS_IMPORT_NOMEM = -4,
    DS_IMPORT_TOO_BIG = -5,      // a file above the size limit
};

enum { DS_IMPORT_MAX_BYTES = 64 * 1024 * 1024 };

void prn_DefaultOptions(PrnImportOptions* options);
// Reads delimited text into the datasheet's cells, from column 1, row 1,
// replacing what the sheet held.  Empty fields make no cell; a field that
// a number format reads is a number, any other a text.
int  ds_ImportText(Datasheet* sheet, const char* data, size_t length, const PrnImportOptions* options);
int  ds_ImportFile(Datasheet* sheet, const char* path, const PrnImportOptions* options);
// The notice tag of an import status ("IMPORT_..." of "importdt.vr"), or
// null for success.
const char* ds_ImportNotice(int status);
