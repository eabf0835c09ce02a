/*
 * Owns the list of render actors and keeps their state, including what they hold and wear through
 * the player slots. RENDER_PreInit creates the slots and the list, the list's Setup then numbers
 * the actors and registers the event handlers, and an actor's own Setup fills it from a
 * description. That order matters, because an actor's Setup reads the handle and list pointer that
 * the list's Setup assigns. Bone positions are read from the shared skeleton by the actor's
 * handle.
 */
#include "cmn/render_zqgl/actors/renderactor.h"

#include "cmn/render_zqgl/actors/actorevents.h"
#include "cmn/render_zqgl/actors/playerslots.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/math/vector.h"
#include "lib/platform/threads/msgchannel.h"

#include <new>

namespace {
CRenderActorList* s_list = nullptr;

// Latin-1 accents to their plain letters; the upper-case umlauts and the
// ring stay.
char Fold(char c) {
    // The unsigned value is needed because a plain char may be signed, which would make accented
    // letters negative and let them pass the test below. Lower-case accented letters also fold to
    // capitals, so 0xE9 becomes 'E'.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0xC0)
        return c;
    switch (u) {
    case 0xC0:
    case 0xC1:
    case 0xC2:
    case 0xC3:
    case 0xE0:
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0xE4:
    case 0xE5:
        return 'A';
    case 0xC7:
    case 0xE7:
        return 'C';
    case 0xC8:
    case 0xC9:
    case 0xCA:
    case 0xCB:
    case 0xE8:
    case 0xE9:
    case 0xEA:
    case 0xEB:
        return 'E';
    case 0xCC:
    case 0xCD:
    case 0xCE:
    case 0xCF:
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF:
        return 'I';
    case 0xD0:
    case 0xF0:
        return 'D';
    case 0xD1:
    case 0xF1:
        return 'N';
    case 0xD2:
    case 0xD3:
    case 0xD4:
    case 0xD5:
    case 0xD8:
    case 0xF2:
    case 0xF3:
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF8:
        return 'O';
    case 0xD9:
    case 0xDA:
    case 0xDB:
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
        return 'U';
    case 0xDD:
    case 0xFD:
    case 0xFF:
        return 'Y';
    default:
        return c;
    }
}
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
} // namespace

void RENDER_FoldAccents(char* text) {
    for (; text && *text; ++text)
        *text = Fold(*text);
}

CRenderActor::~CRenderActor() {
    // Sends both lamp flags with value 0 for this handle as the actor goes, so the installed scene
    // must still exist when the list is released.
    RENDER_ActorScene().NotifyLamp(handle, 1, 0);
    RENDER_ActorScene().NotifyLamp(handle, 0, 0);
}

void CRenderActor::SetAttachMode(int mode) {
    // Asking for the current mode returns early, so the head slot is not detached and attached
    // again.
    if (mode < 0 || mode > 3 || mode == attachMode)
        return;
    // The head slots are 18 to 37, chosen by the handle within its group of 20: handle 25 gives 5
    // + 18 = 23.
    const int slot = handle % 20 + 18;
    if (attachMode == 2)
        RENDER_DetachSlot(slot);
    attachMode = static_cast<std::uint8_t>(mode) & 3;
    if (mode == 2)
        RENDER_AttachToActor(slot, handle, "head");
}

void CRenderActor::SetHeldProp(int hand, int slot) {
    if (hand < 0 || hand > 1 || slot < 0 || slot >= RENDER_PLAYER_SLOTS || slot == 2)
        return;
    // The hand's earlier prop is detached first; overwriting held would leave that slot attached
    // with no hand referring to it.
    DropHeldProp(hand);
    // Slot 1 hangs on "stick_rot" whichever hand is asked for; the hand still decides which held
    // entry records it.
    RENDER_AttachToActor(slot, handle, slot == 1 ? "stick_rot" : hand == 0 ? "lHand" : "rHand");
    held[hand] = slot;
}

void CRenderActor::DropHeldProp(int hand) {
    if (hand < 0 || hand > 1 || held[hand] < 0)
        return;
    // The slot number is saved before the entry is cleared, as the detach needs it.
    const int slot = held[hand];
    held[hand] = -1;
    RENDER_DetachSlot(slot);
}

void CRenderActor::Setup(const CRenderActorDesc& d) {
    kindWord = d.kindWord;
    secondWord = d.secondWord;
    descValue = d.descValue;
    for (int i = 0; i < 3; ++i)
        values[i] = d.values[i];
    // Copies 19 characters and leaves the twentieth for the terminator. Accents fold first, then
    // plain letters are raised, since Upper handles a to z alone.
    for (int i = 0; i < 19; ++i)
        name[i] = Upper(Fold(d.name[i]));
    name[19] = 0;
    // The low three bits of values[2] count when values[1] is 2: a values[2] of 10 gives 2.
    // Otherwise the appearance is 0.
    appearance = d.values[1] == 2 ? static_cast<std::uint8_t>(d.values[2] & 7) : 0;
    SetAttachMode(1);
    sizeA = d.sizeA;
    sizeB = list && list->doubleSize ? 2 * d.sizeB : d.sizeB;
    // Bits 4 to 7 of kindWord hold the group, so 0x13 is group 1. Actors below handle 40 in group
    // 0 or 1 take the next number of that group; a repeated Setup takes a new one until the list's
    // Setup resets the counters.
    group = static_cast<std::int32_t>((kindWord >> 4) & 0xF);
    if (handle < 40 && list && (group == 0 || group == 1))
        order = list->groupCounter[group]++;
}

void CRenderActor::SetDrawFlags(int pair, int on) {
    // Pair 0 uses bits 0 and 1, any other value bits 2 and 3. Both bits are cleared and the lower
    // one set when on: pair 1 switched on clears 0xC and sets 4.
    const std::uint32_t shift = pair == 0 ? 0 : 2;
    drawFlags = (drawFlags & ~(3u << shift)) | (on != 0 ? 1u : 0u) << shift;
}

void CRenderActor::SetSizeA(float value) {
    // The animated object takes both sizes when the animation actors exist.
    sizeA = value;
}

CRenderActorList::~CRenderActorList() {
    Release();
}

bool CRenderActorList::Init(int n, int) {
    // The old actors go first, so pointers from Get are invalid after this call, even when it
    // fails.
    Release();
    if (n <= 0)
        return false;
    actors = new (std::nothrow) CRenderActor[std::size_t(n)];
    if (!actors)
        return false;
    count = n;
    return true;
}

void CRenderActorList::Setup(int, std::int32_t prefs1, std::int32_t prefs2, int doublesize) {
    prefs[0] = prefs1;
    prefs[1] = prefs2;
    lodStep = 0.1f;
    doubleSize = doublesize != 0;
    groupCounter[0] = groupCounter[1] = 0;
    EVAddChannelHandler(1, RENDER_ActorEventHandler);
    EVAddHandler(1002, 15, RENDER_LampEventHandler);
    for (int i = 0; i < count; ++i) {
        CRenderActor& a = actors[i];
        a.handle = i;
        a.order = -1;
        a.list = this;
        // Clears bits 0 to 5, which include both draw pairs, and sets bits 6 and 7.
        a.drawFlags = (a.drawFlags & ~0x3Fu) | 0xC0u;
        a.flags &= ~3u;
        // Bit 1 is clear for actor 0 and set for the others.
        a.secondWord = (a.secondWord & ~2u) | (i != 0 ? 2u : 0u);
        a.fade = 1.0f;
    }
}

CRenderActor* CRenderActorList::Get(int handle) {
    return handle >= 0 && handle < count ? &actors[handle] : nullptr;
}

void CRenderActorList::Release() {
    // Runs the actors' destructors, which send their lamp notices. On an empty list this deletes
    // null, which has no effect.
    delete[] actors;
    actors = nullptr;
    count = 0;
}

bool RENDER_PreInit() {
    RENDER_InitPlayerSlots();
    RENDER_SetEffectsEnabled(1);
    if (!s_list)
        s_list = new (std::nothrow) CRenderActorList();
    // A list that already has its full count is kept with its actors. After a failed Init the
    // empty list remains, and the next call tries again.
    return s_list && (s_list->count == RENDER_ACTORS || s_list->Init(RENDER_ACTORS, 0));
}

CRenderActorList* RENDER_GetActorList() {
    return s_list;
}

void RENDER_ReleaseActorList() {
    // The list pointer is null by the time the slots are released, so nothing can look up a
    // deleted actor through it.
    delete s_list;
    s_list = nullptr;
    RENDER_ReleasePlayerSlots();
}

bool CRenderActor::GetBonePosition(CFVector4* out, int bone) const {
    CSkeleton* skeleton = SKELETON_Get();
    if (out == nullptr || skeleton == nullptr || bone < 0 || bone >= skeleton->GetBoneCount())
        return false;
    // Only the bone's chain is built, on the display's pose between ticks.
    const CFMatrix4* m = nullptr;
    // A false result leaves out untouched. On success the position is the translation row of the
    // bone's matrix, with 1 as the fourth component.
    if (!skeleton->GetBonePoses(handle, &bone, 1, &m) || m == nullptr)
        return false;
    *out = {m->m[3][0], m->m[3][1], m->m[3][2], 1.0f};
    return true;
}
