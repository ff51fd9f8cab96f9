// Helpers shared by the test areas.
#pragma once

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <dirent.h>
#include <ftw.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quorvtest
{
// The names in a folder (without "." and ".."), sorted.
inline std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str()))
    {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The name of the program's own folder in the temporary folder, which carries the user's id.
inline std::string ProgramTempName()
{
    return "quorvane-" + std::to_string(geteuid());
}

// A fresh folder that TMPDIR (and HOME) point to while the object lives, so tests that write the
// log, settings or dump files never meet each other or the real ones. Removed afterwards.
class ScopedTempDir
{
public:
    explicit ScopedTempDir(bool setEnv = true) : m_setEnv(setEnv)
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvtest.XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        char* made = mkdtemp(buf.data());
        m_path = made ? made : "";
        if (m_setEnv)
        {
            SaveEnv("TMPDIR", m_oldTmp, m_hadTmp);
            SaveEnv("HOME", m_oldHome, m_hadHome);
            setenv("TMPDIR", m_path.c_str(), 1);
            setenv("HOME", m_path.c_str(), 1);
        }
    }
    ~ScopedTempDir()
    {
        if (m_setEnv)
        {
            RestoreEnv("TMPDIR", m_oldTmp, m_hadTmp);
            RestoreEnv("HOME", m_oldHome, m_hadHome);
        }
        if (!m_path.empty())
            nftw(m_path.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // The folder as the settings parts take it: with its closing slash.
    std::string Folder() const { return m_path + "/"; }

private:
    static int Remove(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
    static void SaveEnv(const char* name, std::string& value, bool& had)
    {
        const char* v = getenv(name);
        had = v != nullptr;
        value = v ? v : "";
    }
    static void RestoreEnv(const char* name, const std::string& value, bool had)
    {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    bool m_setEnv;
    std::string m_path;
    std::string m_oldTmp, m_oldHome;
    bool m_hadTmp = false, m_hadHome = false;
};

// Runs the process in the named locale while the object lives (the program itself runs in the
// user's locale, which the toolkit installs); Ok() is false when the machine lacks it.
class ScopedLocale
{
public:
    explicit ScopedLocale(const char* name)
    {
        const char* current = setlocale(LC_ALL, nullptr);
        m_saved = current ? current : "C";
        m_ok = setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { setlocale(LC_ALL, m_saved.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool Ok() const { return m_ok; }

private:
    std::string m_saved;
    bool m_ok;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every file the process writes is limited to maxBytes while the object lives: a write past it
// fails (EFBIG) as one on a full disk does, with no mount and no root.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t maxBytes)
    {
        m_ok = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        // Otherwise the write past the limit ends the process.
        m_handler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = m_saved;
        limited.rlim_cur = maxBytes;
        m_ok = m_ok && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        if (m_ok)
            setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_handler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    bool Ok() const { return m_ok; }

private:
    struct rlimit m_saved = {};
    void (*m_handler)(int) = SIG_DFL;
    bool m_ok = false;
};

inline std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}
// Sets TZ (and the C library's idea of local time) for the object's life.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = getenv("TZ"))
            m_old = old, m_hadOld = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_hadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::string m_old;
    bool m_hadOld = false;
};

// The fields of one line of tshark's tab-separated output; a trailing tab ends an empty field.
inline std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    if (!line.empty() && line.back() == '\t')
        fields.push_back("");
    return fields;
}
} // namespace quorvtest
