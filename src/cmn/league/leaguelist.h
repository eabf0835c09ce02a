// Helpers shared by the league's readers and writers: the owned result list
// of a reader and the test of a statement that found its row.
#pragma once

#include "lib/platform/memory/mem.h"
#include "lib/tdb/query_language.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// True when the statement ran and matched (or changed) at least one row.
inline bool LEAGUE_Found(const VRDB_QueryResult& r) {
    return r.status == 0 && r.rows > 0;
}

// Copies at most n characters of a fixed, possibly unterminated field and
// terminates the copy within room.
inline void LEAGUE_CopyField(char* dst, std::size_t room, const std::uint8_t* src, std::size_t n) {
    if (room == 0)
        return;
    std::size_t i = 0;
    for (; i < n && i + 1 < room && src[i]; ++i)
        dst[i] = char(src[i]);
    dst[i] = 0;
}

// A statement text made from another at compile time by replacing every
// occurrence of a part with one of the same length (a table's league copy,
// a comparison), so that related statements are written once.
template <std::size_t N> struct CLeagueText { char text[N]; };
template <std::size_t N, std::size_t M>
constexpr CLeagueText<N> LEAGUE_Retag(const char (&source)[N], const char (&from)[M],
                                      const char (&to)[M]) {
    CLeagueText<N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out.text[i] = source[i];
    for (std::size_t i = 0; i + M - 1 <= N; ++i) {
        bool match = true;
        for (std::size_t k = 0; k + 1 < M && match; ++k)
            match = source[i + k] == from[k];
        if (match)
            for (std::size_t k = 0; k + 1 < M; ++k)
                out.text[i + k] = to[k];
    }
    return out;
}

// A reader's list of plain records: replaced by each listing, freed with the
// reader. Entries past the count are never served.
template <class T> class CLeagueList {
public:
    CLeagueList() = default;
    ~CLeagueList() { Free(); }
    CLeagueList(const CLeagueList&) = delete;
    CLeagueList& operator=(const CLeagueList&) = delete;

    // Frees the old list and makes room for n zeroed entries; false (list
    // empty) when memory runs out.
    bool Reset(std::int32_t n, const char* tag) {
        Free();
        if (n <= 0)
            return true;
        m_items = static_cast<T*>(MEM_alloc(tag, sizeof(T) * std::size_t(n), 0));
        if (!m_items)
            return false;
        for (std::int32_t i = 0; i < n; ++i)
            new (&m_items[i]) T{};
        m_room = n;
        return true;
    }
    void Free() {
        if (m_items)
            MEM_freebuffer(m_items);
        m_items = nullptr;
        m_room = 0;
        m_count = 0;
    }
    // The entries kept: at most the room of the last Reset.
    void SetCount(std::int32_t n) { m_count = n < 0 ? 0 : (n > m_room ? m_room : n); }
    std::int32_t Count() const { return m_count; }
    std::int32_t Room() const { return m_room; }
    T* Slot(std::int32_t i) { return i >= 0 && i < m_room ? &m_items[i] : nullptr; }
    const T* At(std::int32_t i) const { return i >= 0 && i < m_count ? &m_items[i] : nullptr; }

private:
    T* m_items = nullptr;
    std::int32_t m_room = 0;
    std::int32_t m_count = 0;
};
