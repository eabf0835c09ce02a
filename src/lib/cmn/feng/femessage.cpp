/*
 * Stores message responses, the command arrays they own and the lists of objects a message is for.
 * Responses come from one shared pool through FENG_NewResponse and return to it through Release,
 * while command arrays and their texts are separate heap blocks that SetCommandCount frees. The
 * array has to be sized before it is filled, since SetText ignores an index past the count.
 */
#include "lib/cmn/feng/femessage.h"

#include <cstring>

namespace {

ObjectPool<FEMessageResponse, 64>& response_pool() {
    static ObjectPool<FEMessageResponse, 64> pool;
    return pool;
}

} // namespace

bool FENG_CommandNamesPackage(std::uint32_t code) {
    return code == FEC_Replace || code == FEC_PushChild || code == FEC_PushPerController ||
           code == FEC_PushNoControllers;
}

FEMessageResponse* FENG_NewResponse() {
    return response_pool().Alloc();
}

std::uint32_t FENG_ResponseChunkCount() {
    return response_pool().ChunkCount();
}

void FEMessageResponse::Release() {
    response_pool().Free(this);
}

void FEMessageResponse::Clear() {
    SetCommandCount(0);
    messageHash = 0;
}

// Kept commands move by plain struct copy, so their texts change arrays without being duplicated;
// the texts of dropped commands are freed. A count of 0 leaves commands null.
void FEMessageResponse::SetCommandCount(std::uint32_t n) {
    if (n == commandCount)
        return;
    FECommand* fresh = nullptr;
    if (n) {
        fresh = static_cast<FECommand*>(FENG_ALLOC(sizeof(FECommand) * std::size_t(n)));
        // New entries need a null text, because SetText and a later shrink free whatever pointer
        // is there.
        std::memset(fresh, 0, sizeof(FECommand) * std::size_t(n));
    }
    for (std::uint32_t i = 0; i < commandCount; ++i) {
        if (i < n)
            fresh[i] = commands[i];
        else
            FENG_Free(commands[i].text);
    }
    FENG_Free(commands);
    commands = fresh;
    commandCount = n;
}

int FEMessageResponse::IndexOfCode(std::uint32_t code) const {
    for (std::uint32_t i = 0; i < commandCount; ++i)
        if (commands[i].code == code)
            return int(i);
    return -1;
}

// Depth starts at 1, inside the block opened at index. For If, If, EndBlock, Else the depth goes
// 2, 1 and the skip from 0 stops at 3. An unclosed block gives the last index, which ends the
// caller's loop.
std::uint32_t FEMessageResponse::SkipBlock(std::uint32_t index) const {
    int depth = 1;
    std::uint32_t i = index + 1;
    for (; i < commandCount; ++i) {
        const std::uint32_t code = commands[i].code;
        if (code == FEC_IfScript || code == FEC_IfNotScript) {
            ++depth;
        } else if (code == FEC_EndBlock) {
            if (--depth == 0)
                return i;
        } else if (code == FEC_Else && depth == 1) {
            return i;
        }
    }
    return commandCount ? commandCount - 1 : 0;
}

void FEMessageResponse::SetText(std::uint32_t index, const char* text) {
    if (index >= commandCount)
        return;
    FENG_Free(commands[index].text);
    commands[index].text = FENG_StrDup(text);
}

void FEMessageResponse::CopyFrom(const FEMessageResponse& other) {
    // Emptying first frees the old texts, which the struct copies below would otherwise overwrite.
    SetCommandCount(0);
    messageHash = other.messageHash;
    SetCommandCount(other.commandCount);
    for (std::uint32_t i = 0; i < commandCount; ++i) {
        commands[i] = other.commands[i];
        // The struct copy borrowed the other response's pointer; each response must own its text.
        commands[i].text = FENG_StrDup(other.commands[i].text);
    }
}

FEMsgTargetList::~FEMsgTargetList() {
    FENG_Free(objects);
}

// Never shrinks. The list owns the pointer array but not the objects in it.
void FEMsgTargetList::Reserve(std::uint32_t n) {
    if (n <= capacity)
        return;
    auto** fresh = static_cast<FEObject**>(FENG_ALLOC(sizeof(FEObject*) * std::size_t(n)));
    if (count)
        std::memcpy(fresh, objects, sizeof(FEObject*) * count);
    FENG_Free(objects);
    objects = fresh;
    capacity = n;
}

void FEMsgTargetList::Push(FEObject* object) {
    if (count == capacity)
        Reserve(capacity + 1);
    objects[count++] = object;
}
