// The member tables of season central's three parts (central and
// simulation, the league's views, trades and free agents): each part finds
// its own names and numbers them from its own first id.
#pragma once

#include "sys/automation.h"

#include <cstdint>

class CLeagueOnlineClientData;
class CLeagueSeason;

constexpr std::int32_t kSchedCentralFirst = 3000;
constexpr std::int32_t kSchedViewsFirst = 3200;
constexpr std::int32_t kSchedTradesFirst = 3400;
constexpr std::int32_t kSchedTradesEnd = 3600;

sys::HRESULT SCHEDVIEWS_Find(const char* name, std::int32_t* id);
sys::HRESULT SCHEDTRADES_Find(const char* name, std::int32_t* id);

// Shared helpers of the parts.
CLeagueSeason* SCHED_Season();
std::int32_t SCHED_LeagueType();
sys::HRESULT SCHED_IntOut(std::int32_t value, sys::Variant* result);
// The (value, text id) items as a list; each item but the last ends in a comma.
struct SchedItem {
    std::int32_t value, text;
};
sys::HRESULT SCHED_ListOut(const SchedItem* items, int count, sys::Variant* result);
sys::IDispatch* SCHED_Object(const sys::Variant* args, int count, int i);
bool SCHED_Arg(const sys::Variant* args, int count, int i, std::int32_t* value);
void SCHED_PutInt(sys::IDispatch* page, const char* name, std::int32_t value);
void SCHED_PutText(sys::IDispatch* page, const char* name, const char* text);
const char* SCHED_Word(int id);
// A joined online league's client data; null in every other league.
CLeagueOnlineClientData* SCHED_JoinedClient(CLeagueSeason* season);
// In a joined league, whether this machine plays the team: it checked the
// team out and has not played its game yet (the client's local-team mask).
bool SCHED_ControlledHere(const CLeagueOnlineClientData& client, std::int32_t team);
