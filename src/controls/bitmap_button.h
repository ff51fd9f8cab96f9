// Images that act as buttons: the tool buttons, the OK and cancel buttons of the dialogs and the
// on/off switches are drawn as images, not as native buttons.
//
// A bitmap button emits no command event. Its owner binds a handler of its own to the button's
// wxEVT_LEFT_UP; bound handlers run before the button's static table, so the owner sees the click
// first and, by skipping, lets the button's own release handling (image change, toggle) run after
// it. A toggle button's state is therefore not yet flipped while the owner's handler runs.
#pragma once

#include <wx/bitmap.h>
#include <wx/statbmp.h>
#include <wx/timer.h>

// Every bitmap button owns its hover timer, so all of them can share the id.
constexpr int ID_BUTTON_HOVER_TIMER = 32000;

// A plain image whose image changes are bracketed by update hooks.
class quorvBitmap : public wxStaticBitmap
{
public:
    using wxStaticBitmap::wxStaticBitmap;

    // The toolkit's virtual takes the bundle: overriding this form makes every image change,
    // also through a wxStaticBitmap pointer, run the hooks.
    void SetBitmap(const wxBitmapBundle& bitmap) override;

    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}

private:
    wxDECLARE_EVENT_TABLE();
};

// An image with a normal, a hover and a pressed look. The hover ends only by the timer finding the
// pointer outside (no leave event is used), so the hover image may stay up to 50 ms after the
// pointer has gone.
class quorvBitmapButton : public wxStaticBitmap
{
public:
    quorvBitmapButton(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = 0, const wxString& name = wxASCII_STR(wxStaticBitmapNameStr));

    void SetBitmap(const wxBitmapBundle& bitmap) override;

    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    virtual void OnLeftUp(wxMouseEvent& event);
    virtual void OnMotion(wxMouseEvent& event);
    virtual void OnTimer(wxTimerEvent& event);
    // Stores the resting image and shows it.
    virtual void SetNormalBitmap(const wxBitmap& bitmap);

    // These only store the image; it is shown on the next hover or press.
    void SetHoverBitmap(const wxBitmap& bitmap) { m_hoverBitmap = bitmap; }
    void SetPressedBitmap(const wxBitmap& bitmap) { m_pressedBitmap = bitmap; }

    void OnLeftDown(wxMouseEvent& event);

    // Set by a press on the enabled button, cleared by the release and when the timer finds the
    // pointer outside; while set, motion shows no hover image.
    bool m_pressed = false;
    wxBitmap m_normalBitmap;
    wxBitmap m_hoverBitmap;
    wxBitmap m_pressedBitmap;
    // Declared after the images so that it is destroyed (and stopped) before them.
    wxTimer m_hoverTimer;

    // Set by a press, cleared when the timer finds the pointer outside: while set, the tool tip
    // does not show.
    bool m_toolTipHeld = false;

protected:
    // The look after a release: the hover image with the timer running, or the normal image.
    void ShowReleased();
    void StartHoverTimer();
    void HoldToolTip(bool hold);
    bool PointerOutside() const;

private:
    wxDECLARE_EVENT_TABLE();
};

// A bitmap button with an on/off state and a fourth image shown while it is on.
class quorvBitmapToggleButton : public quorvBitmapButton
{
public:
    // The button's arguments; the toggle starts off, without a toggled image.
    using quorvBitmapButton::quorvBitmapButton;

    // A release with window id 0 (a blank event, as SetValue makes) redraws without flipping.
    void OnLeftUp(wxMouseEvent& event) override;
    void OnMotion(wxMouseEvent& event) override;
    void OnTimer(wxTimerEvent& event) override;
    // While the button is on, only stores the image.
    void SetNormalBitmap(const wxBitmap& bitmap) override;

    // Stores the image and shows it at once when the button is on.
    void SetToggledBitmap(const wxBitmap& bitmap);
    // Sets the state from code and shows the matching image; never flips.
    void SetValue(bool value);
    bool GetValue() const { return m_value; }

    bool m_value = false;
    wxBitmap m_toggledBitmap;

private:
    void ShowState();

    wxDECLARE_EVENT_TABLE();
};
