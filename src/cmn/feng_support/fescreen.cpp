#include "cmn/feng_support/fescreen.h"

#include "lib/platform/memory/mem.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr std::uint32_t kCodeFlags = 0x408;

} // namespace

CFEScreen::CFEScreen(const char* text) {
    if (text != nullptr) {
        std::strncpy(name, text, kNameSize - 1);
        name[kNameSize - 1] = '\0';
    }
    CFEScreenManager::Get().AddScreen(this);
}

CFEScreen::~CFEScreen() {
    CFEScreenManager::Get().RemoveScreen(this);
}

CFEScreenManager& CFEScreenManager::Get() {
    static CFEScreenManager manager;
    return manager;
}

void CFEScreenManager::Reset() {
    CFEScreenManager& m = Get();
    while (m.head != nullptr)
        m.RemoveScreen(m.head);
    m.screensAdded = 0;
}

bool CFEScreenManager::Holds(const CFEScreen* screen) const {
    for (const CFEScreen* s = head; s != nullptr; s = s->next)
        if (s == screen)
            return true;
    return false;
}

void CFEScreenManager::AddScreen(CFEScreen* screen) {
    if (screen == nullptr || Holds(screen))
        return;
    screen->prev = tail;
    screen->next = nullptr;
    (tail != nullptr ? tail->next : head) = screen;
    tail = screen;
    ++screenCount;
    ++screensAdded;
}

void CFEScreenManager::RemoveScreen(CFEScreen* screen) {
    if (screen == nullptr || !Holds(screen))
        return;
    (screen->prev != nullptr ? screen->prev->next : head) = screen->next;
    (screen->next != nullptr ? screen->next->prev : tail) = screen->prev;
    screen->next = screen->prev = nullptr;
    --screenCount;
}

CFEScreen* CFEScreenManager::FindScreen(const char* text) const {
    for (CFEScreen* s = head; s != nullptr && text != nullptr; s = s->next)
        if (strcasecmp(s->name, text) == 0)
            return s;
    return nullptr;
}

void* FESCREEN_AllocCode(std::size_t size) {
    return MEM_alloc("FE Package Code", size, kCodeFlags);
}
