/*
 * Merges repeated reports of one path into a single entry, under a lock shared with readers, who
 * get a copy of the list.
 */
#include "lib/platform/fileaudit/fileaudit.h"

CFileAudit::CFileAudit() : m_previous(FILELOC_setobserver(this)) {}

CFileAudit::~CFileAudit() {
    FILELOC_setobserver(m_previous);
}

void CFileAudit::Opened(const char* path, bool found) {
    const std::string name = path ? path : "";
    std::lock_guard<std::mutex> hold(m_lock);
    for (Entry& e : m_entries)
        if (e.path == name) {
            // One miss is final: found, missed, found again still gives false.
            e.found = e.found && found;
            return;
        }
    m_entries.push_back({name, found});
}

std::vector<CFileAudit::Entry> CFileAudit::Entries() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_entries;
}
