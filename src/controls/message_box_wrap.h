// Message boxes (wxMessageBox) whose text names a long path.
//
// GTK's message box wraps its text between words only, and a path is one word wherever a name has
// no blank or '/' where a line could end: a box naming a folder of 234 characters was wider than
// the screen, its text cut at the screen's edge. The lines may also break inside such a word. The
// text itself is not changed (no line breaks or invisible characters put in), so what a user
// copies from a box is the path as it is, and no hyphen the name does not have is shown either.
#pragma once

// For every message box from now on; calling it again changes nothing.
void quorvWrapMessageBoxesWithinScreen();
