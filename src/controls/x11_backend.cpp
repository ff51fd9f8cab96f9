/*
 * Leaves GDK only its X11 backend for opening a display.
 */
#include "controls/x11_backend.h"

#include <gdk/gdk.h>

void quorvForceX11Backend()
{
    gdk_set_allowed_backends("x11");
}
