#include "core/settings/prefs_notif.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_scan.h"

quorvPrefsNotif::quorvPrefsNotif(wxMutex* lock, quorvSettingsFolderRef folder)
    : quorvClass(QUORV_CLASS_PREFS_NOTIF, lock), m_file(folder, "notifications.tvx")
{
    for (int32_t& choice : m_choices)
        choice = QUORV_NOTIF_NEVER;
    m_choices[QUORV_NET_MASTER_CHANGEOVER] = QUORV_NOTIF_IF_MINIMIZED;

    std::string text;
    if (m_file.LoadText(text) != quorvSettingsSource::Read)
        return;
    quorvLocker locker(m_lock);
    // Values in order until one does not parse; the entries after it keep their defaults. A value
    // that is no quorvNotifChoice keeps the default of its own entry only.
    quorvLineScanner scan(text);
    for (int32_t& choice : m_choices)
    {
        int32_t value;
        if (!scan.ReadInt32(value))
            break;
        if (quorvInRange(value, QUORV_NOTIF_ALWAYS, QUORV_NOTIF_NEVER))
            choice = value;
    }
}

quorvPrefsNotif::~quorvPrefsNotif()
{
    quorvSettingsWriter writer;
    {
        quorvLocker locker(m_lock);
        for (int32_t choice : m_choices)
            writer.Printf("%d\n", static_cast<int>(choice));
    }
    m_file.Commit(writer);
}
