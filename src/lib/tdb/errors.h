// Status codes of the table database: 0 or a small positive code, never a message.
#pragma once

#include <cstdint>

enum VRDB_Status : std::uint32_t {
    VRDB_OK = 0,
    VRDB_ETOOMANYTABLES = 1, // a query names more than 10 tables
    VRDB_ENOMEM = 2,         // memory, a pool without growth, the scope stack, trigger slots
    VRDB_EARG = 3,           // invalid argument
    VRDB_EDBEXISTS = 4,
    VRDB_ENODB = 5,
    VRDB_ETABLEEXISTS = 6,
    VRDB_ENOTABLE = 7,
    VRDB_ENOFIELD = 9,
    VRDB_EINDEXEXISTS = 12,
    VRDB_ENOINDEX = 13,
    VRDB_ETRIGGEREXISTS = 14,
    VRDB_ETABLEINUSE = 16,
    VRDB_ENOCURSOR = 17,
    VRDB_EDUPLICATE = 18,
    VRDB_EFULL = 19,
    VRDB_EBEFORESTART = 20,
    VRDB_EPASTEND = 21,
    VRDB_EDELETED = 22, // internal: a loaded record was marked deleted
    VRDB_ENOROWS = 23,
    VRDB_ELAYOUT = 24,
    VRDB_EBUSY = 30,
    VRDB_ESHORTREAD = 36,
    VRDB_EVERSION = 37,
    VRDB_ECRC = 43,
    VRDB_ESIGNATURE = 44,
    VRDB_ETOOMANYFIELDS = 47,
    VRDB_EVARBLOCK = 49,
};
