// The host of one main-window panel (message list, message details, device list, event log): a
// coloured header bar with the panel's title and four image buttons above the hosted panel.
//
// A sub panel lives on one side of an inner splitter, and the two inner splitters are the two
// sides of the main window's outer splitter. It is in one of three states:
//   embedded  shown on its splitter side (the splitter is its parent);
//   detached  shown in its own top-level window, a quorvExtensionFrame (the frame is its parent);
//   hidden    not shown and in no splitter slot.
// A splitter whose both panels have left takes itself out of the outer splitter and comes back
// when one of them is embedded again.
//
// What the hosted panel must do: be a child of the sub panel, added by its owner to m_topSizer
// (proportion 1, wxEXPAND, border 5) and stored in m_content; override quorvPanel::SetSmallFont;
// and, in its Show override, while the extension frame exists, is shown and is not maximised,
// copy the frame's position and size into m_frameRect (and into the layout settings) before it
// shows or hides itself. Embedding relies on that to remember where a detached panel was.
#pragma once

#include <vector>

#include "controls/bitmap_button.h"
#include "controls/label.h"
#include "controls/splitter.h"
#include "controls/windows.h"

#include <cstdint>

#include <wx/sizer.h>

class quorvExtensionFrame;
class quorvPrefsLayout;

constexpr int ID_SUB_PANEL = 12000;
constexpr int ID_SUB_PANEL_HEADER = 12001;

// Widths up to this many pixels get the compact look (smaller title, 24-pixel images).
constexpr int QUORV_COMPACT_MAX_WIDTH = 1399;

class quorvSubPanel : public quorvScrolled
{
public:
    // For dynamic creation only: the members are cleared, no window is made.
    quorvSubPanel();
    // Side 0 is the splitter's first (top) pane, any other side its second.
    quorvSubPanel(const wxString& title, quorvSplitter* splitter, int side);
    // Destroys the extension frame, unless the frame is the one destroying this panel.
    ~quorvSubPanel() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    void CreateControls();

    // True: back into the splitter on the panel's own side. False: into the extension frame,
    // created on first use, at m_frameRect.
    void SetEmbedded(bool embed);
    // Hides a shown panel (detached or embedded), or shows and embeds a hidden one. Takes the
    // hide button's release or a menu event.
    void ToggleShown(wxEvent& event);
    // Detaches the panel unless its frame is already shown, and maximises the frame on the other
    // display. With a single display the frame is maximised on the display it is on.
    void ShowOnSecondScreen(wxEvent& event);
    // Switches the header between the compact and the normal look and passes the flag on to the
    // hosted panel's SetSmallFont.
    void SetCompactLayout(bool compact);
    // Whether the last SetCompactLayout gave this look. A panel put back into the main window
    // still has the look its own window's width gave it, which the main window's may differ from.
    bool ShowsLook(bool compact) const { return m_lookSet && m_compact == compact; }
    // While the panel shows in its frame and the frame is not maximised, the frame's rectangle
    // becomes m_frameRect and, given a layout, that layout's rectangle of panel `panel`. The hosted
    // panels call it whenever they are shown or hidden, so a frame reopens where it was left.
    void KeepFrameRect(quorvPrefsLayout* layout, int panel);
    // Stores in the layout whether panel `panel` is hidden and, while its frame is shown, the
    // frame's rectangle as it is, maximised or not.
    void StoreLayout(quorvPrefsLayout* layout, int panel) const;

    // The least width in which the header shows whole: the header's tools and buttons with those
    // that leave a narrow panel (m_yieldingTools) left out, and no less than the hosted panel's own
    // least width. A narrower panel would cut them; the splitters stop their sashes there.
    wxSize GetMinSize() const override;
    // Header tools that the hosted panel hides itself while the panel is narrow.
    std::vector<wxWindow*> m_yieldingTools;

    void OnDetachButton(wxMouseEvent& event);
    void OnEmbedButton(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnFrameShow(wxShowEvent& event);

    wxBoxSizer* m_topSizer;
    quorvPanel* m_headerPanel;
    wxBoxSizer* m_headerSizer;
    quorvLabel* m_titleLabel;
    // Filled by the hosted panel with tool images of its own; the sub panel puts nothing here.
    wxBoxSizer* m_toolSizer1;
    wxBoxSizer* m_toolSizer2;
    wxBoxSizer* m_toolSizer3;
    wxBoxSizer* m_buttonSizer;
    quorvBitmapButton* m_secondScreenButton;
    quorvBitmapButton* m_embedButton;
    quorvBitmapButton* m_detachButton;
    quorvBitmapButton* m_hideButton;
    // The hosted panel; set by the owner, not owned.
    wxWindow* m_content;
    // Created on the first detach, kept (hidden) while embedded, owned.
    quorvExtensionFrame* m_extensionFrame;
    // x, y, width, height of the detached frame; -1 keeps the frame's current value. Written by
    // the owner from the layout settings and by the hosted panel's Show override.
    int32_t m_frameRect[4];
    // 0: side one (top) of m_splitter, otherwise side two (bottom). Fixed.
    int32_t m_side;
    // Which side of the outer splitter m_splitter occupies: 0 left, 1 right.
    int32_t m_outerSide;
    // The inner splitter, the parent while embedded.
    quorvSplitter* m_splitter;
    // The parent of m_splitter.
    quorvSplitter* m_outerSplitter;

private:
    void Init();
    // Takes the panel out of its splitter side, and the splitter out of the outer splitter once
    // neither of its sides holds a panel.
    void LeaveSplitter();
    void SetButtonImages(bool compact);
    // Lays the header out again once GTK has given the title the font of a new look.
    void OnTitleRestyled();

    bool m_lookSet = false;
    bool m_compact = false;
    // The title's font changed, and GTK has not applied it yet.
    bool m_titleRestylePending = false;

    wxDECLARE_DYNAMIC_CLASS(quorvSubPanel);
    wxDECLARE_EVENT_TABLE();
};
