// The program runs on X11 even inside a Wayland session: it positions its top-level windows
// itself and reads the global pointer position for the image buttons' hover, neither of which
// Wayland allows.
#pragma once

// Restricts GDK to its X11 backend. Call before the toolkit starts (before wxEntry).
void quorvForceX11Backend();
