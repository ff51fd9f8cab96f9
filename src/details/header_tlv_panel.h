// The scrolled panel of caption and value rows in which the message details view shows the fields
// of one TLV. It has a row for every field of every TLV layout the program decodes, grouped by
// the TLV, data field or data set the rows belong to (header_tlv_rows.h lists them). Only the
// header group's rows are made with the panel: hundreds of labels for groups a page may never show
// made the first TLV pages slow. ShowGroup makes a group's rows the first time (every value reads
// "-") and shows them; until then its row members are null and its sizer is empty. The details view
// hides the groups that do not apply with wxSizer::ShowItems on their group sizers, shows the
// others with ShowGroup before it fills them through the public members, and then calls Layout,
// which refits the scrollable area to the rows shown.
//
// Mouse motion and right-button releases over any label, or over the panel's background, reach
// the parent window as queued copies that carry the parent's id and keep the label (or the panel)
// as event object. A copy is handled later in the event loop and may arrive after its panel was
// destroyed: a receiver must only compare the event object with the labels of a panel it still
// holds, and must never dereference it.
#pragma once

#include <vector>

#include <wx/sizer.h>

#include "controls/bitmap_button.h"
#include "controls/label.h"
#include "controls/windows.h"
#include "details/header_tlv_rows.h"

constexpr int ID_HEADER_TLV_PANEL = 22000;

class quorvHeaderTlvPanel : public quorvScrolled
{
public:
    quorvHeaderTlvPanel() { Init(); }
    quorvHeaderTlvPanel(wxWindow* parent, bool smallFont);

    bool Create(wxWindow* parent, wxWindowID id = ID_HEADER_TLV_PANEL, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxSize(400, 300),
                long style = wxBORDER_NONE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE);
    void Init();
    void CreateControls();

    // The scrollable area follows the rows shown: without the refit, hiding or showing groups
    // would leave the area of the rows shown before.
    bool Layout() override;

    // Makes the group's rows when it is first shown, then shows them.
    void ShowGroup(wxBoxSizer* group);

    void OnLabelRightUp(wxMouseEvent& event);
    void OnLabelMotion(wxMouseEvent& event);

#define QUORV_DECLARE_GROUP(group, orientation) wxBoxSizer* m_##group##Sizer;
#define QUORV_DECLARE_ROW(group, stem, caption)                                                              \
    quorvLabel* m_##group##stem##Caption;                                                                    \
    quorvLabel* m_##group##stem##Value;
#define QUORV_DECLARE_SIZED_ROW(group, stem, caption)                                                        \
    wxBoxSizer* m_##group##stem##Sizer;                                                                      \
    QUORV_DECLARE_ROW(group, stem, caption)
#define QUORV_DECLARE_IMAGE(group, member) quorvBitmap* member;
    QUORV_HEADER_TLV_ROWS(QUORV_DECLARE_GROUP, QUORV_DECLARE_ROW, QUORV_DECLARE_SIZED_ROW,
                          QUORV_DECLARE_IMAGE)
#undef QUORV_DECLARE_GROUP
#undef QUORV_DECLARE_ROW
#undef QUORV_DECLARE_SIZED_ROW
#undef QUORV_DECLARE_IMAGE

    // Read only while the controls are built: the font is fixed for the panel's life.
    bool m_smallFont;

private:
    void Forward(wxMouseEvent& event);
    void BuildGroup(wxBoxSizer* group);
    void OnPaint(wxPaintEvent& event);
    void MeasureAgain();

    // The groups whose rows exist.
    std::vector<wxBoxSizer*> m_builtGroups;
    bool m_measureAgain = false;

    wxDECLARE_DYNAMIC_CLASS(quorvHeaderTlvPanel);
    wxDECLARE_EVENT_TABLE();
};
