// The franchise's tuning texts of "db/tuning.viv": trading, contract logic,
// accomplishments, day effects, upgrade effects, the morale model,
// attendance, the TV contract, the rookie types and the rookies' name lists.
// The values are our own, chosen for a playable league.
#pragma once

#include <map>
#include <string>

namespace gamedbwrite {

void FranchiseTuning(std::map<std::string, std::string>* tuning);

} // namespace gamedbwrite
