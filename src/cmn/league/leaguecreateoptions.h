// The user names and passwords per team that the league-creation pages fill
// and the season types read when they create a league with user teams.
#pragma once

#include <cstdint>

class CLeagueCreateOptions {
public:
    static constexpr int kEntries = 32;
    static constexpr int kNameLength = 21;    // characters kept of a user name
    static constexpr int kPasswordLength = 7; // characters kept of a password

    CLeagueCreateOptions() { Clear(); }

    void Clear();
    // The entry of the team is overwritten, else the first free entry takes
    // it. False (nothing changed) for a team key of -1 or when all 32 entries
    // hold other teams.
    bool SetByKey(std::int32_t team, const char* name);
    bool SetValueByKey(std::int32_t team, const char* password);
    // The team's user name or password; null when the team has none.
    const char* FindByKey(std::int32_t team) const;
    const char* FindValueByKey(std::int32_t team) const;

private:
    struct Name {
        std::int32_t team; // -1 when free
        char text[kNameLength + 1];
    };
    struct Password {
        std::int32_t team; // -1 when free
        char text[kPasswordLength + 1];
    };
    template <class E> static bool set(E (&list)[kEntries], std::int32_t team, const char* text);
    template <class E> static const char* find(const E (&list)[kEntries], std::int32_t team);

    Name m_names[kEntries];
    Password m_passwords[kEntries];
};
