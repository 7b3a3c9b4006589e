// dr_pathrec.h - the PathRecord and PathElement records (defined with the
// serialiser's path coder in core) for the drawing code.
#pragma once
#include "core/qxdr_container.h"
