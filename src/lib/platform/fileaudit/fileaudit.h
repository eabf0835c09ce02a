// A file audit: while it lives, every file the locator loads or opens is
// listed once, in the order first asked for, with whether every attempt
// found it.
#pragma once

#include "lib/platform/files/fileloc.h"

#include <mutex>
#include <string>
#include <vector>

class CFileAudit : public IFileLocObserver {
public:
    struct Entry {
        std::string path; // as opened; an archive member as "archive|member"
        bool found;
    };
    CFileAudit();           // installs itself
    ~CFileAudit() override; // puts the observer before back
    CFileAudit(const CFileAudit&) = delete;
    CFileAudit& operator=(const CFileAudit&) = delete;

    void Opened(const char* path, bool found) override;
    std::vector<Entry> Entries() const;

private:
    mutable std::mutex m_lock; // loads may run on the loader threads
    std::vector<Entry> m_entries;
    IFileLocObserver* m_previous;
};
