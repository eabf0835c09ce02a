// Two machines of a test share one process and so one login slot: this
// routes the joiner's record and the check of the reply to the joiner's
// description, the check of the login to the host's.
#pragma once

#include "cmn/online/onlinestate.h"

#include <cstring>

struct TwoMachineLogin final : NILGameDescription {
    ZRVGameDescription* host;
    ZRVGameDescription* joiner;
    bool checkedbyhost = false;
    TwoMachineLogin(ZRVGameDescription* h, ZRVGameDescription* j) : host(h), joiner(j) {}
    bool CheckLogin(const void* data, int length, const void** reply, int* replylength) override {
        bool login = !checkedbyhost && length == ZRVLOGIN_SIZE &&
                     std::memcmp(data, joiner->GetRecord(), ZRVLOGIN_SIZE) == 0;
        checkedbyhost = checkedbyhost || login;
        return (login ? host : joiner)->CheckLogin(data, length, reply, replylength);
    }
    const void* GetRecord() const override { return joiner->GetRecord(); }
    int GetRecordSize() const override { return ZRVLOGIN_SIZE; }
    int GetLastResult() const override { return joiner->GetLastResult(); }
};
