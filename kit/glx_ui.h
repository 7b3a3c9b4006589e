// glx_ui.h - the kit's user interface and drawing in one include.
#pragma once
#include "kit/glx_resource_provider.h"
#include "kit/glx_object.h"
#include "kit/glx_numformat.h"
#include "kit/glx_rect.h"
#include "kit/glx_event.h"
#include "kit/glx_color.h"
#include "kit/glx_image.h"
#include "kit/glx_font.h"
#include "kit/glx_draw.h"
#include "kit/glx_window.h"
#include "kit/glx_dialog.h"
#include "kit/glx_clipboard.h"
