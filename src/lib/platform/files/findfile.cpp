/*
 * Turns the entries of a directory search into FILE_FINDDATA records. The record itself holds the
 * search id, so a caller passes the same record to the first call, the following ones and the
 * close.
 */
#include "lib/platform/files/findfile.h"

#include "sys/dirsearch.h"

#include <cstdio>

namespace {

void fill(FILE_FINDDATA* record, const sys::DirEntry& e) {
    std::uint32_t attributes = 0;
    if (e.directory)
        attributes |= FILEATTR_DIRECTORY;
    if (e.readonly)
        attributes |= FILEATTR_READONLY;
    // A writable plain file has no bits set and reports FILEATTR_NORMAL, which is therefore not
    // combined with the others.
    record->attributes = attributes ? attributes : FILEATTR_NORMAL;
    record->size = static_cast<std::uint32_t>(e.size);
    std::snprintf(record->name, sizeof record->name, "%s", e.name.c_str());
}

} // namespace

bool FILE_findfirst(const char* pattern, FILE_FINDDATA* record) {
    sys::DirEntry e;
    record->search = sys::dirsearch_first(pattern, e);
    if (record->search < 0) {
        record->search = -1;
        return false;
    }
    fill(record, e);
    return true;
}

bool FILE_findnext(FILE_FINDDATA* record) {
    sys::DirEntry e;
    if (record->search < 0 || !sys::dirsearch_next(record->search, e))
        return false;
    fill(record, e);
    return true;
}

void FILE_findclose(FILE_FINDDATA* record) {
    if (record->search >= 0)
        sys::dirsearch_close(record->search);
    // With -1 stored, a second close or a further find-next does nothing.
    record->search = -1;
}
