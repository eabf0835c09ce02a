/*
 * Turns raw button and pointer samples into queued front-end messages and focus changes.
 * FEngine::UpdateInput samples the devices once, then lets each package that is not dormant
 * examine the same state through HandleControllers, HandleDirections and HandlePointer. A message
 * goes to the focused object if it has a response for it, otherwise to the package, with a copy to
 * the screens. Held times drive the auto-repeat of directions and are reduced only after the
 * packages have run. pressedOn remembers which object had the focus when a button went down, so
 * that its release can be matched.
 */
#include "lib/cmn/feng/feinput.h"

#include "lib/cmn/feng/fengine.h"

#include <cmath>
#include <cstring>

namespace {

// Indexed by button. The first five entries are 0 because directions use kDirection and accept
// sends FEM_AcceptOnObject or FEM_AcceptOnPackage instead.
const std::uint32_t kPressed[FEB_Count] = {
    0,          0,          0,          0,          0,          0x911AB364, 0xB5AF2461,
    0x5073EF13, 0xD9FEEC59, 0xC519BFBF, 0xC519BFC0, 0xC519BFC1, 0xC519BFC2, 0xC519BFC3,
    0xC519BFC4, 0xC519BFC5, 0xC519BFC6, 0xC519BFC7, 0xC519BFC8};
// Indexed by button. Letting go of a direction button sends nothing, hence the four zeros.
const std::uint32_t kReleased[FEB_Count] = {
    0,          0,          0,          0,          0xC12E9E27, 0xC2F8FCC8, 0xEBFCDA65,
    0x091DCD57, 0x7A39195D, 0xD4671F83, 0xD871B0A4, 0xDC7C41C5, 0xE086D2E6, 0xE4916407,
    0xE89BF528, 0xECA68649, 0xF0B1176A, 0xF4BBA88B, 0xF8C639AC};
// Indexed clockwise from up: 0 is up, 2 right, 4 down, 6 left, and the odd numbers are the
// diagonals. kVector must keep the same order.
const std::uint32_t kDirection[8] = {0x72619778, 0x6FD81B16, 0xB5971BF1, 0xAB1A49C9,
                                     0x911C0A4B, 0x79891376, 0x9120409E, 0x6FFB6F23};
// About the square root of one half, which gives the diagonal vectors length 1 like the straight
// ones, so FindNearest can use them for cosines. Y grows downwards, so up is -1.
constexpr float kDiag = 0.70711f;
const float kVector[8][2] = {{0, -1}, {kDiag, -kDiag}, {1, 0},  {kDiag, kDiag},
                             {0, 1},  {-kDiag, kDiag}, {-1, 0}, {-kDiag, -kDiag}};

// b must be below 32, as a larger shift is undefined.
constexpr std::uint32_t bit(std::uint32_t b) {
    return 1u << b;
}

// Direction entries in the order they are examined.
struct Entry {
    std::uint32_t direction;
    std::uint32_t buttons;
};
// Pairs stand before single buttons because HandleDirections stops at the first entry that fires;
// otherwise up with left would count as plain up. The position in this table, not the direction
// number, is the bit used in repeatPrevious and repeatCurrent.
const Entry kEntries[8] = {
    {7, bit(FEB_Up) | bit(FEB_Left)},
    {1, bit(FEB_Up) | bit(FEB_Right)},
    {5, bit(FEB_Down) | bit(FEB_Left)},
    {3, bit(FEB_Down) | bit(FEB_Right)},
    {0, bit(FEB_Up)},
    {6, bit(FEB_Left)},
    {4, bit(FEB_Down)},
    {2, bit(FEB_Right)},
};

// Objects with this flag are skipped by FindNearest as well as by the pointer, so neither way of
// moving can give them the focus.
constexpr std::uint32_t kNoPointerFocus = 0x4000000;

} // namespace

// A button out of range gives 0, the same answer as for a button without a message.
std::uint32_t FEPressedMessage(std::uint32_t button) {
    return button < FEB_Count ? kPressed[button] : 0;
}

std::uint32_t FEReleasedMessage(std::uint32_t button) {
    return button < FEB_Count ? kReleased[button] : 0;
}

std::uint32_t FEDirectionMessage(std::uint32_t direction) {
    return direction < 8 ? kDirection[direction] : 0;
}

// Presses and releases are found by comparing two successive samples, so this must run once per
// input update; a second call would erase the edge.
void FEController::Update(std::uint32_t now, std::int32_t ticks) {
    previousButtons = buttons;
    buttons = now;
    // Negative ticks count as 0, since converted to unsigned they would become a huge time.
    const std::uint32_t add = ticks > 0 ? std::uint32_t(ticks) : 0;
    // A button that has just gone down starts at 0. With 16 ticks per update it then reads 16, 32
    // and so on. A button that is up keeps its last time until the next press.
    for (std::uint32_t b = 0; b < 32; ++b)
        if (now & bit(b))
            heldTime[b] = (previousButtons & bit(b)) ? heldTime[b] + add : 0;
}

// For several buttons the press happens when the last one joins: up held before and left added now
// makes the pair pressed.
bool FEController::Pressed(std::uint32_t mask) const {
    return (buttons & mask) == mask && (previousButtons & mask) != mask;
}

// Letting go of one button of the mask is enough to release the whole combination.
bool FEController::Released(std::uint32_t mask) const {
    return (buttons & mask) != mask && (previousButtons & mask) == mask;
}

bool FEController::Held(std::uint32_t mask) const {
    return (buttons & mask) == mask && (previousButtons & mask) == mask;
}

// A combination has been held only as long as its most recent button, hence the minimum.
std::uint32_t FEController::MinHeldTime(std::uint32_t mask) const {
    std::uint32_t t = 0xFFFFFFFF;
    for (std::uint32_t b = 0; b < 32; ++b)
        if ((mask & bit(b)) && heldTime[b] < t)
            t = heldTime[b];
    return t;
}

void FEController::Subtract(std::uint32_t mask, std::uint32_t amount) {
    for (std::uint32_t b = 0; b < 32; ++b)
        if (mask & bit(b))
            heldTime[b] = heldTime[b] > amount ? heldTime[b] - amount : 0;
}

void FEController::Clear() {
    *this = FEController{};
}

void FEPointerState::Update(const FEPointerSample& sample, std::int32_t ticks) {
    // Must be compared before the new position is stored. A change of z alone does not count as
    // movement.
    moved = sample.x != x || sample.y != y;
    x = sample.x;
    y = sample.y;
    z = sample.z;
    previousButtons = buttons;
    buttons = sample.buttons;
    const std::uint32_t add = ticks > 0 ? std::uint32_t(ticks) : 0;
    // Only the lowest three buttons are timed, matching the size of heldTime.
    for (std::uint32_t b = 0; b < 3; ++b)
        if (buttons & bit(b))
            heldTime[b] = (previousButtons & bit(b)) ? heldTime[b] + add : 0;
}

bool FEPointerState::Pressed(std::uint16_t mask) const {
    return (buttons & mask) == mask && (previousButtons & mask) != mask;
}

bool FEPointerState::Released(std::uint16_t mask) const {
    return (buttons & mask) != mask && (previousButtons & mask) == mask;
}

bool FEPointerState::Held(std::uint16_t mask) const {
    return (buttons & mask) == mask && (previousButtons & mask) == mask;
}

void FEPointerState::Clear() {
    *this = FEPointerState{};
}

// Gives the object's position after its group's transform, so that objects of different groups can
// be compared. An object without a position property counts as lying at the origin.
FEButtonMap::Point FEButtonMap::ObjectPosition(const FEObject* object, FEGameInterface& game) {
    float v[3] = {0, 0, 0};
    if (const void* p = object->Property(FEP_Position, 12))
        std::memcpy(v, p, 12);
    // Filled only when GetGroupMatrix returns true, so it must not be read otherwise. The position
    // is multiplied as a row vector, with the translation in elements 12 and 13; z contributes to
    // x and y but its own result is not needed.
    float m[16];
    if (object->groupIndex != 0 && game.GetGroupMatrix(object->groupIndex, m))
        return {v[0] * m[0] + v[1] * m[4] + v[2] * m[8] + m[12],
                v[0] * m[1] + v[1] * m[5] + v[2] * m[9] + m[13]};
    return {v[0], v[1]};
}

// Scores each candidate by distance plus a penalty for lying off the wanted direction and returns
// the lowest, or null if none qualifies. Bit 0 of wrap allows leaving by the left or right edge,
// bit 1 by the top or bottom.
FEObject* FEButtonMap::FindNearest(const FEObject* from, std::uint32_t direction,
                                   FEGameInterface& game, std::uint32_t wrap) const {
    if (!from || direction >= 8)
        return nullptr;
    const Point start = ObjectPosition(from, game);
    // Wrapping is done by searching again from shifted copies of the start. Going right from x 600
    // to an object at x 20, the copy at 600 - 640 = -40 sees it 60 to the right, while the real
    // start sees it behind.
    Point origins[5] = {start};
    std::uint32_t n = 1;
    if (wrap & 1) {
        origins[n++] = {start.x + 640, start.y};
        origins[n++] = {start.x - 640, start.y};
    }
    if (wrap & 2) {
        origins[n++] = {start.x, start.y + 480};
        origins[n++] = {start.x, start.y - 480};
    }
    FEObject* best = nullptr;
    // Serves as the limit and as the score of rejected candidates. The comparison is strict, so
    // those never win, and on a tie the earlier candidate stays.
    float bestScore = 1500;
    for (std::uint32_t o = 0; o < n; ++o) {
        for (std::uint32_t i = 0; i < count; ++i) {
            FEObject* c = objects[i];
            if (!c || c == from || (c->flags & kNoPointerFocus))
                continue;
            const Point p = ObjectPosition(c, game);
            const float dx = p.x - origins[o].x, dy = p.y - origins[o].y;
            const float r = std::sqrt(dx * dx + dy * dy);
            // Keeps the division below away from zero. Written as a negation, the test also skips
            // a distance that is not a number.
            if (!(r >= 0.0001f))
                continue;
            // The cosine of the angle between the wanted direction and the candidate. It is
            // squared only when not negative, since squaring would make an object behind look as
            // if it lay ahead.
            float k = (dx / r) * kVector[direction][0] + (dy / r) * kVector[direction][1];
            if (k >= 0)
                k *= k;
            // A squared cosine of 0.25 means 60 degrees, the widest angle accepted to either side.
            // An object 100 away at 45 degrees scores 100 + 0.5 * 200 = 200 and loses to one 150
            // away straight ahead.
            const float score = k >= 0.25f ? r + (1 - k) * 200 : 1500;
            if (score < bestScore) {
                bestScore = score;
                best = c;
            }
        }
    }
    return best;
}

// False means that nothing was queued, because the object is null or has no response; callers then
// try SendToPackage.
bool FEngine::SendToObject(std::uint32_t message, FEObject* object, FEPackage* package,
                           std::uint32_t mask) {
    if (!object || !object->FindResponse(message))
        return false;
    QueueMessageTo(message, object, package, object, mask);
    QueueMessage(message, object, package, FET_Screens, mask);
    return true;
}

// The package must not be null. As with objects, a package without a response queues nothing, not
// even the copy for the screens.
bool FEngine::SendToPackage(std::uint32_t message, FEPackage* package, std::uint32_t mask) {
    if (!package->FindResponse(message))
        return false;
    QueueMessage(message, nullptr, package, FET_OwnPackageResponse, mask);
    QueueMessage(message, nullptr, package, FET_Screens, mask);
    return true;
}

// Ends presses still open before the focus moves. The release goes to the package's current
// object, so this must run before SetCurrentObject.
void FEngine::ForgetPressed(FEPackage* package, std::uint32_t mask) {
    for (std::uint32_t b = FEB_Accept; b < FEB_Count; ++b) {
        if (!pressedOn[b])
            continue;
        pressedOn[b] = nullptr;
        SendToObject(b == FEB_Accept ? FEM_AcceptReleased : kReleased[b], package->currentObject,
                     package, mask);
    }
}

// Since the previous samples are cleared too, a button still down at the next update counts as
// newly pressed.
void FEngine::ClearInput() {
    for (FEController& c : controllers)
        c.Clear();
    pointer.Clear();
    repeatPrevious = repeatCurrent = subtractMask = 0;
    std::memset(subtractAmount, 0, sizeof subtractAmount);
    std::memset(pressedOn, 0, sizeof pressedOn);
}

void FEngine::UpdateInput(std::int32_t ticks) {
    subtractMask = 0;
    if (pointerOn) {
        FEPointerSample sample{};
        game_->GetPointerState(&sample);
        pointer.Update(sample, ticks);
    }
    // Limits the count to the size of the controllers array.
    const std::uint32_t n = controllerCount < kMaxControllers ? controllerCount : kMaxControllers;
    for (std::uint32_t i = 0; i < n; ++i)
        controllers[i].Update(game_->GetControllerButtons(i, ticks), ticks);
    for (FENode* node = loaded.head; node;) {
        // Read before the handlers run, because they deliver messages and the walk must not depend
        // on this node's links afterwards.
        FENode* next = node->next;
        auto* p = static_cast<FEPackage*>(node);
        if (!(p->flags & FEPK_Dormant)) {
            HandleControllers(p);
            if (pointerOn)
                HandlePointer(p);
        }
        node = next;
    }
    // Done after the loop so that every package sees the same held times. Subtracting the
    // threshold instead of resetting to 0 carries the excess over and keeps the repeat rate even.
    for (std::uint32_t b = 0; b < FEB_Count; ++b) {
        if (subtractMask & bit(b))
            for (std::uint32_t i = 0; i < n; ++i)
                controllers[i].Subtract(bit(b), subtractAmount[b]);
        subtractAmount[b] = 0;
    }
    // Updated last, so that one package's repeat does not shorten the delay for the next package
    // within the same update.
    repeatPrevious = repeatCurrent;
}

void FEngine::HandleControllers(FEPackage* p) {
    const std::uint32_t n = controllerCount < kMaxControllers ? controllerCount : kMaxControllers;
    if (!p->controllerMask || n == 0)
        return;
    bool active = false;
    // The previous buttons count too; otherwise the update in which the last button is let go
    // would be skipped and its release lost.
    for (std::uint32_t i = 0; i < n; ++i)
        if ((p->controllerMask & bit(i)) &&
            (controllers[i].buttons | controllers[i].previousButtons))
            active = true;
    if (!active)
        return;
    for (std::uint32_t b = FEB_Accept; b < FEB_Count; ++b) {
        // With this flag button 6 also acts as accept. It still sends its own messages when the
        // loop reaches 6.
        const bool alias = b == FEB_Accept && (p->flags & FEPK_Button6As4);
        // One bit per controller, passed on as the message mask to tell who acted.
        std::uint32_t pressed = 0, released = 0, held = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (!(p->controllerMask & bit(i)))
                continue;
            const FEController& c = controllers[i];
            if (c.Pressed(bit(b)) || (alias && c.Pressed(bit(6))))
                pressed |= bit(i);
            if (c.Released(bit(b)) || (alias && c.Released(bit(6))))
                released |= bit(i);
            if (c.Held(bit(b)) || (alias && c.Held(bit(6))))
                held |= bit(i);
        }
        if (!(pressed | released | held))
            continue;
        // Read again for each button, since messages delivered for the previous button come before
        // this point.
        FEObject* focus = p->currentObject;
        if (b == FEB_Accept && pressed) {
            pressedOn[b] = focus;
            if (!SendToObject(FEM_AcceptOnObject, focus, p, pressed))
                SendToPackage(FEM_AcceptOnPackage, p, pressed);
        }
        // Buttons 7 and 8 repeat a message on each update while held. The update of the press
        // itself is not included, because Held needs the button down in both samples.
        if ((b == 7 || b == 8) && held) {
            const std::uint32_t m = b == 7 ? FEM_Held7 : FEM_Held8;
            if (!SendToObject(m, focus, p, held))
                SendToPackage(m, p, held);
        }
        if (b != FEB_Accept && pressed) {
            pressedOn[b] = focus;
            if (!SendToObject(kPressed[b], focus, p, pressed))
                SendToPackage(kPressed[b], p, pressed);
        }
        if (released) {
            // The object hears of the release only if it had the focus at the press and still has
            // it. The package is tried in either case.
            bool objectBranch = false;
            if (focus && focus == pressedOn[b]) {
                pressedOn[b] = nullptr;
                objectBranch = true;
                SendToObject(b == FEB_Accept ? FEM_AcceptReleased : kReleased[b], focus, p,
                             released);
            }
            // An accept begun and ended on the same object reaches the package as
            // FEM_AcceptReleased; if the focus changed in between, the package gets the plain
            // release message of button 4.
            SendToPackage(b == FEB_Accept && objectBranch ? FEM_AcceptReleased : kReleased[b], p,
                          released);
        }
        DeliverMessage();
    }
    HandleDirections(p);
}

// Picks at most one direction per update for the package. It fires on the press, again after 320
// ticks, and then about every 120 while held.
void FEngine::HandleDirections(FEPackage* p) {
    const std::uint32_t n = controllerCount < kMaxControllers ? controllerCount : kMaxControllers;
    for (std::uint32_t e = 0; e < 8; ++e) {
        const Entry& entry = kEntries[e];
        bool down = false, pressed = false;
        std::uint32_t t = 0, mask = 0;
        // Controllers are merged: mask collects those holding the combination, and t is the
        // longest time among them.
        for (std::uint32_t i = 0; i < n; ++i) {
            if (!(p->controllerMask & bit(i)) || !controllers[i].Down(entry.buttons))
                continue;
            down = true;
            mask |= bit(i);
            pressed = pressed || controllers[i].Pressed(entry.buttons);
            const std::uint32_t held = controllers[i].MinHeldTime(entry.buttons);
            if (held > t)
                t = held;
        }
        // With 16 ticks per update the first repeat comes at 320. The time drops to 0, and the
        // next repeat comes at 128, leaving 8.
        const std::uint32_t threshold = (repeatPrevious & bit(e)) ? 120 : 320;
        bool fires = false;
        if (down && t >= threshold) {
            fires = true;
            if (t > 0)
                repeatCurrent |= bit(e);
        } else if (pressed && t == 0) {
            fires = true;
        } else if (t == 0) {
            repeatCurrent &= ~bit(e);
        }
        if (!fires)
            continue;
        // Only noted here; UpdateInput lowers the times once all packages have looked.
        for (std::uint32_t b = 0; b < 4; ++b)
            if (entry.buttons & bit(b)) {
                subtractMask |= bit(b);
                subtractAmount[b] = threshold;
            }
        const std::uint32_t message = kDirection[entry.direction];
        FEObject* focus = p->currentObject;
        if (!focus) {
            SendToPackage(message, p, mask);
        } else {
            // A focused object with a response gets the message itself; without one the package's
            // response is addressed. The screens are told in both cases.
            const FEMessageResponse* r = focus->FindResponse(message);
            FEObject* next = nullptr;
            if (r)
                QueueMessageTo(message, focus, p, focus, mask);
            // The focus stays put if the object is flagged to keep it or if its response contains
            // a code that handles the move itself.
            if (!(focus->flags & FEO_KeepFocus) && !(r && r->IndexOfCode(FEC_HandlesMove) >= 0))
                next = p->buttonMap.FindNearest(focus, entry.direction, *game_, navigationWrap);
            if (!r)
                QueueMessage(message, focus, p, FET_OwnPackageResponse, mask);
            QueueMessage(message, focus, p, FET_Screens, mask);
            // The direction message is already queued for the old focus, then open presses are
            // closed on it, and only then does the focus move.
            if (next) {
                ForgetPressed(p, mask);
                p->SetCurrentObject(this, next, true);
            }
        }
        DeliverMessage();
        return; // only the first entry that fires counts
    }
}

// The pointer acts as controller 0: packages that do not listen to that controller ignore it, and
// its messages carry mask 1.
void FEngine::HandlePointer(FEPackage* p) {
    if (!(p->controllerMask & 1))
        return;
    const std::uint32_t mask = 1;
    const float x = float(pointer.x), y = float(pointer.y);
    FEObject* focus = p->currentObject;
    auto inside = [&](FEObject* o) { return o && game_->IsPointInObject(x, y, o) == 1; };
    // The focused object gets the click only if it responds and the pointer is on it; otherwise
    // the package does. The focus is remembered either way for the release.
    if (pointer.Pressed(1)) {
        pressedOn[FEB_Accept] = focus;
        if (!(focus && focus->FindResponse(FEM_AcceptOnObject) && inside(focus) &&
              SendToObject(FEM_AcceptOnObject, focus, p, mask)))
            SendToPackage(FEM_AcceptOnPackage, p, mask);
    }
    if (pointer.Pressed(2)) {
        if (!(focus && focus->FindResponse(FEM_RightClick) && inside(focus) &&
              SendToObject(FEM_RightClick, focus, p, mask)))
            SendToPackage(FEM_RightClick, p, mask);
    }
    // The pointer's position is not tested here, so a release outside the object still ends the
    // press that began with it focused.
    if (pointer.Released(1)) {
        if (focus && focus == pressedOn[FEB_Accept]) {
            pressedOn[FEB_Accept] = nullptr;
            SendToObject(FEM_AcceptReleased, focus, p, mask);
        }
        SendToPackage(FEM_AcceptReleased, p, mask);
    }
    // Hovering moves the focus only when there already is one and the pointer has left it. The
    // first match in button map order wins. Clicks were handled above, so a click in the same
    // update still goes to the old focus.
    if (pointer.moved && focus && !inside(focus)) {
        for (std::uint32_t i = 0; i < p->buttonMap.count; ++i) {
            FEObject* o = p->buttonMap.objects[i];
            if (!o || (o->flags & kNoPointerFocus) || !inside(o))
                continue;
            ForgetPressed(p, mask);
            p->SetCurrentObject(this, o, true);
            break;
        }
    }
    DeliverMessage();
}
