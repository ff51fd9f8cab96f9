#include "controls/splitter.h"

#include <algorithm>

wxBEGIN_EVENT_TABLE(quorvSplitter, wxSplitterWindow)
wxEND_EVENT_TABLE()

void quorvSplitter::RemovePane(wxWindow* window)
{
    if (!window)
        return;
    if (IsSplit())
    {
        // Unsplit asserts for a window that is not a pane.
        if (window == GetWindow1() || window == GetWindow2())
            Unsplit(window);
    }
    else if (window == GetWindow1())
    {
        // Forgetting the only pane: otherwise every later resize of the splitter would size a
        // window that may since live in another parent.
        m_windowOne = nullptr;
        window->Hide();
    }
}

void quorvSplitter::PlacePane(wxWindow* window, int side, wxSplitMode mode)
{
    if (!window)
        return;
    if (IsSplit())
        Unsplit();
    Slot(side) = window;
    wxWindow* other = Slot(side == 0 ? 1 : 0);
    if (other && other != window && other->GetParent() == this)
    {
        wxWindow* one = side == 0 ? window : other;
        wxWindow* two = side == 0 ? other : window;
        if (mode == wxSPLIT_VERTICAL)
            SplitVertically(one, two, 0);
        else
            SplitHorizontally(one, two, 0);
    }
    else
    {
        Initialize(window);
        window->Show();
        UpdateSize();
    }
}

void quorvSplitter::SetSashRatio(double ratio)
{
    const wxSize size = GetSize();
    const int extent = GetSplitMode() == wxSPLIT_VERTICAL ? size.x : size.y;
    // NaN and values outside 0..1 (a hand-edited settings file) must not overflow the cast.
    const double bounded = ratio >= 0.0 ? std::min(ratio, 1.0) : 0.0;
    const int position = static_cast<int>(extent * bounded);
    SetSashPosition(std::max(position, 1), true);
}

wxSize quorvSplitter::GetMinSize() const
{
    wxSize least = wxSplitterWindow::GetMinSize();
    if (!m_leastWidthOfPanes)
        return least;
    for (const wxWindow* pane : {GetWindow1(), GetWindow2()})
        if (pane && pane->IsShown())
            least.x = std::max(least.x, pane->GetMinSize().x + 2 * GetBorderSize());
    return least;
}
