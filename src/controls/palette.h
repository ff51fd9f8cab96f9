#pragma once

// The program's colours, each defined once and named by what it colours, so that a window
// cannot drift from the others' look.

#include <wx/colour.h>

// Background behind every panel and dialog; also the text colour of links and counters.
inline const wxColour QUORV_BLUE(0, 105, 180);
// Header bars of subpanels and dialogs.
inline const wxColour QUORV_HEADER_BLUE(0, 71, 111);
// Ordinary text inside panels and forms.
inline const wxColour QUORV_TEXT_GREY(82, 82, 82);
// Background of a list or page that has nothing to show.
inline const wxColour QUORV_EMPTY_GREY(237, 237, 237);
inline const wxColour QUORV_WHITE(255, 255, 255);
// Event and master states: good, bad, and not known yet.
inline const wxColour QUORV_GOOD_GREEN(187, 255, 204);
inline const wxColour QUORV_BAD_RED(255, 198, 198);
inline const wxColour QUORV_CREAM(255, 251, 221);
// Text that warns: a notice, a late device.
inline const wxColour QUORV_WARNING_RED(255, 17, 17);
// Text of a failed check.
inline const wxColour QUORV_ERROR_RED(255, 0, 0);
