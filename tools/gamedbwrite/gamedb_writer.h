// Builds a small game install in a folder: "db/db.viv" holding the master
// database "ZRV2004PC.tdb" and the auxiliary table files, and "db/tuning.viv"
// holding the tuning texts. Callers change the tables or texts before write().
#pragma once

#include "tdbwrite/tdbwrite.h"

#include <cstdint>
#include <map>
#include <string>

namespace gamedbwrite {

struct GameDbWriter {
    GameDbWriter();

    tdbw::File master;                         // "ZRV2004PC.tdb"
    std::map<std::string, tdbw::File> aux;     // other members of "db/db.viv"
    std::map<std::string, std::string> tuning; // members of "db/tuning.viv"

    tdbw::Table& table(std::uint32_t name); // a master table (throws when absent)
    // Writes db/db.viv and db/tuning.viv under root; false when it cannot.
    bool write(const std::string& root) const;

    // Stock sizes of the built master database.
    static constexpr int kStockPlayers = 6; // 'TBPS' indexes 10..15
    static constexpr int kDefaultPlayers =
        2; // 'TBPD' indexes 100, 12 (the second shadows a stock one)
    static constexpr int kArenas = 3;
    static constexpr int kStockClubs = 4;
};

// An empty table of the given name with the fields the league tables carry
// in this fixture ('XDNI', 'RAEY' and 'EULA').
tdbw::Table gamedb_leaguetable(std::uint32_t name, std::uint16_t capacity);

} // namespace gamedbwrite
