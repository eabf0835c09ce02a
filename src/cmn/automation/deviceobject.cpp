/*
 * Lets the pages list the input devices, show and change their key and button bindings, and poll
 * them for direction input. Device 0 is the keyboard and device d above it is pad d - 1. One
 * profile at a time is held in memory: showing a device or starting a capture loads it, captures
 * and defaults change it there, and only the save call writes it back. Capture and polling run as
 * timed tasks that reach their object through gCapture and gPoll, and they tell the page of
 * results by firing events, after which the page asks for the values.
 */
#include "cmn/automation/deviceobject.h"

#include "cmn/automation/comutil.h"
#include "cmn/ingame_ui/controllers.h"
#include "cmn/ingame_ui/inputdevices.h"
#include "cmn/shell/fehost.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/timer.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The values are the dispatch ids that GetIDsOfNames hands out and Invoke switches on.
enum Member {
    kGetInputDevices,
    kGetInputDeviceConfig,
    kDefaultInputDeviceConfig,
    kSaveInputDeviceConfig,
    kConfigureInputDeviceItem,
    kCancelConfigureInputDevice,
    kStartDevicePoll,
    kGetDevicePoll,
    kStopDevicePoll,
    kMemberCount
};

constexpr sys::DispatchMember kMembers[] = {
    {"GetInputDevices", kGetInputDevices},
    {"GetInputDeviceConfig", kGetInputDeviceConfig},
    {"DefaultInputDeviceConfig", kDefaultInputDeviceConfig},
    {"SaveInputDeviceConfig", kSaveInputDeviceConfig},
    {"ConfigureInputDeviceItem", kConfigureInputDeviceItem},
    {"CancelConfigureInputDevice", kCancelConfigureInputDevice},
    {"StartDevicePoll", kStartDevicePoll},
    {"GetDevicePoll", kGetDevicePoll},
    {"StopDevicePoll", kStopDevicePoll},
};
// GetIDsOfNames passes kMemberCount as the table's length, so an enum entry without a row would
// send the search past the end.
static_assert(sizeof kMembers / sizeof kMembers[0] == kMemberCount);

// Maps the page's event number to its place in a profile's action arrays: event 0 is action 4 and
// event 10 is action 9. Actions 0-3, 11, 12 and 17 are not listed, so the page can neither show
// nor rebind them.
constexpr int kSlots[DEVICEOBJ_EVENTS] = {4, 5, 6, 7, 8, 10, 13, 14, 15, 16, 9};

// Key codes by action; -1 leaves the action unbound.
constexpr std::int16_t kKeyboardDefaults[USERLOG_ACTIONS] = {
    200, 208, 203, 205, 46, 45, 57, 44, 1, 33, 30, -1, -1, 29, 210, 2, 31, -1};
// Button masks rather than button numbers, one row per pad kind: 512 is bit 9, so button 10. Both
// 0 and -1 show as no button.
constexpr std::int16_t kPadDefaults[3][USERLOG_ACTIONS] = {
    {0, 0, 0, 0, 2, 1, 4, 8, 512, 256, 64, -1, -1, 32, 16, 128, 2048, -1}, // kind 1
    {0, 0, 0, 0, 1, 8, 2, 16, 512, -1, 4, -1, -1, 128, 64, 32, -1, -1},    // kind 2
    {0, 0, 0, 0, 1, 8, 2, 16, 256, -1, 4, -1, -1, 128, 64, 32, 2048, -1},  // others
};

// Extended keys named by their keypad or left-hand twin.
constexpr std::int16_t kExtended[][2] = {
    {157, 227}, {181, 251}, {184, 254}, {199, 269}, {200, 270}, {201, 271}, {203, 273},
    {205, 275}, {207, 277}, {208, 278}, {209, 279}, {210, 280}, {211, 281},
};

// How far an axis must be from the pad's centre to count as a direction; exactly this distance
// does not count.
constexpr std::int32_t kAxisPush = 24576;

// The one object whose capture or poll task runs.
CZRVDeviceObject* gCapture = nullptr;
CZRVDeviceObject* gPoll = nullptr;

std::int32_t keyboardCaptureTask(std::int32_t, std::int32_t);
std::int32_t padCaptureTask(std::int32_t, std::int32_t);

// A true result from the step means the capture has ended, so the task takes itself off the list;
// false keeps it waiting for input.
std::int32_t keyboardCaptureTask(std::int32_t, std::int32_t) {
    if (gCapture == nullptr || gCapture->CaptureKeyboardStep())
        SYNCTASK_remove(keyboardCaptureTask);
    return 0;
}

std::int32_t padCaptureTask(std::int32_t, std::int32_t) {
    if (gCapture == nullptr || gCapture->CapturePadStep())
        SYNCTASK_remove(padCaptureTask);
    return 0;
}

std::int32_t devicePollTask(std::int32_t, std::int32_t) {
    if (gPoll)
        gPoll->PollStep();
    return 0;
}

bool intArg(const sys::Variant* args, int count, int i, std::int32_t* value) {
    return args != nullptr && i < count && COMVARIANT_ToInt(args[i], value);
}

// The pointer is borrowed from the argument with no reference added, so it must not be kept after
// the call.
bool objectArg(const sys::Variant* args, int count, int i, sys::IDispatch** object) {
    if (args == nullptr || i >= count || args[i].type != sys::Variant::Dispatch ||
        args[i].object == nullptr)
        return false;
    *object = args[i].object;
    return true;
}

void putInt(sys::IDispatch* page, const char* name, std::int32_t value) {
    COMDISP_PutPropertyByName(page, name, sys::Variant::Int(value));
}

// The variant holds the text only for the put and is cleared here afterwards.
void putText(sys::IDispatch* page, const char* name, const char* text) {
    sys::Variant v;
    COMVARIANT_SetText(&v, text);
    COMDISP_PutPropertyByName(page, name, v);
    sys::variant_clear(&v);
}

const std::int16_t* padDefaults(std::uint32_t kind) {
    return kind == 1 ? kPadDefaults[0] : kind == 2 ? kPadDefaults[1] : kPadDefaults[2];
}

} // namespace

// Null when the allocation fails.
CZRVDeviceObject* CZRVDeviceObject::Create() {
    return new (std::nothrow) CZRVDeviceObject;
}

// A negative pad marks an entry with no device, which getInputDevices skips.
CZRVDeviceObject::CZRVDeviceObject() {
    for (InputDeviceEntry& d : devices_)
        d.pad = -1;
}

// The tasks reach the object through raw pointers, so they must be gone before it is. Either kind
// of capture task may be running, hence both are removed.
CZRVDeviceObject::~CZRVDeviceObject() {
    if (gCapture == this) {
        SYNCTASK_remove(keyboardCaptureTask);
        SYNCTASK_remove(padCaptureTask);
        gCapture = nullptr;
    }
    if (gPoll == this) {
        SYNCTASK_remove(devicePollTask);
        gPoll = nullptr;
    }
}

std::uint32_t CZRVDeviceObject::AddRef() {
    return std::uint32_t(++refs_);
}

// The count is copied first because refs_ no longer exists once the object is deleted.
std::uint32_t CZRVDeviceObject::Release() {
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

// An empty name means the key cannot be bound, since CaptureKeyboardStep ignores such keys. Digits
// are worked out from the code: 2 gives "1" and 11 gives "0". Other codes up to 83 take word 198 +
// code, so 30 reads word 228, apart from the few excluded here; kExtended supplies the words for
// higher codes.
std::string CZRVDeviceObject::KeyName(std::int32_t code) {
    if (code == 1)
        return "ESC";
    if (code >= 2 && code <= 11)
        return std::to_string((code - 1) % 10);
    std::int32_t text = -1;
    if (code >= 1 && code <= 83 && !(code >= 12 && code <= 15) && code != 28 && code != 55 &&
        code != 69 && code != 70)
        text = 198 + code;
    for (const auto& e : kExtended) {
        if (e[0] == code)
            text = e[1];
    }
    if (text < 0)
        return {};
    const char* name = WORDAPI_getstring(0, text);
    return name ? name : "";
}

int CZRVDeviceObject::EventSlot(int event) {
    return event >= 0 && event < DEVICEOBJ_EVENTS ? kSlots[event] : -1;
}

// loaded_ holds the device number plus one. Asking for the loaded device again keeps its unsaved
// changes, while loading another replaces them.
bool CZRVDeviceObject::loadProfile(int device) {
    if (loaded_ == device + 1)
        return true;
    // Reading into a local leaves the current profile and loaded_ untouched when the read fails.
    UserRecord record;
    if (USERLOG_ReadRecord(device + 1, &record) == nullptr)
        return false;
    profile_ = record;
    loaded_ = device + 1;
    return true;
}

sys::HRESULT CZRVDeviceObject::getInputDevices(sys::IDispatch* page) {
    SHELL_BuildInputDeviceList(devices_);
    putInt(page, "keyboard", 1);
    for (int n = 0; n < DEVICEOBJ_DEVICES; ++n) {
        if (devices_[n].pad < 0)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "joystick%d", n + 1);
        putInt(page, name, 1);
        std::snprintf(name, sizeof name, "joystick%dName", n + 1);
        putText(page, name, devices_[n].name);
    }
    return sys::S_OK;
}

// Sets Action1 onwards on the page, one per event, from the profile in memory, so unsaved captures
// show too. An unbound action is put as empty text.
sys::HRESULT CZRVDeviceObject::showConfig(int device, sys::IDispatch* page) {
    if (!loadProfile(device))
        return sys::S_FALSE;
    const std::int32_t buttons = device == 0 ? 0 : GMENU_GetPadButtonCount(device - 1);
    for (int e = 0; e < DEVICEOBJ_EVENTS; ++e) {
        char name[16];
        std::snprintf(name, sizeof name, "Action%d", e + 1);
        const int s = kSlots[e];
        if (device == 0) {
            const std::int16_t code = profile_.keys[s];
            // The temporary string from KeyName lives until the whole statement ends, so its
            // pointer is good throughout putText.
            putText(page, name, code == 0 || code == -1 ? "" : KeyName(code).c_str());
            continue;
        }
        const std::int16_t mask = profile_.buttons[s];
        std::int32_t button = 0;
        // Turns the mask into a button number counted from 1 by finding its lowest set bit: 512
        // gives 10, and 6 gives 2. Testing for at least 1 first keeps the loop from running on a
        // mask with no bits.
        if (mask >= 1) {
            button = 1;
            while (((mask >> (button - 1)) & 1) == 0)
                ++button;
        }
        // A button the pad does not have is left blank, such as button 10 on a pad with eight.
        if (button == 0 || button > buttons)
            putText(page, name, "");
        else
            putInt(page, name, button);
    }
    return sys::S_OK;
}

// Sets the event and device to one past their ranges, so capturing_ must be checked before
// captureEvent_ is used as an index. The event goes out last, when the state is already reset.
void CZRVDeviceObject::finishCapture() {
    capturing_ = false;
    captureEvent_ = DEVICEOBJ_EVENTS;
    captureDevice_ = DEVICEOBJ_DEVICES;
    if (gCapture == this)
        gCapture = nullptr;
    FEHOST_FireEvent("ControlConfigChanged");
}

bool CZRVDeviceObject::CaptureKeyboardStep() {
    // A cancel only clears capturing_; the next step lands here, finishes the capture and tells
    // the page.
    if (!capturing_) {
        finishCapture();
        return true;
    }
    const std::uint8_t* keys = GMENU_Devices().KeyState();
    if (keys == nullptr)
        return false;
    // The highest held code wins, as later keys overwrite mark: 30 with 200 gives 200. A held key
    // from 59 to 87 wipes out lower ones, so 30 with 60 gives nothing and the capture goes on
    // waiting.
    std::int32_t mark = 0;
    for (int code = 1; code < 256; ++code) {
        if (keys[code] == 0)
            continue;
        // Function keys, the lock keys and the keypad belong to the program.
        mark = code >= 59 && code <= 87 ? 0 : code;
    }
    if (mark == 0 || KeyName(mark).empty())
        return false;
    const int slot = kSlots[captureEvent_];
    // A key serves one action, so it is taken from whichever had it, even one the page does not
    // show. This must come before the store, or the new binding would be wiped as well.
    for (std::int16_t& k : profile_.keys) {
        if (k == mark)
            k = -1;
    }
    profile_.keys[slot] = std::int16_t(mark);
    finishCapture();
    return true;
}

bool CZRVDeviceObject::CapturePadStep() {
    if (!capturing_) {
        finishCapture();
        return true;
    }
    GMENU_PollPads();
    const GmenuPad* pad = GMENU_GetPad(captureDevice_ - 1);
    if (pad == nullptr || (pad->held & 0xFFFF) == 0)
        return false;
    // The whole mask of held buttons is stored, so buttons 2 and 3 together give 6. Only an action
    // with exactly the same mask loses its binding.
    const std::int16_t value = std::int16_t(pad->held & 0xFFFF);
    for (std::int16_t& b : profile_.buttons) {
        if (b == value)
            b = -1;
    }
    profile_.buttons[kSlots[captureEvent_]] = value;
    finishCapture();
    return true;
}

// Results are 0 to 3 for a direction and 4 for none. Each device keeps its latest result until
// GetDevicePoll takes it, and a newer one replaces it.
void CZRVDeviceObject::PollStep() {
    if (!GMENU_Devices().WindowExists())
        return;
    const std::int32_t now = TIMER_getcount();
    bool detected = false;
    if (now >= pollNext_[0]) {
        const std::uint8_t* keys = GMENU_Devices().KeyState();
        std::int32_t found = 4;
        if (keys) {
            // The codes give the same numbers as the pad axes below; with several keys held, 205
            // wins, then 203, 208 and 200.
            found = keys[205] ? 3 : keys[203] ? 2 : keys[208] ? 1 : keys[200] ? 0 : 4;
        }
        if (found != 4) {
            pollResult_[0] = found;
            // A device that gave a direction is not read again for 10 counts, so one held from
            // count 100 repeats at 110 at the earliest.
            pollNext_[0] = now + 10;
            detected = true;
        }
    }
    GMENU_PollPads();
    for (int d = 1; d < DEVICEOBJ_DEVICES; ++d) {
        if (!GMENU_IsPadConnected(d - 1) || now < pollNext_[d])
            continue;
        const GmenuPad* pad = GMENU_GetPad(d - 1);
        // Measured from the pad's own centre. The x axis is tested first, so a diagonal push
        // counts as 2 or 3.
        const std::int32_t dx = pad->x - pad->cx, dy = pad->y - pad->cy;
        const std::int32_t found = dx > kAxisPush    ? 3
                                   : dx < -kAxisPush ? 2
                                   : dy > kAxisPush  ? 1
                                   : dy < -kAxisPush ? 0
                                                     : 4;
        if (found != 4) {
            pollResult_[d] = found;
            pollNext_[d] = now + 10;
            detected = true;
        } else if (detected) {
            // Once a device has given input in this step, idle pads after it wait 10 counts too;
            // pads already passed are not held back.
            pollNext_[d] = now + 10;
        }
    }
    if (detected)
        FEHOST_FireEvent("DeviceInputDetected");
}

sys::HRESULT CZRVDeviceObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_find(kMembers, kMemberCount, name, id);
}

sys::HRESULT CZRVDeviceObject::Invoke(std::int32_t id, sys::InvokeKind kind,
                                      const sys::Variant* args, int count, sys::Variant* result) {
    (void)kind;
    sys::IDispatch* page = nullptr;
    std::int32_t device = 0, event = 0;
    switch (id) {
    case kGetInputDevices:
        if (!objectArg(args, count, 0, &page))
            return sys::DISP_E_TYPEMISMATCH;
        return getInputDevices(page);
    case kGetInputDeviceConfig:
        if (!intArg(args, count, 0, &device) || !objectArg(args, count, 1, &page))
            return sys::DISP_E_TYPEMISMATCH;
        if (device < 0 || device >= DEVICEOBJ_DEVICES)
            return sys::S_FALSE;
        return showConfig(device, page);
    case kDefaultInputDeviceConfig:
        if (!intArg(args, count, 0, &device))
            return sys::DISP_E_TYPEMISMATCH;
        if (device < 0 || device >= DEVICEOBJ_DEVICES)
            return sys::S_FALSE;
        // Only the loaded profile is reset, in memory; saving is a separate call. Both tables are
        // copied whatever the device, and the keyboard's kind 0 picks the last pad row.
        if (loaded_ == device + 1) {
            const std::uint32_t kind = device == 0 ? 0 : devices_[device - 1].padKind;
            std::memcpy(profile_.keys, kKeyboardDefaults, sizeof profile_.keys);
            std::memcpy(profile_.buttons, padDefaults(kind), sizeof profile_.buttons);
            FEHOST_FireEvent("ControlConfigChanged");
        }
        return sys::S_OK;
    case kSaveInputDeviceConfig:
        if (!intArg(args, count, 0, &device))
            return sys::DISP_E_TYPEMISMATCH;
        if (device < 0 || device >= DEVICEOBJ_DEVICES)
            return sys::S_FALSE;
        // With another device's profile loaded nothing is written, and the call still succeeds.
        if (loaded_ == device + 1) {
            UserRecord copy = profile_; // the write scrambles what it is given
            if (USERLOG_WriteRecord(&copy) != 0)
                return sys::S_FALSE;
        }
        return sys::S_OK;
    case kConfigureInputDeviceItem:
        if (!intArg(args, count, 0, &device) || !intArg(args, count, 1, &event))
            return sys::DISP_E_TYPEMISMATCH;
        if (device < 0 || device >= DEVICEOBJ_DEVICES || event < 0 || event >= DEVICEOBJ_EVENTS) {
            // The page gets its event even when nothing can be captured.
            FEHOST_FireEvent("ControlConfigChanged");
            return sys::S_OK;
        }
        // Another object's capture, or a device whose profile is not shown,
        // has nowhere to store the key.
        if (capturing_ || (gCapture && gCapture != this) || !loadProfile(device))
            return sys::S_OK;
        capturing_ = true;
        captureEvent_ = event;
        captureDevice_ = device;
        gCapture = this;
        GMENU_Devices().FlushKeys();
        // A cancelled capture's task of the other kind must not take this one.
        SYNCTASK_remove(device == 0 ? padCaptureTask : keyboardCaptureTask);
        SYNCTASK_add(device == 0 ? keyboardCaptureTask : padCaptureTask, 10, 10);
        return sys::S_OK;
    case kCancelConfigureInputDevice:
        // The task and gCapture stay as they are; the task's next step does the clearing up and
        // fires the event.
        if (capturing_) {
            capturing_ = false;
            captureEvent_ = DEVICEOBJ_EVENTS;
            captureDevice_ = DEVICEOBJ_DEVICES;
        }
        return sys::S_OK;
    case kStartDevicePoll:
        // Drops results left from an earlier poll and lets every device be read at once.
        for (int d = 0; d < DEVICEOBJ_DEVICES; ++d) {
            pollResult_[d] = 4;
            pollNext_[d] = 0;
        }
        gPoll = this;
        SYNCTASK_add(devicePollTask, 10, 10);
        return sys::S_OK;
    case kGetDevicePoll: {
        if (!objectArg(args, count, 0, &page))
            return sys::DISP_E_TYPEMISMATCH;
        std::int32_t success = 0;
        // Hands over one device per call, lowest number first, and clears its result. With input
        // on devices 0 and 2, the first call gives 0, the second 2, and the third returns 0 for
        // nothing left.
        for (int d = 0; d < DEVICEOBJ_DEVICES; ++d) {
            if (pollResult_[d] == 4)
                continue;
            putInt(page, "deviceID", d);
            putInt(page, "Cevent", pollResult_[d]);
            pollResult_[d] = 4;
            success = 1;
            break;
        }
        if (result)
            *result = sys::Variant::Int(success);
        return sys::S_OK;
    }
    case kStopDevicePoll:
        SYNCTASK_remove(devicePollTask);
        if (gPoll == this)
            gPoll = nullptr;
        return sys::S_OK;
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}
