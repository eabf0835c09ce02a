#include "cmn/leaguelogic/leaguetuning.h"

TuneUpgradeEffects TUNE_upgradeEffects = {};
TuneMoraleModel TUNE_moraleModel = {};

void TUNE_ResetTables() {
    TUNE_upgradeEffects = {};
    TUNE_moraleModel = {};
}
