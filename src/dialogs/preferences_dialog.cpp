/*
 * Builds the preferences dialog and moves values between its controls and the shared settings.
 * Create runs CreateControls, which builds the four pages and then calls LoadValues and
 * FillKeyList to copy the settings in. The handlers for choices, imports and removals change
 * controls only, so the rows of the key list are the working copy of the keys. OnApply hands over
 * to ApplyMemory, ApplyDump, ApplyNotifications and ApplyKeys, which write the settings back,
 * while OnCancel ends the dialog without writing. Two free functions convert between entries of
 * the memory-size choice and block counts.
 */
#include "dialogs/preferences_dialog.h"

#include "controls/palette.h"
#include "dialogs/dialog_look.h"

#include "controls/bitmap_button.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "core/base/chosen_file.h"
#include "core/base/model.h"
#include "core/capture/autodump.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_keys.h"
#include "core/settings/prefs_memory.h"
#include "core/settings/prefs_notif.h"
#include "core/settings/settings_file.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "resources/image_ids.h"

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <wx/choicebk.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/filepicker.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

namespace
{
const long kPanelStyle = wxBORDER_NONE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE;
// Must equal the number of texts given to m_maxMemoryChoice in CreateControls; both conversion
// functions check their range against it.
const int kMemoryEntries = 8;
// Refused import lines named in the box; more are counted.
const size_t kMaxNamedLines = 20;

// The generic list draws a cell's text in the column's width less 8 pixels and a heading with 6
// pixels either side; a little more keeps a text off the next column.
constexpr int kKeyColumnMargin = 16;

// The width of the widest run of `count` characters from `characters` in the list's font.
int WidestRun(const wxWindow* list, const wxString& characters, size_t count)
{
    // Digits can differ in width in a proportional font, so each character is tried in turn: a
    // count of 3 measures "000", "111" and so on up to "999".
    int widest = 0;
    for (const wxUniChar c : characters)
        widest = std::max(widest, list->GetTextExtent(wxString(c, count)).x);
    return widest;
}

// A column of the key list: its heading, its least width, and the widest text it must show whole:
// an SSP is at most 255 (the import refuses more) and a key id fills 32 bits (4294967295: ten
// digits). The key keeps its fixed width: its 64 hexadecimal digits would make the dialog, and
// with it every page, twice as wide, and its first digits tell one key from another.
struct KeyColumn
{
    const char* heading;
    int format;
    // A floor in pixels: FillKeyList uses it when the measured text plus kKeyColumnMargin comes
    // out narrower.
    int leastWidth;
    const char* characters;
    size_t longest;
};
// The array position is the column number. AppendKeyRow, ApplyKeys and OnImportKeyFile use 0, 1
// and 2 for SSP, ID and key directly, so a change of order here must be made there too.
const KeyColumn kKeyColumns[3] = {
    {"SSP", wxLIST_FORMAT_CENTRE, 40, "0123456789", 3},
    {"ID", wxLIST_FORMAT_CENTRE, 40, "0123456789", 10},
    {"Key", wxLIST_FORMAT_LEFT, 240, "", 0},
};

// A key-list text read as a decimal number; what does not read gives 0.
unsigned long long RowNumber(const wxString& text)
{
    // The number counts only when the whole text converts: "12x" gives 0, not 12.
    unsigned long long value = 0;
    return text.ToULongLong(&value) ? value : 0;
}
} // namespace

// Row i of the page edits quorvPrefsNotif::m_choices[kPrefsNotifEntries[i]]; row 0 edits index 4,
// for example. Index 6 has no row, so applying leaves it as it is. The extern declaration in the
// header must be seen before this line, since a const at namespace scope is otherwise local to its
// file.
const int kPrefsNotifEntries[quorvPreferencesDialog::kNotifRows] = {4, 5, 0, 1, 2, 3, 7};

// Rounds down to a power of two. 100 blocks are 400 MB, whose highest set bit is 8 (256), so the
// entry is 8 - 4 = 4, the text "256". The product is formed in 64 bits because 4 x blocks can
// exceed 32.
int MemoryEntryFromBlocks(uint32_t blocks)
{
    // The highest set bit of the size in MB (4 x blocks), counted in integers: a count of 0 has
    // none and selects nothing.
    uint64_t mb = 4ull * blocks;
    // Starts at -1 so that the first shift, which every nonzero size gets, makes it 0. The loop
    // ends with the position of the highest set bit.
    int bit = -1;
    while (mb)
    {
        mb >>= 1;
        ++bit;
    }
    // Entry 0 is 16 MB, which is bit 4, hence the subtraction. Sizes outside the list give -1 at
    // both ends: 3 blocks (12 MB, bit 3) and 1024 blocks (4096 MB, bit 12, entry 8) alike.
    const int entry = bit - 4;
    return entry >= 0 && entry < kMemoryEntries ? entry : -1;
}

uint32_t BlocksFromMemoryEntry(int entry)
{
    if (entry < 0 || entry >= kMemoryEntries)
        return 2;
    // Entry 3 gives 1 << 5 = 32 blocks, which is 128 MB. Feeding the result to
    // MemoryEntryFromBlocks gives the same entry back.
    return 1u << (entry + 2);
}

// Creation by class name goes through the default constructor, which builds no window; Create has
// to follow.
wxIMPLEMENT_DYNAMIC_CLASS(quorvPreferencesDialog, wxDialog);

wxBEGIN_EVENT_TABLE(quorvPreferencesDialog, quorvDialog)
    EVT_CHOICE(ID_PREFS_MEMORY_MODE, quorvPreferencesDialog::OnMemoryModeChoice)
    EVT_CHECKBOX(ID_PREFS_AUTO_DUMP, quorvPreferencesDialog::OnAutoDumpCheck)
    EVT_LIST_ITEM_SELECTED(ID_PREFS_KEY_LIST, quorvPreferencesDialog::OnKeySelectionChanged)
    EVT_LIST_ITEM_DESELECTED(ID_PREFS_KEY_LIST, quorvPreferencesDialog::OnKeySelectionChanged)
wxEND_EVENT_TABLE()

quorvPreferencesDialog::quorvPreferencesDialog()
{
    Init();
}

// Builds the whole dialog at once, controls and values included, so it is ready for ShowModal when
// the constructor returns.
quorvPreferencesDialog::quorvPreferencesDialog(wxWindow* parent, bool smallFont)
{
    // Has to come first: Init sets m_smallFont to false and would wipe the caller's choice if it
    // ran after the assignment.
    Init();
    // CreateControls reads the flag.
    m_smallFont = smallFont;
    Create(parent, ID_PREFERENCES_DIALOG, wxGetTranslation("QUORV Preferences Dialog"), wxDefaultPosition,
           wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE);
    SetTitle("Preferences");
    // m_headerTitle is null until Create has run CreateControls, so this cannot move above that
    // call.
    m_headerTitle->SetText("Preferences");
}

quorvPreferencesDialog::~quorvPreferencesDialog() = default;

// Gives every control pointer a null value before any window exists. Both constructors call it,
// and it must not run after CreateControls, as it would drop the pointers to the live controls.
void quorvPreferencesDialog::Init()
{
    m_headerTitle = nullptr;
    m_discardButton = m_applyButton = nullptr;
    m_book = nullptr;
    for (wxStaticText*& title : m_pageTitles)
        title = nullptr;
    m_memoryModeChoice = nullptr;
    m_maxMessagesCaption = m_maxAgeCaption = m_maxMemoryCaption = m_listLimitCaption = nullptr;
    m_maxMessagesSpin = m_maxAgeSpin = m_listLimitSpin = nullptr;
    m_maxMemoryChoice = nullptr;
    m_autoDumpCheck = nullptr;
    m_dumpFileCaption = nullptr;
    m_dumpFilePicker = nullptr;
    for (quorvChoice*& choice : m_notifChoices)
        choice = nullptr;
    m_keyList = nullptr;
    m_importButton = m_removeButton = nullptr;
    m_headerButtonSizer = nullptr;
    for (wxSizer*& sizer : m_memoryRowSizers)
        sizer = nullptr;
    m_smallFont = false;
}

bool quorvPreferencesDialog::Create(wxWindow* parent, wxWindowID id, const wxString& title,
                                    const wxPoint& pos, const wxSize& size, long style)
{
    // The window has to exist before children can be made in it, and the children have to exist,
    // with their minimum sizes set, before FitAndCentreDialog can work out the size.
    wxDialog::Create(parent, id, title, pos, size, style, "dialog");
    CreateControls();
    FitAndCentreDialog(this);
    return true;
}

wxFont quorvPreferencesDialog::DialogFont(bool bold, int smallPoints, int points) const
{
    // The :: is needed: without it the name finds this member first, which takes three arguments
    // and not four.
    return ::DialogFont(m_smallFont, bold, smallPoints, points);
}

quorvBitmapButton* quorvPreferencesDialog::CreateBitmapButton(wxWindow* parent, wxWindowID id,
                                                              int32_t smallRun, const wxString& tip)
{
    return CreateDialogBitmapButton(parent, id, m_smallFont, smallRun, tip);
}

// Makes one page with its title, separator lines and four help lines, appends it to the book and
// returns it. The page's sizer comes back through the reference so that the caller can add its
// rows below the help text. m_book must exist already, and help must point to at least four
// strings.
quorvPanel* quorvPreferencesDialog::CreatePage(const wxString& title, const wxString* help, int index,
                                               wxSizer*& sizer)
{
    auto* page = new quorvPanel(m_book, wxID_STATIC, wxDefaultPosition, wxDefaultSize, kPanelStyle);
    page->SetForegroundColour(QUORV_TEXT_GREY);
    page->SetBackgroundColour(*wxWHITE);
    sizer = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(sizer);

    sizer->Add(new wxStaticLine(page, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
               wxEXPAND | wxALL, 5);
    sizer->Add(5, 5);
    // index picks only the slot for the title. The position in the book comes from the order of
    // the CreatePage calls, so those must follow the QUORV_PREFS_PAGE_ values.
    m_pageTitles[index] = new wxStaticText(page, wxID_STATIC, wxGetTranslation(title));
    m_pageTitles[index]->SetFont(DialogFont(true, 7, 9));
    sizer->Add(m_pageTitles[index], 0, wxEXPAND | wxLEFT | wxRIGHT, 15);
    sizer->Add(5, 5);
    sizer->Add(new wxStaticLine(page, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
               wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);

    auto* helpSizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(helpSizer, 0, wxLEFT | wxRIGHT, 15);
    helpSizer->Add(5, 5);
    for (int i = 0; i < 4; ++i)
    {
        // The empty message id stands for the header of a gettext catalog, so an empty line is not
        // looked up. It still gets its control below and keeps its place in the block of four.
        const wxString text = help[i].empty() ? wxString() : wxGetTranslation(help[i]);
        auto* line = new wxStaticText(page, wxID_STATIC, text, wxDefaultPosition, wxSize(300, -1));
        helpSizer->Add(line, 0, (i == 0 ? wxTOP : 0) | wxBOTTOM, i == 3 ? 10 : 5);
    }
    // The short name is chosen by the untranslated title. A title that matches none of the three
    // compared here is listed as "Keys", so a further page needs a case of its own.
    m_book->AddPage(page, wxGetTranslation(title == "Memory Management"      ? "Memory"
                                           : title == "Auto Dump"            ? "Dump"
                                           : title == "System Notifications" ? "Notifications"
                                                                             : "Keys"));
    return page;
}

namespace
{
// A caption and its field in a row of a page.
wxBoxSizer* AddRow(wxWindow* page, wxSizer* pageSizer, quorvLabel*& caption, const wxString& text,
                   wxWindow* field, int extraBorder = 0, int captionWidth = 150, int fieldProportion = 0)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The caption is handed back through the reference because some handlers later switch its font
    // between normal and bold. Callers that do not need it pass a scratch pointer.
    caption = new quorvLabel(page, wxID_STATIC, wxGetTranslation(text), wxDefaultPosition,
                             wxSize(captionWidth, -1));
    row->Add(caption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(field, fieldProportion, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pageSizer->Add(row, 0, wxLEFT | wxRIGHT | extraBorder, 10);
    return row;
}

quorvChoice* MakeChoice(wxWindow* page, wxWindowID id, const std::vector<const char*>& entries)
{
    // The position of a text is what the settings store for the mode and the notification choices,
    // so reordering the entries passed in would change the meaning of saved values.
    wxArrayString texts;
    for (const char* entry : entries)
        texts.Add(wxGetTranslation(entry));
    return new quorvChoice(page, id, wxDefaultPosition, wxSize(150, 25), texts);
}

quorvSpinCtrl* MakeSpin(wxWindow* page, wxWindowID id, int low, int high)
{
    // Starts at the low end of its range; LoadValues puts the stored value in afterwards.
    return new quorvSpinCtrl(page, id, wxEmptyString, wxDefaultPosition, wxSize(150, -1), wxSP_ARROW_KEYS,
                             low, high, low, "wxSpinCtrl");
}

void AddLine(wxWindow* page, wxSizer* sizer, int borders)
{
    sizer->Add(new wxStaticLine(page, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
               wxEXPAND | borders, 5);
}
} // namespace

void quorvPreferencesDialog::CreateControls()
{
    SetFont(DialogFont(false, 7, 8));
    SetForegroundColour(*wxWHITE);
    SetBackgroundColour(QUORV_BLUE);
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    const quorvDialogHeader header = AddDialogHeader(this, top, m_smallFont, true);
    m_headerTitle = header.title;
    m_headerButtonSizer = header.buttonSizer;
    m_discardButton = header.discard;
    m_applyButton = header.apply;
    // Mouse events do not travel up to the parent window as command events do, so these handlers
    // are bound on the buttons themselves and not listed in the dialog's event table.
    m_discardButton->Bind(wxEVT_LEFT_UP, &quorvPreferencesDialog::OnCancel, this);
    m_applyButton->Bind(wxEVT_LEFT_UP, &quorvPreferencesDialog::OnApply, this);

    // Content panel with the book.
    quorvPanel* content = AddDialogContent(this, top);
    wxSizer* contentSizer = content->GetSizer();
    m_book = new quorvChoicebook(content, wxID_STATIC);
    m_book->SetForegroundColour(QUORV_TEXT_GREY);
    m_book->SetBackgroundColour(*wxWHITE);
    contentSizer->Add(m_book, 0, wxEXPAND | wxALL, 10);

    // CreatePage points this at the new page's sizer each time, so rows added after a call land on
    // the page that call made.
    wxSizer* sizer = nullptr;
    quorvLabel* caption = nullptr;

    // Memory.
    const wxString memoryHelp[4] = {"To reduce resource usage on your system, Quorvane",
                                    "will automatically free old message data. The messages will",
                                    "still be shown in the message list, but can not be examined",
                                    "in detail any longer."};
    // The pages are made in the order of the QUORV_PREFS_PAGE_ values, which is also their order
    // in the book.
    quorvPanel* page = CreatePage("Memory Management", memoryHelp, QUORV_PREFS_PAGE_MEMORY, sizer);
    // The entry order is tied to the captions array in OnMemoryModeChoice: 0 is the message count,
    // 1 the age and 2 the memory usage.
    m_memoryModeChoice =
        MakeChoice(page, ID_PREFS_MEMORY_MODE, {"Message Count", "Message Age", "Memory Usage"});
    m_memoryRowSizers[0] = AddRow(page, sizer, caption, "Trigger:", m_memoryModeChoice);
    AddLine(page, sizer, wxLEFT | wxRIGHT | wxTOP);
    m_maxMessagesSpin =
        MakeSpin(page, ID_PREFS_MAX_MESSAGES, quorvPrefsMemory::kMinMessages, quorvPrefsMemory::kMaxMessages);
    m_memoryRowSizers[1] =
        AddRow(page, sizer, m_maxMessagesCaption, "Max. Message Count:", m_maxMessagesSpin, wxTOP);
    m_maxAgeSpin = MakeSpin(page, ID_PREFS_MAX_AGE, quorvPrefsMemory::kMinAge, quorvPrefsMemory::kMaxAge);
    m_memoryRowSizers[2] = AddRow(page, sizer, m_maxAgeCaption, "Max. Message Age (sec.):", m_maxAgeSpin);
    // Entry i must read 2^(i+4), as the conversion functions compute sizes from the position and
    // do not read the text.
    m_maxMemoryChoice =
        MakeChoice(page, ID_PREFS_MAX_MEMORY, {"16", "32", "64", "128", "256", "512", "1024", "2048"});
    m_memoryRowSizers[3] =
        AddRow(page, sizer, m_maxMemoryCaption, "Max. Memory Usage (MB):", m_maxMemoryChoice, wxBOTTOM);
    AddLine(page, sizer, wxLEFT | wxRIGHT | wxTOP);
    auto* listHelp = new wxBoxSizer(wxVERTICAL);
    sizer->Add(listHelp, 0, wxLEFT | wxRIGHT, 15);
    listHelp->Add(5, 5);
    for (const char* line :
         {"Change the following parameter to actually limit the size",
          "of the message list. This can be helpful if you are using", "Quorvane in a long debug session."})
        listHelp->Add(new wxStaticText(page, wxID_STATIC, wxGetTranslation(line)));
    listHelp->Add(5, 5);
    m_listLimitSpin =
        MakeSpin(page, ID_PREFS_LIST_LIMIT, quorvPrefsMemory::kMinListLimit, quorvPrefsMemory::kMaxListLimit);
    AddRow(page, sizer, m_listLimitCaption, "Message List Limit:", m_listLimitSpin, wxBOTTOM);

    // Dump.
    const wxString dumpHelp[4] = {"If activated, Quorvane will automatically write all",
                                  "captured data into the configured capture file.", "", ""};
    page = CreatePage("Auto Dump", dumpHelp, QUORV_PREFS_PAGE_DUMP, sizer);
    m_autoDumpCheck = new quorvCheckBox(page, ID_PREFS_AUTO_DUMP, wxGetTranslation("Activate"),
                                        wxDefaultPosition, wxSize(-1, 25), wxFULL_REPAINT_ON_RESIZE);
    auto* checkRow = new wxBoxSizer(wxHORIZONTAL);
    checkRow->Add(m_autoDumpCheck, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Add(checkRow, 0, wxLEFT | wxRIGHT, 10);
    // The text field lets a path be typed or cleared without the file chooser, so ApplyDump has to
    // deal with an empty field and a missing suffix.
    m_dumpFilePicker =
        new wxFilePickerCtrl(page, ID_PREFS_DUMP_FILE, wxEmptyString, wxGetTranslation("Create capture file"),
                             wxGetTranslation("Capture File (*.pcap)|*.pcap"), wxDefaultPosition,
                             wxSize(270, 25), wxFLP_USE_TEXTCTRL | wxFLP_SAVE | wxFLP_OVERWRITE_PROMPT);
    m_dumpFilePicker->SetForegroundColour(QUORV_TEXT_GREY);
    m_dumpFilePicker->SetBackgroundColour(*wxWHITE);
    // A narrow caption of 30 pixels and a proportion of 1 leave the rest of the row to the path.
    AddRow(page, sizer, m_dumpFileCaption, "File:", m_dumpFilePicker, 0, 30, 1);

    // Notifications.
    const wxString notifHelp[4] = {"If activated, Quorvane will generate",
                                   "system notifications on the appropriate events.", "", ""};
    page = CreatePage("System Notifications", notifHelp, QUORV_PREFS_PAGE_NOTIFICATIONS, sizer);
    // In the same row order as kPrefsNotifEntries; a caption moved here without its index there
    // would label another setting.
    const char* notifCaptions[kNotifRows] = {
        "Dev. Type Change:",        "Dev. State Change:",     "Master Changeover:",    "Multiple Masters:",
        "Div. Announce Intervals:", "Div. Delay Mechanisms:", "Master Quality Change:"};
    for (int i = 0; i < kNotifRows; ++i)
    {
        // Ids run on from the first one: i = 6 gives 19013, ID_PREFS_NOTIF_QUALITY. The seven ids
        // in the header must therefore stay consecutive.
        m_notifChoices[i] = MakeChoice(page, ID_PREFS_NOTIF_TYPE + i, {"Always", "If Minimized", "Never"});
        AddRow(page, sizer, caption, notifCaptions[i], m_notifChoices[i], i == kNotifRows - 1 ? wxBOTTOM : 0);
        // The line after the second row sets the two device changes apart from the other events.
        if (i == 1)
            AddLine(page, sizer, wxALL);
    }

    // Keys.
    const wxString keysHelp[4] = {"Add or remove symmetric keys, that will be used",
                                  "to verify authenticated PTP messages.", "", ""};
    page = CreatePage("Key Management", keysHelp, QUORV_PREFS_PAGE_KEYS, sizer);
    AddLine(page, sizer, wxALL);
    auto* keyRow = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(keyRow, 0, wxLEFT | wxRIGHT, 15);
    m_keyList = new quorvListCtrl(page, ID_PREFS_KEY_LIST, wxDefaultPosition, wxSize(-1, 150),
                                  wxLC_REPORT | wxBORDER_SIMPLE | wxLC_SORT_ASCENDING);
    // Set on the list itself, so that its heading, whose own font would be the system's, draws in
    // the font the columns are measured in.
    m_keyList->SetFont(DialogFont(false, 7, 8));
    keyRow->Add(m_keyList, 1, wxALIGN_CENTER_VERTICAL, 0);
    auto* keyButtons = new wxBoxSizer(wxVERTICAL);
    keyRow->Add(keyButtons, 0, wxEXPAND, 0);
    m_importButton = CreateBitmapButton(page, ID_PREFS_KEY_IMPORT, QUORV_IMAGE_IMPORT_KEY_BUTTON,
                                        wxGetTranslation("Import Key File"));
    keyButtons->Add(m_importButton, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM | wxLEFT, 5);
    m_removeButton = CreateBitmapButton(page, ID_PREFS_KEY_REMOVE, QUORV_IMAGE_DISCARD_BUTTON,
                                        wxGetTranslation("Remove Key(s)"));
    keyButtons->Add(m_removeButton, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM | wxLEFT, 5);
    m_importButton->Bind(wxEVT_LEFT_UP, &quorvPreferencesDialog::OnImportKeyFile, this);
    m_removeButton->Bind(wxEVT_LEFT_UP, &quorvPreferencesDialog::OnRemoveKeys, this);

    // The controls exist by now, as LoadValues and FillKeyList use them unchecked. FillKeyList
    // also sets the list's minimum width, which must be known before Create fits the dialog.
    LoadValues();
    FillKeyList();
    // Filling controls from code sends no events, so the handlers are called by hand with blank
    // ones. They bring the Remove button and the bold captions into line with the loaded values.
    wxListEvent listEvent;
    OnKeySelectionChanged(listEvent);
    wxCommandEvent blank;
    OnMemoryModeChoice(blank);
    OnAutoDumpCheck(blank);
}

// Copies the stored memory, dump and notification settings into the controls. Without preferences
// the controls keep the state they were created with.
void quorvPreferencesDialog::LoadValues()
{
    quorvPrefs* prefs = GetPreferences();
    if (!prefs)
        return;
    quorvPrefsMemory* memory = prefs->GetMemory();
    wxMutex* lock = memory->GetLock();
    auto read = [lock](const auto& field)
    {
        // The lambda returns by value, so the copy is finished before the locker lets go and the
        // control is filled with the lock released.
        quorvLocker locker(lock);
        return field;
    };
    m_memoryModeChoice->SetSelection(read(memory->m_mode));
    // The choice can show only its own sizes, so a block count between two entries is shown
    // rounded down, and ApplyMemory then stores the rounded count.
    m_maxMemoryChoice->SetSelection(MemoryEntryFromBlocks(read(memory->m_maxBlocks)));
    m_maxAgeSpin->SetValue(static_cast<int>(read(memory->m_maxAge)));
    m_maxMessagesSpin->SetValue(static_cast<int>(read(memory->m_maxMessages)));
    m_listLimitSpin->SetValue(static_cast<int>(read(memory->m_listLimit)));
    m_autoDumpCheck->SetValue(read(memory->m_autoDump));
    m_dumpFilePicker->SetPath(read(memory->m_dumpFile));

    quorvPrefsNotif* notif = prefs->GetNotif();
    for (int i = 0; i < kNotifRows; ++i)
        m_notifChoices[i]->SetSelection(read(notif->m_choices[kPrefsNotifEntries[i]]));
}

// Takes the key as hexadecimal text because the list is read back as text: ApplyKeys turns the
// three columns into numbers and bytes again.
void quorvPreferencesDialog::AppendKeyRow(unsigned spp, unsigned keyId, const wxString& keyText)
{
    // The other two cells are set at the index InsertItem returns, the row's actual place in the
    // list.
    const long row = m_keyList->InsertItem(m_keyList->GetItemCount(), wxString::Format("%u", spp));
    m_keyList->SetItem(row, 1, wxString::Format("%u", keyId));
    m_keyList->SetItem(row, 2, keyText);
}

// Rebuilds the columns and the rows from the stored keys. Rows imported or removed but not yet
// applied are lost by a call.
void quorvPreferencesDialog::FillKeyList()
{
    // Clears the columns as well as the rows; otherwise the loop below would add three more
    // columns on a second call.
    m_keyList->ClearAll();
    // SSP and ID as wide as their widest texts, and the list as wide as its columns with room for
    // the scroll bar that more rows than fit bring: every id shows whole at the dialog's size.
    int columnsWidth = 0;
    for (int column = 0; column < 3; ++column)
    {
        const KeyColumn& c = kKeyColumns[column];
        const int widest =
            std::max(m_keyList->GetTextExtent(c.heading).x, WidestRun(m_keyList, c.characters, c.longest));
        // If ten digits measure 70 pixels, the ID column gets 70 + 16 = 86, above its least width
        // of 40.
        const int width = std::max(c.leastWidth, widest + kKeyColumnMargin);
        m_keyList->InsertColumn(column, c.heading, c.format, width);
        columnsWidth += width;
    }
    m_keyList->SetMinSize(wxSize(columnsWidth + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_keyList) +
                                     m_keyList->GetWindowBorderSize().x,
                                 150));
    m_keyList->DeleteAllItems();
    quorvPrefs* prefs = GetPreferences();
    // Without preferences the list keeps its headings and stays empty.
    if (!prefs)
        return;
    quorvPrefsKeyList* keys = prefs->GetKeyList();
    // One hold for the whole copy: the list cannot change between its count and its entries.
    quorvLocker locker(keys->GetLock());
    for (quorvPrefsKey* key : keys->m_keys)
        AppendKeyRow(key->m_spp, key->m_keyId, BytesToHexText(key->m_key, quorvPrefsKey::kKeySize));
}

// Shows in bold the caption of the limit that belongs to the selected trigger. All the spin
// controls and choices stay enabled, so the other limits can still be edited and are stored as
// well.
void quorvPreferencesDialog::OnMemoryModeChoice(wxCommandEvent& event)
{
    const wxFont normal = DialogFont(false, 7, 8);
    quorvLabel* captions[3] = {m_maxMessagesCaption, m_maxAgeCaption, m_maxMemoryCaption};
    // All three are reset first, since the handler does not know which one was bold before.
    for (quorvLabel* caption : captions)
        caption->SetFont(normal);
    m_listLimitCaption->SetFont(normal);
    const int mode = m_memoryModeChoice->GetSelection();
    // With nothing selected the index is -1, and no caption turns bold.
    if (mode >= 0 && mode < 3)
        captions[mode]->SetFont(DialogFont(true, 7, 8));
    event.Skip();
}

void quorvPreferencesDialog::OnAutoDumpCheck(wxCommandEvent& event)
{
    m_dumpFileCaption->SetFont(DialogFont(m_autoDumpCheck->GetValue(), 7, 8));
    event.Skip();
}

void quorvPreferencesDialog::OnKeySelectionChanged(wxListEvent& event)
{
    m_removeButton->Enable(m_keyList->GetSelectedItemCount() > 0);
    event.Skip();
}

// Needs no undoing: the edits live in controls, and no handler but OnApply writes to the settings.
void quorvPreferencesDialog::OnCancel(wxMouseEvent& event)
{
    EndModal(wxID_CANCEL);
    event.Skip();
}

// Stores the four groups one after another and closes the dialog. ApplyDump may stop to ask the
// user something, by which time the memory limits are already in force and the notifications and
// keys are not.
void quorvPreferencesDialog::OnApply(wxMouseEvent& event)
{
    // The Apply methods use GetPreferences() unchecked, so this test guards all of them.
    if (GetPreferences())
    {
        ApplyMemory();
        ApplyDump();
        ApplyNotifications();
        ApplyKeys();
    }
    EndModal(wxID_OK);
    event.Skip();
}

void quorvPreferencesDialog::ApplyMemory()
{
    quorvPrefsMemory* memory = GetPreferences()->GetMemory();
    wxMutex* lock = memory->GetLock();
    auto write = [lock](auto& field, auto value)
    {
        quorvLocker locker(lock);
        // The value is an argument and so is read from its control before the lock is taken; only
        // the assignment happens under it.
        field = value;
    };
    write(memory->m_mode, static_cast<int32_t>(m_memoryModeChoice->GetSelection()));
    write(memory->m_maxBlocks, BlocksFromMemoryEntry(m_maxMemoryChoice->GetSelection()));
    write(memory->m_maxMessages, static_cast<uint32_t>(m_maxMessagesSpin->GetValue()));
    write(memory->m_maxAge, static_cast<uint32_t>(m_maxAgeSpin->GetValue()));
    write(memory->m_listLimit, static_cast<uint32_t>(m_listLimitSpin->GetValue()));
}

// Called from ApplyDump after the user has agreed to the deletion. A failure is reported and then
// dropped, so applying goes on.
void quorvPreferencesDialog::RemoveOldDump(const wxString& path)
{
    // Reached from "/" as when it was written: a folder on the way renamed and replaced by another
    // user's link since then must not lead the removal into a folder of someone else's.
    const wxCharBuffer name = path.fn_str();
    // Preset for the case in which the conversion yields no name and the removal is not even
    // tried; otherwise the removal gets the string to put its own reason in.
    std::string refusal = "the name cannot be expressed in the file system's encoding";
    if (name.data() && quorvRemoveChosenFile(name.data(), refusal))
        return;
    wxMessageBox("The old dump file could not be deleted.\n" + quorvFromLocal(refusal) + ".", "Auto Dump",
                 wxOK | wxICON_ERROR, nullptr);
}

// Stores the dump flag and path, then closes the running dump and offers to delete its file if the
// change leaves that file behind. The lock is taken in short blocks, so it is not held while a
// message box waits for the user.
void quorvPreferencesDialog::ApplyDump()
{
    quorvPrefsMemory* memory = GetPreferences()->GetMemory();
    bool oldFlag;
    wxString oldPath;
    {
        // The old values are copied before anything is stored; the comparison and the question
        // further down depend on them.
        quorvLocker locker(memory->GetLock());
        oldFlag = memory->m_autoDump;
        oldPath = memory->m_dumpFile;
    }
    const bool newFlag = m_autoDumpCheck->GetValue();
    {
        quorvLocker locker(memory->GetLock());
        memory->m_autoDump = newFlag;
    }
    // An empty field keeps the old path: the suffix alone would name a hidden file in whatever
    // folder the program was started from.
    wxString newPath = m_dumpFilePicker->GetPath();
    if (newPath.empty())
        newPath = oldPath;
    // "trace" becomes "trace.pcap", while a path that ends in the suffix stays as it is. An empty
    // path, possible only when the old one was empty too, gets no suffix.
    if (!newPath.empty() && !newPath.EndsWith(".pcap"))
        newPath += ".pcap";
    m_dumpFilePicker->SetPath(newPath);
    {
        quorvLocker locker(memory->GetLock());
        memory->m_dumpFile = newPath;
    }
    // Paths are compared exactly: on this system "Dump.pcap" and "dump.pcap" are two files.
    if ((oldFlag && !newFlag) || oldPath != newPath)
    {
        // Reached when the dump is switched off or its path differs. Going from a.pcap to b.pcap
        // closes the dump and asks about a.pcap; switching off with the path unchanged asks about
        // that same file; switching on with the path unchanged does neither. The close comes
        // before the question, so the dump is shut by the time its file can be deleted.
        PcapCloseAutoDump();
        if (!oldPath.empty() && wxFileName::Exists(oldPath, wxFILE_EXISTS_ANY) &&
            wxMessageBox(
                wxString::Format("The old dump file '%s' still exists. Shall it be deleted?", oldPath),
                "Auto Dump", wxYES_NO | wxICON_QUESTION, nullptr) == wxYES)
            RemoveOldDump(oldPath);
    }
}

// Goes through kPrefsNotifEntries just as LoadValues does, so each row is written to the index it
// was read from: row 6 goes to index 7.
void quorvPreferencesDialog::ApplyNotifications()
{
    quorvPrefsNotif* notif = GetPreferences()->GetNotif();
    for (int i = 0; i < kNotifRows; ++i)
    {
        quorvLocker locker(notif->GetLock());
        notif->m_choices[kPrefsNotifEntries[i]] = m_notifChoices[i]->GetSelection();
    }
}

// Turns the rows back into key entries and replaces the stored list as a whole. A row removed in
// the dialog disappears from the settings simply by not being among the entries.
void quorvPreferencesDialog::ApplyKeys()
{
    std::vector<quorvKeyEntry> entries(size_t(std::max(0, m_keyList->GetItemCount())));
    for (long row = 0; row < long(entries.size()); ++row)
    {
        quorvKeyEntry& entry = entries[size_t(row)];
        HexTextToBytes(m_keyList->GetItemText(row, 2), entry.key, sizeof(entry.key));
        // SSPs from 0 to 255 pass the mask unchanged, as do ids up to 4294967295 on the next line,
        // so numbers written by AppendKeyRow come back as they were.
        entry.spp = static_cast<uint8_t>(RowNumber(m_keyList->GetItemText(row, 0)) & 0xFF);
        entry.keyId = static_cast<uint32_t>(RowNumber(m_keyList->GetItemText(row, 1)) & 0xFFFFFFFFu);
    }
    GetPreferences()->GetKeyList()->Replace(entries);
}

void quorvPreferencesDialog::OnRemoveKeys(wxMouseEvent& event)
{
    std::vector<long> rows;
    long row = -1;
    // Ends the search once all the selected rows are found, without another pass over the rest of
    // the list.
    const int selected = m_keyList->GetSelectedItemCount();
    while (static_cast<int>(rows.size()) < selected &&
           (row = m_keyList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1)
        rows.push_back(row);
    // From the highest down, so the indices still to delete stay valid. Each row is deselected
    // first: the list keeps counting a deleted row as selected otherwise.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    {
        // With rows 1 and 3 selected, 3 goes first and 1 still names the same row; the other way
        // round, the old row 3 would have moved up to 2.
        m_keyList->SetItemState(*it, 0, wxLIST_STATE_SELECTED);
        m_keyList->DeleteItem(*it);
    }
    // Deleting selected rows sends no deselection: without this the bitmap would stay on with
    // nothing left to remove.
    m_removeButton->Enable(m_keyList->GetSelectedItemCount() > 0);
    event.Skip();
}

// Reads a key file and merges it into the list by the pair of SSP and ID: a new pair is appended,
// a known one is overwritten only if the user agrees. The settings stay untouched until the dialog
// is applied.
void quorvPreferencesDialog::OnImportKeyFile(wxEvent& event)
{
    // Done before the early returns below, so the event is passed on whichever way the import
    // ends.
    event.Skip();
    wxFileDialog dialog(this, "Open capture file", wxStandardPaths::Get().GetDocumentsDir(), "keys",
                        "Standard Text File (*.txt)|*.txt", wxFD_OPEN, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    // The native dialog takes no name of its own.
    dialog.SetName("filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    std::vector<quorvKeyLine> lines;
    std::vector<quorvKeyLine> refused;
    // The native chooser reports no path for a file set on it that it has not listed yet (a path
    // set by a program rather than picked); the dialog's own record of it is the same path.
    wxString path = dialog.GetPath();
    if (path.empty())
        path = dialog.wxFileDialogBase::GetPath();
    // A file that cannot be read leaves the list as it was.
    if (!ReadKeyFile(path, lines, &refused))
        return;
    for (const quorvKeyLine& line : lines)
    {
        long match = -1;
        // Stops at the first row with the same pair. The count is asked for anew for each line, so
        // a pair repeated within the file finds the row its first line has just added and brings
        // up the question.
        for (long row = 0; row < m_keyList->GetItemCount() && match < 0; ++row)
            if (RowNumber(m_keyList->GetItemText(row, 0)) == line.spp &&
                RowNumber(m_keyList->GetItemText(row, 1)) == line.keyId)
                match = row;
        if (match < 0)
        {
            AppendKeyRow(line.spp, line.keyId, wxString::FromUTF8(line.keyText));
            continue;
        }
        if (wxMessageBox(
                wxString::Format("Key with ID %u (SSP %u) already exists! Do you want to overwrite it?",
                                 static_cast<unsigned>(line.keyId), static_cast<unsigned>(line.spp)),
                "Attention", wxYES_NO | wxICON_EXCLAMATION, nullptr) == wxYES)
            m_keyList->SetItem(match, 2, wxString::FromUTF8(line.keyText));
    }
    // By now the accepted lines are in the list; refused ones do not undo them.
    if (refused.empty())
        return;
    // A number outside its field would file the key under another pair: such lines are left out
    // and named, as written.
    wxString text = "These lines were not imported: the SSP must be 0 to 255 and the ID fit in 32 bits.\n";
    // With 23 refused lines, 20 are named and the text ends in "... and 3 more", which keeps the
    // box to a bounded height.
    for (size_t i = 0; i < refused.size() && i < kMaxNamedLines; ++i)
        text += wxString::Format("\nSSP %lld, ID %lld", static_cast<long long>(refused[i].writtenSpp),
                                 static_cast<long long>(refused[i].writtenKeyId));
    if (refused.size() > kMaxNamedLines)
        text += wxString::Format("\n... and %u more", static_cast<unsigned>(refused.size() - kMaxNamedLines));
    wxMessageBox(text, "Error", wxOK | wxICON_ERROR, nullptr);
}
