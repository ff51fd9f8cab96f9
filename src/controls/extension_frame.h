// The top-level window of a detached sub panel. Each sub panel creates its own on the first detach
// and keeps it, hidden, while the panel is embedded. Closing it does not destroy it: the panel
// goes back into the main window.
#pragma once

#include "controls/windows.h"

#include <wx/icon.h>
#include <wx/sizer.h>

class quorvSubPanel;

constexpr int ID_EXTENSION_FRAME = 11000;

class quorvExtensionFrame : public quorvFrame
{
public:
    quorvExtensionFrame();
    // The parent is the application's top window; the title is the sub panel's title text.
    quorvExtensionFrame(wxWindow* parent, quorvSubPanel* subPanel);
    // Tells the sub panel that its frame is gone, so that the panel, destroyed with the frame's
    // children, does not destroy the frame a second time.
    ~quorvExtensionFrame() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style);
    void CreateControls();

    // Showing takes the sub panel into the frame at the panel's current size; hiding takes it out
    // of the frame's sizer (the panel window stays a child of the frame).
    bool Show(bool show = true) override;

    // Embeds the panel again instead of closing; the frame stays alive, hidden.
    void OnClose(wxCloseEvent& event);
    // Leaves the panel as it is while the frame is smaller than the panel's least size.
    void OnSize(wxSizeEvent& event);

    // The frame icon by resource name; an unknown name gives an empty icon.
    static wxIcon GetIconResource(const wxString& name);

    wxBoxSizer* m_panelSizer;
    // Not owned: the sub panel owns the frame. Cleared by the sub panel's destructor.
    quorvSubPanel* m_subPanel;

protected:
    // Every place and size the program gives the frame is the one kept once it is on screen.
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;

private:
    // Where and how large the program made the frame while it was not on screen: what the window
    // manager and the toolkit's reckoning of the decorations change while mapping it is undone
    // once the frame is on screen.
    wxRect m_rectOnMap;
    bool m_keepRectOnMap = false;

    wxDECLARE_CLASS(quorvExtensionFrame);
    wxDECLARE_EVENT_TABLE();
};
