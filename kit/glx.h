// glx.h - the kit's base services in one include.
#pragma once
#include "kit/glx_except.h"
#include "kit/glx_mem.h"
#include "kit/glx_tag.h"
#include "kit/glx_string.h"
#include "kit/glx_hash.h"
#include "kit/glx_path.h"
#include "kit/glx_debug.h"
#include "kit/glx_host.h"
