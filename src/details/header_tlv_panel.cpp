#include "details/header_tlv_panel.h"

#include "details/field_label.h"

#include "controls/palette.h"

#include <wx/intl.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(quorvHeaderTlvPanel, wxScrolledWindow);

wxBEGIN_EVENT_TABLE(quorvHeaderTlvPanel, quorvScrolled)
    EVT_RIGHT_UP(quorvHeaderTlvPanel::OnLabelRightUp)
    EVT_MOTION(quorvHeaderTlvPanel::OnLabelMotion)
    EVT_PAINT(quorvHeaderTlvPanel::OnPaint)
wxEND_EVENT_TABLE();

namespace
{
// A group sizer goes into the outer sizer at once, its rows when it is first shown. A horizontal
// group (the authentication rows with their image) holds its rows in a column of their own.
void AddGroup(wxSizer* outer, wxBoxSizer*& group, int orientation)
{
    group = new wxBoxSizer(orientation);
    outer->Add(group, 0, wxEXPAND, 5);
    if (orientation == wxHORIZONTAL)
        group->Add(new wxBoxSizer(wxVERTICAL), 1, wxALIGN_CENTER_VERTICAL, 5);
}

// The sizer that takes a group's rows.
wxSizer* RowsOf(wxBoxSizer* group)
{
    return group->GetOrientation() == wxVERTICAL ? group : group->GetItem(size_t(0))->GetSizer();
}

// Only the panel's very first row keeps a border above it.
wxBoxSizer* AddRow(wxWindow* panel, wxSizer* rows, bool first, quorvLabel*& caption, quorvLabel*& value,
                   const char* text)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    rows->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | (first ? wxTOP : 0), 5);
    caption = new quorvFieldLabel(panel, wxID_STATIC, wxGetTranslation(text), wxDefaultPosition, wxDefaultSize, 0,
                             "staticText");
    row->Add(caption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    value = new quorvFieldLabel(panel, wxID_STATIC, wxGetTranslation("-"), wxDefaultPosition, wxDefaultSize, 0,
                           "staticText");
    row->Add(value, 0, wxALIGN_CENTER_VERTICAL, 5);
    return row;
}

void AddImage(wxWindow* panel, wxBoxSizer* group, quorvBitmap*& image)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    group->Add(column, 0, 0, 5);
    image = new quorvBitmap(panel, wxID_STATIC, wxNullBitmap, wxDefaultPosition, wxSize(32, 32), 0,
                            "staticBitmap");
    column->Add(image, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}
} // namespace

quorvHeaderTlvPanel::quorvHeaderTlvPanel(wxWindow* parent, bool smallFont)
{
    Init();
    m_smallFont = smallFont;
    Create(parent);
}

bool quorvHeaderTlvPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                 long style)
{
    // Without either scrollbar style the toolkit adds both.
    quorvScrolled::Create(parent, id, pos, size, style, "panel");
    CreateControls();
    // The scrollable area is the rows', not the panel's minimum size: a minimum size of all the
    // rows would make the panel as tall as its content, and it would never scroll.
    FitInside();
    Centre(wxBOTH);
    return true;
}

void quorvHeaderTlvPanel::Init()
{
#define QUORV_CLEAR_GROUP(group, orientation) m_##group##Sizer = nullptr;
#define QUORV_CLEAR_ROW(group, stem, caption)                                                                \
    m_##group##stem##Caption = nullptr;                                                                      \
    m_##group##stem##Value = nullptr;
#define QUORV_CLEAR_SIZED_ROW(group, stem, caption)                                                          \
    m_##group##stem##Sizer = nullptr;                                                                        \
    QUORV_CLEAR_ROW(group, stem, caption)
#define QUORV_CLEAR_IMAGE(group, member) member = nullptr;
    QUORV_HEADER_TLV_ROWS(QUORV_CLEAR_GROUP, QUORV_CLEAR_ROW, QUORV_CLEAR_SIZED_ROW, QUORV_CLEAR_IMAGE)
#undef QUORV_CLEAR_GROUP
#undef QUORV_CLEAR_ROW
#undef QUORV_CLEAR_SIZED_ROW
#undef QUORV_CLEAR_IMAGE
    m_smallFont = false;
}

void quorvHeaderTlvPanel::CreateControls()
{
    // Set before any label exists, so that every label takes them over.
    SetFont(wxFont(m_smallFont ? 7 : 8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                   "Arial", wxFONTENCODING_DEFAULT));
    SetForegroundColour(QUORV_TEXT_GREY);
    SetBackgroundColour(QUORV_WHITE);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    SetSizer(outer);
#define QUORV_MAKE_GROUP(group, orientation) AddGroup(outer, m_##group##Sizer, orientation);
#define QUORV_NO_ROW(group, stem, caption)
#define QUORV_NO_IMAGE(group, member)
    QUORV_HEADER_TLV_ROWS(QUORV_MAKE_GROUP, QUORV_NO_ROW, QUORV_NO_ROW, QUORV_NO_IMAGE)
#undef QUORV_MAKE_GROUP
#undef QUORV_NO_ROW
#undef QUORV_NO_IMAGE
    // Every page shows the header rows; the other groups are made when a TLV first needs them.
    ShowGroup(m_tlvHeaderSizer);

    SetScrollbars(20, 20, 50, 50, 0, 0, true);
    ShowScrollbars(wxSHOW_SB_DEFAULT, wxSHOW_SB_DEFAULT);
}

void quorvHeaderTlvPanel::ShowGroup(wxBoxSizer* group)
{
    if (std::find(m_builtGroups.begin(), m_builtGroups.end(), group) == m_builtGroups.end())
    {
        BuildGroup(group);
        m_builtGroups.push_back(group);
        // New labels are measured before the toolkit has realized them and given them their font:
        // the layout that follows the fill would keep their captions too wide. The page measures
        // them again once it is drawn.
        m_measureAgain = true;
    }
    group->ShowItems(true);
}

void quorvHeaderTlvPanel::OnPaint(wxPaintEvent& event)
{
    if (m_measureAgain)
    {
        m_measureAgain = false;
        CallAfter(&quorvHeaderTlvPanel::MeasureAgain);
    }
    event.Skip();
}

void quorvHeaderTlvPanel::MeasureAgain()
{
    for (wxWindow* child : GetChildren())
        child->InvalidateBestSize();
    Layout();
}

void quorvHeaderTlvPanel::BuildGroup(wxBoxSizer* target)
{
    // Every label, caption and value alike, hands its pointer events to the panel; the image not.
    auto connect = [this](quorvLabel* label)
    {
        label->Connect(wxID_STATIC, wxEVT_RIGHT_UP, wxMouseEventHandler(quorvHeaderTlvPanel::OnLabelRightUp),
                       nullptr, this);
        label->Connect(wxID_STATIC, wxEVT_MOTION, wxMouseEventHandler(quorvHeaderTlvPanel::OnLabelMotion),
                       nullptr, this);
    };
    wxSizer* rows = nullptr;
    bool first = target == m_tlvHeaderSizer;
#define QUORV_BUILD_GROUP(group, orientation) rows = m_##group##Sizer == target ? RowsOf(target) : nullptr;
#define QUORV_BUILD_ROW(group, stem, caption)                                                                \
    if (rows)                                                                                                \
    {                                                                                                        \
        AddRow(this, rows, first, m_##group##stem##Caption, m_##group##stem##Value, caption);                \
        connect(m_##group##stem##Caption);                                                                   \
        connect(m_##group##stem##Value);                                                                     \
        first = false;                                                                                       \
    }
#define QUORV_BUILD_SIZED_ROW(group, stem, caption)                                                          \
    if (rows)                                                                                                \
    {                                                                                                        \
        m_##group##stem##Sizer =                                                                             \
            AddRow(this, rows, first, m_##group##stem##Caption, m_##group##stem##Value, caption);            \
        connect(m_##group##stem##Caption);                                                                   \
        connect(m_##group##stem##Value);                                                                     \
        first = false;                                                                                       \
    }
#define QUORV_BUILD_IMAGE(group, member)                                                                     \
    if (rows)                                                                                                \
        AddImage(this, m_##group##Sizer, member);
    QUORV_HEADER_TLV_ROWS(QUORV_BUILD_GROUP, QUORV_BUILD_ROW, QUORV_BUILD_SIZED_ROW, QUORV_BUILD_IMAGE)
#undef QUORV_BUILD_GROUP
#undef QUORV_BUILD_ROW
#undef QUORV_BUILD_SIZED_ROW
#undef QUORV_BUILD_IMAGE
}

bool quorvHeaderTlvPanel::Layout()
{
    // FitInside would lay the panel out again from within: set the area of the rows shown
    // directly (the cached best size still counts the rows shown before).
    InvalidateBestSize();
    const wxSize area = GetBestVirtualSize();
    wxWindowBase::DoSetVirtualSize(area.x, area.y);
    AdjustScrollbars();
    return quorvScrolled::Layout();
}

void quorvHeaderTlvPanel::Forward(wxMouseEvent& event)
{
    wxWindow* parent = GetParent();
    if (parent)
    {
        // The copy keeps the type, the object (the label, or this panel), the position, the
        // buttons, the keys and the time stamp; the parent handles it after this handler returns.
        auto* copy = new wxMouseEvent(event);
        copy->SetId(parent->GetId());
        parent->GetEventHandler()->QueueEvent(copy);
    }
    event.Skip();
}

void quorvHeaderTlvPanel::OnLabelRightUp(wxMouseEvent& event)
{
    Forward(event);
}

void quorvHeaderTlvPanel::OnLabelMotion(wxMouseEvent& event)
{
    Forward(event);
}
