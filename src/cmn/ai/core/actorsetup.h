// The actors' set-up at match start beyond their AI objects: the body
// collision templates loaded from the collision archive and the pool of
// skater sets built on them.
#pragma once

namespace GEOMLIB {
class CGeomShape;
}

inline constexpr int kCollisionTemplates = 9;
inline constexpr const char* kCollisionArchive = "geomlib/geomlib.viv";

// Releases an earlier match's templates, loads the archive and builds the
// nine templates and the 22 skater sets. A missing archive or template is
// reported by name and leaves the actors without sets (false); play goes on.
bool Actor_InitCollision();
// Frees every skater's lent set, the pool, the templates and the archive.
void ACTOR_ReleaseCollision();
// Template i in archive order (player body first, net last); null when not
// loaded.
GEOMLIB::CGeomShape* ACTOR_GetCollisionTemplate(int index);

// The big-head option and the head scale in every player's animation request
// (handles 0..39); players without a request are left alone.
void ACTOR_SetBigHead(bool on);
void ACTOR_SetHeadScale(float scale);
// The start-up step: the big-head option from debug flag 2; with debug flag 4
// the sides' appearance codes of the game preferences become 900 and 910 and
// the head scale goes back to 1.
void ACTOR_InitBigHead();
// After a restore: the controllers playing for handles 0..43 go on from
// their frames at the restored clock's time, and the heads start again from
// the animation.
void ACTOR_ReinitAnimControllers();

struct GamePlayerRecord;
// A player's display name from his set-up record: the surname, or the first
// initial, a point and the surname when the duplicate-name flag is set; at
// most 19 characters.
void ACTOR_PlayerName(const GamePlayerRecord& p, char out[20]);
// The start-up step: every render actor gets its description (players from
// their set-up records, the officials, nets, puck and extras), each player's
// animation request his height scale (halved with debug flag 0); the on-ice
// tables are cleared and the set-up's archive closed. The players', nets',
// puck's and crowd actor's figures start hidden, the referee's and coaches'
// playing.
void ACTOR_Initialise();

// A figure's animation-part mode: 0 hidden, 1 seated, 2 playing. A handle
// without a figure is left alone.
void AI_SetAnimMode(int handle, int mode);
