// Names for invented people: rookies drawn by region from the two name files
// of "db/tuning.viv", and the computer general managers from two built-in
// tables. One generator serves one task (a draft class, a franchise
// creation); it never gives a last name twice while it lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int NAMEGEN_REGIONS = 8; // CzechRepublic .. Sweden
constexpr int NAMEGEN_GMFIRSTNAMES = 49;
constexpr int NAMEGEN_GMLASTNAMES = 54;
constexpr int NAMEGEN_NAMELENGTH = 31; // characters kept of a name

class CNameGenerator {
public:
    struct NameNode {
        std::string name;
        std::int32_t value = 0; // a last name's audio id; 0 for first names
        bool used = false;
    };
    // A region's list, front first (new nodes go to the front).
    struct NameList {
        std::vector<NameNode> nodes; // stored back to front: the front is the last element
        int Count() const { return int(nodes.size()); }
        NameNode& FromFront(int k) { return nodes[nodes.size() - 1 - std::size_t(k)]; }
        void PushFront(NameNode node) { nodes.push_back(std::move(node)); }
    };

    CNameGenerator();
    ~CNameGenerator();
    CNameGenerator(const CNameGenerator&) = delete;
    CNameGenerator& operator=(const CNameGenerator&) = delete;

    // Both name files.
    void LoadNames();
    // A rookie's names and the last name's audio id; any output may be null.
    // The outputs hold NAMEGEN_NAMELENGTH + 1 bytes. False (outputs untouched)
    // when no region has both lists or every last name is used.
    bool DrawRookieName(char* first, char* last, std::int32_t* audioId);
    // Copies into out (at least NAMEGEN_NAMELENGTH + 1 bytes); nothing for null.
    void DrawGMFirstName(char* out);
    // With remember, the index drawn is kept and skipped by later draws.
    void DrawGMLastName(char* out, bool remember);

    NameList firstNames[NAMEGEN_REGIONS];
    NameList lastNames[NAMEGEN_REGIONS];

private:
    std::int32_t m_gmFirstUsed[NAMEGEN_GMFIRSTNAMES] = {};
    std::int32_t m_gmLastUsed[NAMEGEN_GMLASTNAMES] = {};
};

// Read one file into the regional lists; a command whose keyword names no
// region adds to region 0.
void NAMEGEN_LoadFirstNames(CNameGenerator* generator); // "DraftPlayersFirstName.txt"
void NAMEGEN_LoadLastNames(CNameGenerator* generator);  // "DraftPlayersLastName.txt"
// Frees every node of a list.
void NAMEGEN_ClearList(CNameGenerator::NameList* list);
// The index of the last general-manager last name remembered; -1 when none.
std::int32_t NAMEGEN_RememberedGMLastName();
