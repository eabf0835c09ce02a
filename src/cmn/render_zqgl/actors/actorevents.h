// Actor render events: gameplay and animation post them on event channel 1
// (and lamp notices on channel 15, key 1002); each one changes a render
// actor, an attachment, or reaches the scene through IRenderActorScene.
#pragma once

#include <cstdint>

// What the actor events ask of the scene above the actors. The default does
// nothing; the scene installs its own at its start-up, in every run.
class IRenderActorScene {
public:
    virtual ~IRenderActorScene() = default;
    // A lamp notice {id, flag, value}; answers the receiver's result.
    virtual int NotifyLamp(int id, int flag, int value) {
        (void)id, (void)flag, (void)value;
        return 0;
    }
    // Opens (1) or closes (0) the door nearest the position the event
    // carries (null when it carries none).
    virtual void SetDoorAt(const void* context, int open, int value) {
        (void)context, (void)open, (void)value;
    }
    virtual void GlassHitNotice(const void* context, float value) { (void)context, (void)value; }
    virtual void SetLensFocusActor(int actor) { (void)actor; }
};

// Installs the scene's receiver; nullptr restores the default.
void RENDER_SetActorScene(IRenderActorScene* scene);
IRenderActorScene& RENDER_ActorScene();

// The effects switch: while it is 0 the lamp notices are not sent.
void RENDER_SetEffectsEnabled(std::uint8_t flag);
std::uint8_t RENDER_GetEffectsEnabled();

// Animation's global-time switch: events 24 and 25 set and clear it.
int RENDER_GetGlobalTimeSwitch();
void RENDER_SetGlobalTimeSwitch(int on);

// Channel 1: (actor, context, type, value). An actor outside the list, a
// type above 26 or a value out of its range changes nothing.
void RENDER_ActorEventHandler(std::int32_t actor, void* context, std::int32_t type,
                              std::int32_t value);
// Channel 15, key 1002: (actor, -, code, time).
void RENDER_LampEventHandler(std::int32_t actor, void* context, std::int32_t code,
                             std::int32_t time);

// The fade factor of event 22's value: 0 -> 1.0 ... 4 -> 0.175, else 0.
float RENDER_FadeForValue(std::int32_t value);
// In place on a NUL-terminated string: Latin-1 accented letters to plain
// ones (upper-case umlauts and the ring stay).
void RENDER_FoldAccents(char* text);
