// pres_color.h - the colour values and palettes of the model.  They live
// with the text engine (character attributes hold colours), so that the
// text layer never reaches up into the document layer; this header keeps
// the model's includes working.
#pragma once
#include "text/txt_color.h"
