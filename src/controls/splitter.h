// The splitters of the main window. Besides the toolkit's two panes, each remembers the window
// that belongs on either side, so that a side whose window was taken out (a panel hidden or
// detached) can be put back where it was, split against whatever still belongs on the other side.
#pragma once

#include <wx/splitter.h>

class quorvSplitter : public wxSplitterWindow
{
public:
    using wxSplitterWindow::wxSplitterWindow;

    // The slot of side 0 (top or left) or of any other side (bottom or right).
    wxWindow*& Slot(int side) { return side == 0 ? m_paneOne : m_paneTwo; }

    // Takes `window` out of the toolkit's panes and hides it, as unsplitting does; the slots are
    // left alone. A window that is not a pane is left as it is.
    void RemovePane(wxWindow* window);
    // Puts `window` (a child of the splitter) into the slot of `side` and shows it there: split in
    // `mode` against the window of the other slot with the toolkit's default (centred) sash, or
    // alone, filling the splitter, when the other slot is empty.
    void PlacePane(wxWindow* window, int side, wxSplitMode mode);

    // Puts the sash at `ratio` (0 to 1) of the splitter's width when it is split side by side, of
    // its height otherwise. The toolkit takes position 0 for "centre", so a product that
    // truncates to 0 gives 1: a pane dragged down to nothing stays at the edge.
    void SetSashRatio(double ratio);

    // With m_leastWidthOfPanes (set for one whose panes are stacked), the splitter is no narrower
    // than its widest shown pane's least width, so that the splitter holding it stops its sash
    // there.
    wxSize GetMinSize() const override;
    bool m_leastWidthOfPanes = false;

    // The windows that belong on side one and side two whenever that side is open; null while
    // nothing belongs there. Set while a window is merely unsplit by the toolkit (for instance
    // by a sash double-click), cleared only when it leaves for good. Not owned.
    wxWindow* m_paneOne = nullptr;
    wxWindow* m_paneTwo = nullptr;

private:
    wxDECLARE_EVENT_TABLE();
};
