// The one decision, for every scrolled window of the program (a scrolled panel, the byte grid, the
// device tree), of whether its scroll bars may show at the size it is given.
#pragma once

#include <wx/gdicmn.h>
#include <wx/window.h>

// GTK gives a scroll bar no less than its least length and complains at each layout of a scrolled
// window too short (or too narrow) for it: a pane dragged small, a window made small by the window
// manager, or a change of look that makes the headers above higher squeezes the window that far.
// The bar goes while the window is that small, too small to scroll through anyway, and comes back
// with the room under the policy the toolkit gave it. One fitter per scrolled window: it keeps
// that policy.
class quorvScrollBarFitter
{
public:
    // Turns each bar of `window` off while a window of `size` is too small for it, back to the
    // toolkit's policy once it fits. A bar's length is the size less the window's frame and the
    // other bar's thickness, should that one show as well. Called where the window is given its
    // size, before GTK lays it out: inside a window's layout (a window manager's resize) GTK lays
    // the window out at once, before the size event is sent. Does nothing for a window whose
    // widget is not a GTK scrolled window.
    void Fit(wxWindow* window, const wxSize& size);

private:
    // The toolkit's policies for the bars (GtkPolicyType), horizontal and vertical, which hold
    // while they fit; read before the first change.
    int m_policies[2] = {-1, -1};
};

// A toolkit window whose scroll bars are fitted wherever it is given its size: inside a window's
// layout (a window manager's resize) GTK lays a window out as soon as it is given its size, before
// its size event is sent, so no size handler comes early enough.
template <class Base> class quorvFittedBars : public Base
{
public:
    using Base::Base;

protected:
    void DoMoveWindow(int x, int y, int width, int height) override
    {
        m_barFitter.Fit(this, wxSize(width, height));
        Base::DoMoveWindow(x, y, width, height);
    }

private:
    quorvScrollBarFitter m_barFitter;
};
