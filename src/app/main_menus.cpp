// The main window's menu bar. No label has a mnemonic or accelerator, no item starts disabled,
// and a submenu's own id reaches no handler.
#include "app/app_ids.h"
#include "app/main_frame.h"

#include <iterator>

#include <wx/intl.h>

namespace
{
// One row of a menu table. A plain row gives only id, label and kind, which leaves submenu null,
// and BuildMenu tells the two sorts of row apart by that pointer alone. The label stays
// untranslated here.
struct MenuEntry
{
    int id;
    const char* label;
    wxItemKind kind;
    const MenuEntry* submenu = nullptr;
    size_t submenuSize = 0;
};

// Takes N from the array's type, so a submenu's size follows its table: UPDATE_RATE_ITEMS yields
// 13. Only a pointer to the rows is kept, so the array must outlive the entry and be declared
// above its use.
template <size_t N> constexpr MenuEntry Submenu(int id, const char* label, const MenuEntry (&items)[N])
{
    return {id, label, wxITEM_NORMAL, items, N};
}

const MenuEntry FILE_ITEMS[] = {
    {ID_MENU_OPEN, "Open...", wxITEM_NORMAL},
    {ID_MENU_IMPORT_KEY_FILE, "Import Key File...", wxITEM_NORMAL},
    {ID_MENU_SAVE_AS, "Save As...", wxITEM_NORMAL},
    {ID_MENU_SAVE_FILTERED, "Save Filtered As...", wxITEM_NORMAL},
    {ID_MENU_SAVE_EVENT_LOG, "Save Event Log...", wxITEM_NORMAL},
    {ID_MENU_EXIT, "Exit", wxITEM_NORMAL},
};

const MenuEntry CONTROL_ITEMS[] = {
    {ID_MENU_PAUSE_RESUME, "Pause/Resume", wxITEM_NORMAL},
    {ID_MENU_RESET, "Reset", wxITEM_NORMAL},
    {ID_MENU_PREFERENCES, "Preferences", wxITEM_NORMAL},
};

// OnMessageColumn subtracts ID_MENU_MESSAGE_COLUMNS from the item's id to get the column number,
// so the ids choose the column and the row order only the display. BuildMenu sets no check marks,
// so every item starts unchecked.
const MenuEntry MESSAGE_COLUMN_ITEMS[] = {
    {ID_MENU_MESSAGE_COLUMN_INTERFACE, "Interface", wxITEM_CHECK},
    {ID_MENU_MESSAGE_COLUMN_TIME, "Time", wxITEM_CHECK},
    {ID_MENU_MESSAGE_COLUMN_MSG_TYPE, "Msg. Type", wxITEM_CHECK},
    {ID_MENU_MESSAGE_COLUMN_VERSION, "Version", wxITEM_CHECK},
    {ID_MENU_MESSAGE_COLUMN_DOMAIN, "Domain", wxITEM_CHECK},
    {ID_MENU_MESSAGE_COLUMN_SEQ_ID, "Seq. ID", wxITEM_CHECK},
    {ID_MENU_MESSAGE_COLUMN_SOURCE, "Source", wxITEM_CHECK},
    {ID_MENU_MESSAGE_COLUMN_DESTINATION, "Destination", wxITEM_CHECK},
    {ID_MENU_MESSAGE_COLUMN_DEVICE, "Device", wxITEM_CHECK},
};

// The offset is the index that OnUpdateRate uses in QUORV_UPDATE_RATES; the label is only text.
// Offset 9 must therefore be the 2000 ms entry there. The static_assert beside that handler
// compares the id range with the rates, not with these rows, so change all three together.
const MenuEntry UPDATE_RATE_ITEMS[] = {
    {ID_MENU_UPDATE_RATE_FIRST + 0, "200 ms", wxITEM_NORMAL},
    {ID_MENU_UPDATE_RATE_FIRST + 1, "300 ms", wxITEM_NORMAL},
    {ID_MENU_UPDATE_RATE_FIRST + 2, "400 ms", wxITEM_NORMAL},
    {ID_MENU_UPDATE_RATE_FIRST + 3, "500 ms", wxITEM_NORMAL},
    {ID_MENU_UPDATE_RATE_FIRST + 4, "600 ms", wxITEM_NORMAL},
    {ID_MENU_UPDATE_RATE_FIRST + 5, "700 ms", wxITEM_NORMAL},
    {ID_MENU_UPDATE_RATE_FIRST + 6, "800 ms", wxITEM_NORMAL},
    {ID_MENU_UPDATE_RATE_FIRST + 7, "900 ms", wxITEM_NORMAL},
    {ID_MENU_UPDATE_RATE_FIRST + 8, "1000 ms", wxITEM_NORMAL},
    {ID_MENU_UPDATE_RATE_FIRST + 9, "2000 ms", wxITEM_NORMAL},
    {ID_MENU_UPDATE_RATE_FIRST + 10, "3000 ms", wxITEM_NORMAL},
    {ID_MENU_UPDATE_RATE_FIRST + 11, "4000 ms", wxITEM_NORMAL},
    {ID_MENU_UPDATE_RATE_FIRST + 12, "5000 ms", wxITEM_NORMAL},
};

// Auto Scroll is a normal item, not a check item: its handler flips the panel's toggle button, and
// that button shows the state.
const MenuEntry MESSAGES_ITEMS[] = {
    Submenu(ID_MENU_MESSAGE_COLUMNS, "Columns", MESSAGE_COLUMN_ITEMS),
    {ID_MENU_AUTO_SCROLL, "Auto Scroll On/Off", wxITEM_NORMAL},
    Submenu(ID_MENU_UPDATE_RATE, "Update Rate", UPDATE_RATE_ITEMS),
    {ID_MENU_COLOURIZATION, "Colorization", wxITEM_NORMAL},
    {ID_MENU_MESSAGES_PRESENTATION, "Presentation Mode", wxITEM_NORMAL},
    {ID_MENU_MESSAGES_EMBED_DETACH, "Embed/Detach", wxITEM_NORMAL},
    {ID_MENU_MESSAGES_SHOW_HIDE, "Show/Hide", wxITEM_NORMAL},
};

const MenuEntry DETAILS_ITEMS[] = {
    {ID_MENU_DETAILS_PRESENTATION, "Presentation Mode", wxITEM_NORMAL},
    {ID_MENU_DETAILS_EMBED_DETACH, "Embed/Detach", wxITEM_NORMAL},
    {ID_MENU_DETAILS_SHOW_HIDE, "Show/Hide", wxITEM_NORMAL},
};

// OnDeviceColumn turns an id into an index of the layout's m_deviceColumns with an offset of 3:
// the id ID_MENU_DEVICE_COLUMN_FIRST sets element 3. Renumbering these ids moves the settings they
// write.
const MenuEntry DEVICE_COLUMN_ITEMS[] = {
    {ID_MENU_DEVICE_COLUMN_IDENTITY, "Identity", wxITEM_CHECK},
    {ID_MENU_DEVICE_COLUMN_ADDRESS, "Address", wxITEM_CHECK},
    {ID_MENU_DEVICE_COLUMN_INTERFACE, "Interface", wxITEM_CHECK},
    {ID_MENU_DEVICE_COLUMN_VLAN, "VLAN", wxITEM_CHECK},
    {ID_MENU_DEVICE_COLUMN_PROTOCOL, "Protocol", wxITEM_CHECK},
    {ID_MENU_DEVICE_COLUMN_PROFILE, "Profile", wxITEM_CHECK},
    {ID_MENU_DEVICE_COLUMN_DOMAIN, "Dom.", wxITEM_CHECK},
    {ID_MENU_DEVICE_COLUMN_ANN, "ANN", wxITEM_CHECK},
    {ID_MENU_DEVICE_COLUMN_SYN, "SYN", wxITEM_CHECK},
    {ID_MENU_DEVICE_COLUMN_FUP, "FUP", wxITEM_CHECK},
    {ID_MENU_DEVICE_COLUMN_REQ, "REQ", wxITEM_CHECK},
    {ID_MENU_DEVICE_COLUMN_RES, "RES", wxITEM_CHECK},
    {ID_MENU_DEVICE_COLUMN_MNG, "MNG", wxITEM_CHECK},
    {ID_MENU_DEVICE_COLUMN_MON, "MON", wxITEM_CHECK},
};

// As with the update rates, the offset indexes a table, here QUORV_INACTIVITY_DURATIONS: offset 3
// must be the 90 second entry.
const MenuEntry INACTIVITY_ITEMS[] = {
    {ID_MENU_INACTIVITY_FIRST + 0, "15 sec.", wxITEM_NORMAL},
    {ID_MENU_INACTIVITY_FIRST + 1, "30 sec.", wxITEM_NORMAL},
    {ID_MENU_INACTIVITY_FIRST + 2, "60 sec.", wxITEM_NORMAL},
    {ID_MENU_INACTIVITY_FIRST + 3, "90 sec.", wxITEM_NORMAL},
    {ID_MENU_INACTIVITY_FIRST + 4, "120 sec.", wxITEM_NORMAL},
    {ID_MENU_INACTIVITY_FIRST + 5, "180 sec.", wxITEM_NORMAL},
    {ID_MENU_INACTIVITY_FIRST + 6, "300 sec.", wxITEM_NORMAL},
    {ID_MENU_INACTIVITY_FIRST + 7, "600 sec.", wxITEM_NORMAL},
    {ID_MENU_INACTIVITY_FIRST + 8, "900 sec.", wxITEM_NORMAL},
};

const MenuEntry DEVICES_ITEMS[] = {
    Submenu(ID_MENU_DEVICE_COLUMNS, "Columns", DEVICE_COLUMN_ITEMS),
    {ID_MENU_AUTO_DELETE, "Auto Delete On/Off", wxITEM_NORMAL},
    Submenu(ID_MENU_INACTIVITY, "Inactivity Duration", INACTIVITY_ITEMS),
    {ID_MENU_DEVICES_PRESENTATION, "Presentation Mode", wxITEM_NORMAL},
    {ID_MENU_DEVICES_EMBED_DETACH, "Embed/Detach", wxITEM_NORMAL},
    {ID_MENU_DEVICES_SHOW_HIDE, "Show/Hide", wxITEM_NORMAL},
};

const MenuEntry EVENTS_ITEMS[] = {
    {ID_MENU_EVENTS_PRESENTATION, "Presentation Mode", wxITEM_NORMAL},
    {ID_MENU_EVENTS_EMBED_DETACH, "Embed/Detach", wxITEM_NORMAL},
    {ID_MENU_EVENTS_SHOW_HIDE, "Show/Hide", wxITEM_NORMAL},
};

// The deepest path has three levels, such as View, Messages, Columns, and BuildMenu recurses once
// for each.
const MenuEntry VIEW_ITEMS[] = {
    Submenu(ID_MENU_MESSAGES, "Messages", MESSAGES_ITEMS),
    Submenu(ID_MENU_DETAILS, "Message Details", DETAILS_ITEMS),
    Submenu(ID_MENU_DEVICES, "Devices", DEVICES_ITEMS),
    Submenu(ID_MENU_EVENTS, "Events", EVENTS_ITEMS),
};

const MenuEntry HELP_ITEMS[] = {
    {ID_MENU_ABOUT, "About Quorvane", wxITEM_NORMAL},
};

// Builds depth first: a submenu is complete before it is appended to its parent, which then owns
// it. The returned top menu has no owner until the caller appends it to something. A count of zero
// gives an empty menu.
wxMenu* BuildMenu(const MenuEntry* items, size_t count)
{
    auto* menu = new wxMenu;
    for (size_t i = 0; i < count; ++i)
    {
        const MenuEntry& entry = items[i];
        // Translated at build time, so the locale must be set before the menu bar is created. A
        // label without a translation comes back unchanged.
        const wxString label = wxGetTranslation(entry.label);
        // An entry with a submenu goes through the overload that takes a menu, so its kind is not
        // used.
        if (entry.submenu)
            menu->Append(entry.id, label, BuildMenu(entry.submenu, entry.submenuSize));
        else
            menu->Append(entry.id, label, wxEmptyString, entry.kind);
    }
    return menu;
}

// The call with two arguments can only match the pointer overload above, so this one forwards and
// does not call itself.
template <size_t N> wxMenu* BuildMenu(const MenuEntry (&items)[N])
{
    return BuildMenu(items, N);
}
} // namespace

// The members keep plain pointers for later access, while Append hands each menu to the bar, which
// deletes it. They must not be deleted separately or used after the bar is gone. The order of the
// Append calls is the order from left to right.
wxMenuBar* quorvMainFrame::CreateMenuBar()
{
    auto* menuBar = new wxMenuBar;
    m_fileMenu = BuildMenu(FILE_ITEMS);
    m_controlMenu = BuildMenu(CONTROL_ITEMS);
    m_viewMenu = BuildMenu(VIEW_ITEMS);
    m_helpMenu = BuildMenu(HELP_ITEMS);
    menuBar->Append(m_fileMenu, wxGetTranslation("File"));
    menuBar->Append(m_controlMenu, wxGetTranslation("Control"));
    menuBar->Append(m_viewMenu, wxGetTranslation("View"));
    menuBar->Append(m_helpMenu, wxGetTranslation("Help"));
    return menuBar;
}
