/*
 * Two sets of five callbacks let the engine's reader work on a table image held in memory. Both
 * share the read, write and seek functions and one small record of image, size and position; they
 * differ in where open gets the image and in whether close frees it. Open has to come first, since
 * it fills the record that the later calls move along.
 */
#include "cmn/db_/dbstream.h"

#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/reader.h"

#include <cstring>

namespace {

struct StreamState {
    std::uint8_t* image;
    std::size_t size;
    std::size_t position;
};
// The callbacks lay the record over the state block they are handed, so one that outgrows
// VRDB_STREAMSTATE has to stop the build.
static_assert(sizeof(StreamState) <= VRDB_STREAMSTATE);

StreamState* state(void* s) {
    return static_cast<StreamState*>(s);
}

std::uint32_t DB_streamopenviv(void* s, std::uint32_t, const char* name, std::uint32_t) {
    std::uint32_t size = 0;
    void* image = FILELOC_loadmember(name, "db/db.viv", 0, &size);
    *state(s) = StreamState{static_cast<std::uint8_t*>(image), image ? size : 0, 0};
    return image ? VRDB_OK : VRDB_ESHORTREAD;
}

// Here name is not text but the address of a DB_MemImage, whose image block stays with the caller.
std::uint32_t DB_streamopenmem(void* s, std::uint32_t, const char* name, std::uint32_t) {
    const auto* mem = reinterpret_cast<const DB_MemImage*>(name);
    *state(s) = mem ? StreamState{mem->image, mem->size, 0} : StreamState{nullptr, 0, 0};
    return mem && mem->image ? VRDB_OK : VRDB_ESHORTREAD;
}

std::uint32_t DB_streamclose(void* s) {
    StreamState* st = state(s);
    if (!st->image)
        return VRDB_ESHORTREAD;
    MEM_freebuffer(st->image);
    *st = StreamState{nullptr, 0, 0};
    return VRDB_OK;
}

// Forgets the image without freeing it, and answers VRDB_OK even when nothing was open.
std::uint32_t DB_streamclosemem(void* s) {
    *state(s) = StreamState{nullptr, 0, 0};
    return VRDB_OK;
}

// With size 100 and position 90, a count of 16 gives 10; at the end it gives 0.
std::size_t room(const StreamState* st, std::uint32_t count) {
    const std::size_t left = st->position < st->size ? st->size - st->position : 0;
    return count < left ? count : left;
}

std::uint32_t DB_streamread(void* s, void* destination, std::uint32_t count,
                            std::uint32_t* delivered) {
    StreamState* st = state(s);
    const std::size_t n = st->image ? room(st, count) : 0;
    if (n)
        std::memcpy(destination, st->image + st->position, n);
    st->position += n;
    if (delivered)
        *delivered = std::uint32_t(n);
    return n == count ? VRDB_OK : VRDB_ESHORTREAD;
}

std::uint32_t DB_streamwrite(void* s, const void* source, std::uint32_t count,
                             std::uint32_t* taken) {
    StreamState* st = state(s);
    const std::size_t n = st->image ? room(st, count) : 0;
    if (n)
        std::memcpy(st->image + st->position, source, n);
    st->position += n;
    if (taken)
        *taken = std::uint32_t(n);
    return n == count ? VRDB_OK : VRDB_ESHORTREAD;
}

// The count is unsigned, so a stream moves only forward; going back takes a new open.
std::uint32_t DB_streamseek(void* s, std::uint32_t count) {
    StreamState* st = state(s);
    const std::size_t n = room(st, count);
    st->position += n;
    return n == count ? VRDB_OK : VRDB_ESHORTREAD;
}

const VRDB_StreamFuncs kViv = {DB_streamopenviv, DB_streamclose, DB_streamread, DB_streamwrite,
                               DB_streamseek};
const VRDB_StreamFuncs kMem = {DB_streamopenmem, DB_streamclosemem, DB_streamread, DB_streamwrite,
                               DB_streamseek};

} // namespace

const VRDB_StreamFuncs* DB_vivstream() {
    return &kViv;
}

const VRDB_StreamFuncs* DB_memstream() {
    return &kMem;
}
