// ht_convert.h - two converters of the support library: HTML to a LaTeX
// document, and a WAIS source description to an HTML page about it.
#pragma once
#include "web/ht_stream.h"

// text/html to text/latex: a complete document (article class, UTF-8
// input) with headings, paragraphs, emphasis, lists, preformatted text and
// rules mapped to their LaTeX forms; TeX's special characters escaped;
// every group opened is closed, whatever the HTML's nesting.
HTStream* HTMLToTeX(HTRequest* request, void* param, HTAtom* input_format, HTAtom* output_format,
                    HTStream* output_stream);

// application/x-wais-source to text/html: a page naming the source, with
// a direct "wais:" link to its database, its description, maintainer and
// cost.  Fields are read from the source's keyword list; texts are escaped.
HTStream* HTWSRCConvert(HTRequest* request, void* param, HTAtom* input_format, HTAtom* output_format,
                        HTStream* output_stream);
