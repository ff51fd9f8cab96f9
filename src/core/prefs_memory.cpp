#include "core/prefs_memory.h"
#include "core/settings_file.h"
#include "core/temp_folder.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace
{
// Longest dump path taken from the file, in bytes.
constexpr size_t kMaxPathBytes = 4095;

uint32_t Clamp(long value, uint32_t low, uint32_t high)
{
    if (value < static_cast<long>(low))
        return low;
    if (value > static_cast<long>(high))
        return high;
    return static_cast<uint32_t>(value);
}
} // namespace

quorvPrefsMemory::quorvPrefsMemory(wxMutex* lock, const wxString& prefsDir)
    : quorvClass(QUORV_CLASS_PREFS_MEMORY, lock), m_path(wxString::Format("%s%s", prefsDir, "memory.tvx"))
{
    wxString folder = quorvGetProgramTempDir();
    if (!folder.empty())
        m_dumpFile = folder + "/dump.pcap";

    std::vector<std::string> lines;
    if (!quorvReadSettingsLines(m_path, lines))
        return;
    quorvLocker locker(m_lock);

    // Line 1: mode and the three limits. Read as signed wide numbers, so that "-1" is held to
    // the lower bound instead of wrapping to four billion.
    int mode = 0;
    long blocks = 0, messages = 0, age = 0;
    if (!lines.empty() && sscanf(lines[0].c_str(), "%d, %ld, %ld, %ld", &mode, &blocks, &messages, &age) == 4)
    {
        if (mode >= QUORV_MEMORY_MODE_COUNT && mode <= QUORV_MEMORY_MODE_USAGE)
            m_mode = mode;
        m_maxBlocks = Clamp(blocks, kMinBlocks, kMaxBlocks);
        m_maxMessages = Clamp(messages, kMinMessages, kMaxMessages);
        m_maxAge = Clamp(age, kMinAge, kMaxAge);
    }

    // Line 2: the dump flag, a comma, blanks, then the path to the end of the line (blanks in it
    // included). The line is split by itself, so an empty path cannot pull in the next line. The
    // path is converted in the user's locale, never the C locale, which refuses non-ASCII text.
    int flag = 0;
    int afterComma = 0;
    if (lines.size() > 1 && sscanf(lines[1].c_str(), "%d,%n", &flag, &afterComma) == 1 && afterComma > 0)
    {
        const std::string& line = lines[1];
        size_t start = static_cast<size_t>(afterComma);
        while (start < line.size() && isspace(static_cast<unsigned char>(line[start])))
            ++start;
        wxString path = quorvFromLocalCut(line.substr(start), kMaxPathBytes);
        if (!path.empty())
        {
            m_autoDump = flag > 0;
            m_dumpFile = path;
        }
    }

    // Line 3: the message list limit.
    long listLimit = 0;
    if (lines.size() > 2 && sscanf(lines[2].c_str(), "%ld", &listLimit) == 1)
        m_listLimit = Clamp(listLimit, kMinListLimit, kMaxListLimit);
}

quorvPrefsMemory::~quorvPrefsMemory()
{
    quorvSettingsWriter writer;
    {
        quorvLocker locker(m_lock);
        writer.Printf("%d, %u, %u, %u\n", static_cast<int>(m_mode), static_cast<unsigned>(m_maxBlocks),
                      static_cast<unsigned>(m_maxMessages), static_cast<unsigned>(m_maxAge));
        writer.Printf("%d, %s\n", m_autoDump ? 1 : 0, quorvToLocalLine(m_dumpFile).c_str());
        writer.Printf("%u\n", static_cast<unsigned>(m_listLimit));
    }
    writer.Commit(m_path);
}
