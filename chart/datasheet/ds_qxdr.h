// ds_qxdr.h - the datasheet record of presentation files (type code 26).
#pragma once
#include "chart/datasheet/datasheet.h"

struct QxdrStream;

// Reads, writes or frees a datasheet shared by reference, by the
// stream's direction.  0 or a qxdr status; a store of more than 32767
// cells is refused with QXDR_ERR_BOUND before anything is written.
int ds_QxdrDatasheet(QxdrStream* s, Datasheet** sheet);
