// Database jobs are application messages: the payload holds the 32-bit id,
// then the job's argument bytes. Arguments that are addresses travel as full
// pointers (job 9), never cut to 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

enum DbJob : std::uint32_t {
    DBJOB_LOADMASTER = 4,
    DBJOB_RELEASEMASTER = 5,
    DBJOB_SAVEROSTERS = 6,
    DBJOB_RESTOREROSTERS = 7,
    DBJOB_STOCKROSTERS = 8,
    DBJOB_ROSTERSET = 9,
    DBJOB_ADDSTATS = 10,
    DBJOB_REMOVESTATS = 11,
    DBJOB_ADDAWARDS = 12,
    DBJOB_REMOVEAWARDS = 13,
    DBJOB_NEWSCHEDULE = 16,
    DBJOB_PRACTICE = 17,
    DBMSG_KIND0SAVED = 18, // answers of the saved-set code: kind 0, then other kinds
    DBMSG_KIND0LOADED = 19,
    DBMSG_SETSAVED = 20,
    DBMSG_SETLOADED = 21,
    DBJOB_GMDEFAULTS = 22,
    DBJOB_MARKCHANGED = 23,
    DBJOB_MARKSTPO = 24,
    DBJOB_MARKTPOL = 25,
    DBJOB_ADDSTATINDEXES = 109,
    DBJOB_REMOVESTATINDEXES = 110,
};

// Argument of job 9: a table-database image in memory (not copied; it must
// live until the job has run).
struct DbRosterSetArg {
    const std::uint8_t* image;
    std::size_t size;
};

// Posts a job with its argument bytes (at most 56) to the application message
// queue; false when there is no queue or its pool is exhausted.
bool DB_postjob(std::uint32_t id, const void* args, std::size_t length, bool immediate);
