// A folder of a benchmark run's own, in /tmp, made the run's HOME and TMPDIR: the settings are read
// from and written to it, never the user's, and it is removed with everything in it at the end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>

class quorvRunFolder
{
public:
    // name: the start of the folder's name.
    explicit quorvRunFolder(const std::string& name) : m_path("/tmp/" + name + ".XXXXXX")
    {
        if (!mkdtemp(&m_path[0]))
        {
            perror("mkdtemp");
            m_path.clear();
            return;
        }
        setenv("HOME", m_path.c_str(), 1);
        setenv("TMPDIR", m_path.c_str(), 1);
    }
    ~quorvRunFolder()
    {
        if (!m_path.empty())
            nftw(m_path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    quorvRunFolder(const quorvRunFolder&) = delete;
    quorvRunFolder& operator=(const quorvRunFolder&) = delete;

    bool IsOk() const { return !m_path.empty(); }

private:
    static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
    std::string m_path;
};
