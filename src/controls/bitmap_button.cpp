#include "controls/bitmap_button.h"

#include <gtk/gtk.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

namespace
{
constexpr int HOVER_INTERVAL_MS = 50;
}

wxBEGIN_EVENT_TABLE(quorvBitmap, wxStaticBitmap)
wxEND_EVENT_TABLE()

void quorvBitmap::SetBitmap(const wxBitmapBundle& bitmap)
{
    BeginUpdate();
    wxStaticBitmap::SetBitmap(bitmap);
    EndUpdate();
}

// The three virtual handlers are entered through member pointers, which dispatch virtually: a
// toggle button's events reach its overrides through this table.
wxBEGIN_EVENT_TABLE(quorvBitmapButton, wxStaticBitmap)
    EVT_LEFT_DOWN(quorvBitmapButton::OnLeftDown)
    EVT_LEFT_UP(quorvBitmapButton::OnLeftUp)
    EVT_MOTION(quorvBitmapButton::OnMotion) EVT_TIMER(ID_BUTTON_HOVER_TIMER, quorvBitmapButton::OnTimer)
wxEND_EVENT_TABLE()

quorvBitmapButton::quorvBitmapButton(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap,
                                     const wxPoint& pos, const wxSize& size, long style, const wxString& name)
    : wxStaticBitmap(parent, id, bitmap, pos, size, style, name), m_normalBitmap(bitmap),
      m_hoverTimer(this, ID_BUTTON_HOVER_TIMER)
{
}

void quorvBitmapButton::SetBitmap(const wxBitmapBundle& bitmap)
{
    BeginUpdate();
    wxStaticBitmap::SetBitmap(bitmap);
    EndUpdate();
}

void quorvBitmapButton::SetNormalBitmap(const wxBitmap& bitmap)
{
    m_normalBitmap = bitmap;
    SetBitmap(m_normalBitmap);
}

void quorvBitmapButton::StartHoverTimer()
{
    if (!m_hoverTimer.IsRunning())
        m_hoverTimer.Start(HOVER_INTERVAL_MS, wxTIMER_CONTINUOUS);
}

void quorvBitmapButton::ShowReleased()
{
    if (m_hoverBitmap.IsOk())
    {
        SetBitmap(m_hoverBitmap);
        StartHoverTimer();
    }
    else
    {
        SetBitmap(m_normalBitmap);
    }
}

void quorvBitmapButton::HoldToolTip(bool hold)
{
    if (hold == m_toolTipHeld || !GetToolTip())
        return;
    m_toolTipHeld = hold;
    gtk_widget_set_has_tooltip(GetConnectWidget(), !hold);
}

void quorvBitmapButton::OnLeftDown(wxMouseEvent& event)
{
    if (IsEnabled())
    {
        if (m_pressedBitmap.IsOk())
            SetBitmap(m_pressedBitmap);
        m_pressed = true;
        // The press hides the tool tip, but GTK shows it again while the pointer rests here, over
        // whatever the click opened (a dialog, a menu). It waits until the pointer has left.
        HoldToolTip(true);
        if (m_hoverBitmap.IsOk() || m_toolTipHeld)
            StartHoverTimer();
        // The press need not follow a hover: the pointer may have come while the window was
        // disabled (a reload, a dialog), and its release may never come back here (the owner
        // consumes it, or the window is disabled again by then). The timer is then the only way
        // the pressed image and the held tool tip end, so it runs from the press on.
    }
    event.Skip();
}

void quorvBitmapButton::OnLeftUp(wxMouseEvent& event)
{
    if (IsEnabled())
        ShowReleased();
    m_pressed = false;
    event.Skip();
}

void quorvBitmapButton::OnMotion(wxMouseEvent& event)
{
    if (IsEnabled() && !m_pressed && m_hoverBitmap.IsOk())
    {
        SetBitmap(m_hoverBitmap);
        StartHoverTimer();
    }
    event.Skip();
}

bool quorvBitmapButton::PointerOutside() const
{
    // The right and bottom edge pixels (x + w, y + h) still count as inside.
    const wxPoint pointer = wxGetMousePosition();
    const wxPoint origin = GetScreenPosition();
    const wxSize size = GetSize();
    return pointer.x < origin.x || pointer.x > origin.x + size.x || pointer.y < origin.y ||
           pointer.y > origin.y + size.y;
}

void quorvBitmapButton::OnTimer(wxTimerEvent& event)
{
    if (PointerOutside())
    {
        m_pressed = false;
        HoldToolTip(false);
        SetBitmap(m_normalBitmap);
        if (m_hoverTimer.IsRunning())
            m_hoverTimer.Stop();
    }
    event.Skip();
}

wxBEGIN_EVENT_TABLE(quorvBitmapToggleButton, quorvBitmapButton)
wxEND_EVENT_TABLE()

void quorvBitmapToggleButton::ShowState()
{
    if (m_value)
    {
        // Without a toggled image the current image (perhaps the pressed one) stays.
        if (m_toggledBitmap.IsOk())
            SetBitmap(m_toggledBitmap);
    }
    else
    {
        ShowReleased();
    }
}

void quorvBitmapToggleButton::OnLeftUp(wxMouseEvent& event)
{
    // A blank event (window id 0) is SetValue's redraw; it also runs while the button (or a
    // parent) is disabled, so that a state set from code is never left behind the wrong image.
    const bool fromCode = event.GetId() == 0;
    if (IsEnabled() || fromCode)
    {
        if (!fromCode)
            m_value = !m_value;
        ShowState();
    }
    m_pressed = false;
    event.Skip();
}

void quorvBitmapToggleButton::OnMotion(wxMouseEvent& event)
{
    if (m_value)
        event.Skip();
    else
        quorvBitmapButton::OnMotion(event);
}

void quorvBitmapToggleButton::OnTimer(wxTimerEvent& event)
{
    // While on, a timer left running from an earlier hover or press only ends the tool tip's hold
    // and the tick is consumed; it stops once the button is off and the pointer is found outside.
    if (!m_value)
        quorvBitmapButton::OnTimer(event);
    else if (PointerOutside())
        HoldToolTip(false);
}

void quorvBitmapToggleButton::SetNormalBitmap(const wxBitmap& bitmap)
{
    m_normalBitmap = bitmap;
    if (!m_value)
        SetBitmap(m_normalBitmap);
}

void quorvBitmapToggleButton::SetToggledBitmap(const wxBitmap& bitmap)
{
    m_toggledBitmap = bitmap;
    if (m_value)
        SetBitmap(m_toggledBitmap);
}

void quorvBitmapToggleButton::SetValue(bool value)
{
    m_value = value;
    wxMouseEvent blank;
    OnLeftUp(blank);
}
