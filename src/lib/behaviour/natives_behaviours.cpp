// The behaviour natives: control flow, entities, events, logging and time.
#include "lib/behaviour/entity.h"
#include "lib/behaviour/event.h"
#include "lib/behaviour/host.h"
#include "lib/behaviour/library.h"
#include "lib/behaviour/limits.h"
#include "lib/behaviour/natives.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <new>

namespace natives {

// Runs the natives that react to numbered input events, raise numbered output events and, for
// some, stay active over time. The native objects hold no state of their own: whatever must
// survive between calls lives in the block of the activation that is passed in, so one object can
// serve many activations. Activate reads inputs, sets outputs and signals; Update moves the clock
// natives forward; Release destroys the C++ objects that two natives build inside their block. The
// init routines at the end create one object per item, hand it to its library and send the report
// last, once all items are in.
void InitControlFunctions(BehaviourLibrary* library);
void InitMiscFunctions();

namespace {

class Native : public BehaviourImpl, public MemObject {};

// Views the activation's block as a Block, asking AllocBlock for the size on each call. Callers
// rely on later calls giving the same bytes back, as counters and clocks survive that way. The
// cast runs no constructor, so Block must be plain data.
template <typename Block> Block* BlockOf(BehaviourActivation* a) {
    return static_cast<Block*>(a->AllocBlock(sizeof(Block)));
}

BehaviourContext& Ctx(BehaviourActivation* a) {
    return *a->context;
}

// Writes a 4-byte word to output k. The output's size comes from content and
// may be larger than the word: the copy is read from a zero-padded buffer.
template <typename T> void SetWord(BehaviourActivation* a, std::uint32_t k, T value) {
    // The copy below moves exactly 4 bytes, so a type of another size must fail to compile rather
    // than be cut short or read past its end.
    static_assert(sizeof(T) == 4);
    std::uint8_t padded[kMaxValueSize] = {};
    std::memcpy(padded, &value, 4);
    a->SetOutput(k, padded);
}

// 129: raises every extra output event in order; never stays active.
class FanOut final : public Native {
    void Activate(BehaviourActivation* a, std::uint32_t) override {
        const std::uint32_t n = Ctx(a).ExtraOutputEvents(a);
        for (std::uint32_t k = 0; k < n; ++k)
            a->Signal(k);
    }
};

// 130: one mark per extra input event; output event 0 once all are marked.
class Join final : public Native {
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        const std::uint32_t n = Ctx(a).ExtraInputEvents(a);
        // One byte per extra input event, kept in the block between activations. With n = 3, the
        // events 0, 2, 1 leave the marks 1 0 0, then 1 0 1, then 1 1 1, and the last one raises
        // the output. An event that comes twice just sets its mark again.
        auto* marks = static_cast<std::uint8_t*>(a->AllocBlock(n));
        if (n && !marks)
            return; // no block: end rather than wait without marks
        if (event < n)
            marks[event] = 1;
        // With n = 0 the loop does not run and this stays true, so a join without extra inputs
        // passes the event straight on.
        bool all = true;
        for (std::uint32_t k = 0; k < n && all; ++k)
            all = marks[k] != 0;
        if (all) {
            a->Signal(0);
            // Starts a new round. With the marks left set, the next single event would complete
            // the join by itself.
            if (n)
                std::memset(marks, 0, n);
            a->active = false;
        } else {
            a->active = true;
        }
    }
};

// 131: output event 0 or 1 by input 0, then always 2.
class Branch final : public Native {
    void Activate(BehaviourActivation* a, std::uint32_t) override {
        a->Signal(T(a->GetInput(0)) ? 0 : 1);
        a->Signal(2);
    }
};

// 132: output event k = input 0 when it names an extra output event.
class Switch final : public Native {
    void Activate(BehaviourActivation* a, std::uint32_t) override {
        const std::int32_t k = I(a->GetInput(0));
        // The sign is tested before the cast, as -1 would turn into a huge unsigned number. With 3
        // extra outputs, 2 raises event 2, while 3 and -1 raise nothing.
        if (k >= 0 && std::uint32_t(k) < Ctx(a).ExtraOutputEvents(a))
            a->Signal(std::uint32_t(k));
    }
};

// 133: counts further input events up to the limit of input 0.
class CountedLoop final : public Native {
    struct State {
        std::int32_t counter;
        std::int32_t limit;
    };
    // Event 0 starts the count and already counts as the first pass. With a limit of 3, the start
    // and the next two events raise output 0 with counters 0, 1 and 2; the third further event
    // makes the counter 3, raises output 1 and ends. The limit is read at the start only, so a
    // later change of input 0 has no effect on a running loop.
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        if (event == 0) {
            State* s = BlockOf<State>(a);
            if (!s)
                return;
            *s = State{0, I(a->GetInput(0))};
            a->active = true;
        } else if (a->active) {
            // The block needs no check here: active is set only after event 0 has obtained it.
            ++BlockOf<State>(a)->counter;
        } else {
            return;
        }
        State* s = BlockOf<State>(a);
        // Written before the signal, so that whatever reacts to the event reads the current
        // counter.
        SetWord(a, 0, s->counter);
        // A limit of 0 or less fails this at the start, so output 1 is raised without a single
        // pass.
        if (s->counter < s->limit) {
            a->Signal(0);
        } else {
            a->Signal(1);
            a->active = false;
        }
    }
};

// 134: on every input event, output event 0 while input 0 holds, else 1 and end.
class While final : public Native {
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        if (event == 0)
            a->active = true;
        // The condition is read afresh on each input event, unlike the limit of CountedLoop, which
        // is stored at the start.
        if (T(a->GetInput(0))) {
            a->Signal(0);
        } else {
            a->Signal(1);
            a->active = false;
        }
    }
};

// 192: reads an entity's controller flag and attributes into its outputs.
class ReadEntity final : public Native {
    void Activate(BehaviourActivation* a, std::uint32_t) override {
        CEntityInstance* e = CEntityInstance::FromHandle(W(a->GetInput(0)));
        const std::uint32_t n = Ctx(a).ExtraOutputValues(a);
        // Content may ask for fewer attributes than the entity has, but not for more, as the loop
        // below would index past the last one. On failure no output is written and no event
        // raised.
        if (!e || n > e->AttributeCount())
            return;
        SetWord(a, 0, std::int32_t(e->controllers ? 1 : 0));
        // Output 0 holds the controller flag, so attribute i goes to output i + 1.
        for (std::uint32_t i = 0; i < n; ++i)
            a->SetOutput(1 + i, e->Attribute(i));
        a->Signal(0);
    }
};

// 193: holds a controller that writes inputs 2.. into the entity's attributes.
class EntityControlController final : public EntityController {
public:
    EntityControlController(std::int32_t priority, BehaviourActivation* activation)
        : EntityController(priority), m_activation(activation) {}
    void Apply(float) override {
        // Inputs 0 and 1 are the entity handle and the priority, so attribute i comes from input i
        // + 2. Activate attaches only when the number of extra inputs equals the attribute count,
        // which keeps this loop within the inputs. They are read on each call, so changed inputs
        // reach the entity while the controller is attached.
        for (std::uint32_t i = 0; i < entity->AttributeCount(); ++i)
            std::memcpy(entity->Attribute(i), m_activation->GetInput(i + 2),
                        entity->AttributeSize(i));
    }

private:
    BehaviourActivation* m_activation;
};

class ControlEntity final : public Native {
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        // Any event but 0 ends the control and is echoed as the output event of the same number.
        // The controller object stays in the block for a later start.
        if (event != 0) {
            if (auto* c = Controller(a))
                c->Detach();
            a->active = false;
            a->Signal(event);
            return;
        }
        if (!a->block) {
            void* block = a->AllocBlock(sizeof(EntityControlController));
            if (!block)
                return;
            // Built in place once per block. A later start finds the block and reuses the
            // controller, so the priority from input 1 is the one read at the first start.
            new (block) EntityControlController(I(a->GetInput(1)), a);
        }
        EntityControlController* c = Controller(a);
        CEntityInstance* e = CEntityInstance::FromHandle(W(a->GetInput(0)));
        // The entity must exist, take exactly as many attributes as there are extra inputs, and
        // the controller must not be attached already. Otherwise nothing changes and no event is
        // raised.
        if (!e || Ctx(a).ExtraInputValues(a) != e->AttributeCount() || c->entity)
            return;
        c->Attach(e);
        a->active = true;
        a->Signal(0);
    }
    void Release(BehaviourActivation* a) override {
        // The controller was made by placement new, so its destructor has to be called by hand;
        // the block's memory itself is not freed here.
        if (auto* c = Controller(a))
            c->~EntityControlController();
        a->active = false;
    }
    // Null until the block has been allocated, which lets Release and the end events run on an
    // activation that never started.
    static EntityControlController* Controller(BehaviourActivation* a) {
        return a->blockSize ? static_cast<EntityControlController*>(a->block) : nullptr;
    }
};

// 256: builds the event record and dispatches it on the channel.
class SendEvent final : public Native {
    void Activate(BehaviourActivation* a, std::uint32_t) override {
        // The one shared piece of state: the record.
        alignas(8) static std::uint8_t record[4 + 255 * kMaxValueSize];
        EventChannel* channel = EventChannel::FromHandle(W(a->GetInput(0)));
        const std::uint32_t typeId = W(a->GetInput(1));
        const EventTypeDecl* type = BehaviourRegistry::Get().FindEventType(typeId);
        // The number of extra inputs must match the declared fields, as the loop below reads one
        // input per field.
        if (!channel || !type || Ctx(a).ExtraInputValues(a) != type->fieldSizes.size())
            return;
        // The record is the type word followed by the fields without padding. Field sizes 4 and 12
        // put the fields at offsets 4 and 8 and end the record at 20. Receiver::Deliver walks the
        // same layout, so the two must change together.
        PutW(record, typeId);
        std::uint32_t at = 4;
        for (std::uint32_t i = 0; i < type->fieldSizes.size(); ++i) {
            std::memcpy(record + at, a->GetInput(2 + i), type->fieldSizes[i]);
            at += type->fieldSizes[i];
        }
        channel->Dispatch(record);
        a->Signal(0);
    }
};

// 257: listens on a channel and passes matching records to its outputs.
class ReceiveEvent final : public Native {
    class Receiver final : public EventReceiver {
    public:
        explicit Receiver(BehaviourActivation* a) : activation(a) {}
        void Deliver(const std::uint8_t* record) override {
            // A channel can carry several event types; records of another type are passed over
            // without touching the outputs.
            if (W(record) != typeId)
                return;
            const EventTypeDecl* type = BehaviourRegistry::Get().FindEventType(typeId);
            BehaviourActivation* a = activation;
            if (!type || a->context->ExtraOutputValues(a) != type->fieldSizes.size())
                return;
            std::uint32_t at = 4;
            for (std::uint32_t i = 0; i < type->fieldSizes.size(); ++i) {
                a->SetOutput(i, record + at);
                at += type->fieldSizes[i];
            }
            // Raised after all outputs are set, so the reaction sees the whole record. Events 0
            // and 1 are left for start and stop.
            a->Signal(2);
        }
        std::uint32_t typeId = 0;
        BehaviourActivation* activation;
    };
    // The receiver pointer refers to storage in this same struct, and the channel is given that
    // pointer as its listener, so a State must not be copied or moved.
    struct State {
        Receiver* receiver;
        std::uint32_t channel; // handle; 0 while not listening
        Receiver storage;
    };

    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        if (event == 0) {
            State* s = Start(a);
            if (!s)
                return;
            s->receiver->typeId = W(a->GetInput(1));
            const std::uint32_t handle = W(a->GetInput(0));
            EventChannel* channel = EventChannel::FromHandle(handle);
            // A start while already listening ends up here: the old channel stays, the activation
            // remains active and no event is raised, though the type id has already been replaced.
            // A first start that fails leaves the activation inactive.
            if (!channel || s->channel || !channel->AddListener(s->receiver)) {
                a->active = s->channel != 0;
                return;
            }
            s->channel = handle;
            a->active = true;
            a->Signal(0);
        } else if (a->active && a->blockSize) {
            Stop(static_cast<State*>(a->block));
            a->active = false;
            a->Signal(event);
        }
    }
    void Release(BehaviourActivation* a) override {
        if (a->blockSize) {
            auto* s = static_cast<State*>(a->block);
            // Must come before the destructor, or the channel would keep a pointer to a destroyed
            // receiver.
            Stop(s);
            s->~State();
        }
        a->active = false;
    }
    static State* Start(BehaviourActivation* a) {
        if (a->blockSize)
            return static_cast<State*>(a->block);
        void* block = a->AllocBlock(sizeof(State));
        if (!block)
            return nullptr;
        auto* s = new (block) State{nullptr, 0, Receiver(a)};
        s->receiver = &s->storage;
        return s;
    }
    static void Stop(State* s) {
        // The channel is looked up again by its handle instead of through a kept pointer. When the
        // lookup gives null there is nothing to remove and just the handle is cleared.
        if (EventChannel* channel = EventChannel::FromHandle(s->channel))
            channel->RemoveListener(s->receiver);
        s->channel = 0;
    }
};

// 512: passes its text to the host's log.
class Log final : public Native {
    void Activate(BehaviourActivation* a, std::uint32_t) override {
        const char* text = static_cast<const char*>(a->GetInput(0));
        char line[kMaxTextRead + 1];
        // The text may have no terminator within the bound, so at most kMaxTextRead bytes are
        // copied and the terminator is added in the extra byte of the buffer.
        const std::size_t n = strnlen(text, kMaxTextRead);
        std::memcpy(line, text, n);
        line[n] = 0;
        OXAENGINE_Host().Log(line);
        a->Signal(0);
    }
};

// The clock part of the stopwatch and the metronome.
struct ClockState {
    float elapsed;
    std::uint32_t paused;
};

// Input events 1 pause, 2 resume and 3 end; every input event k raises
// output event k.
void ClockEvent(BehaviourActivation* a, ClockState* s, std::uint32_t event) {
    if (event == 1)
        s->paused = 1;
    else if (event == 2)
        s->paused = 0;
    else if (event == 3)
        a->active = false;
    a->Signal(event);
}

// Unless paused: elapsed += seconds, written to output 0; false when paused.
bool ClockAdvance(BehaviourActivation* a, ClockState* s, float seconds) {
    if (s->paused)
        return false;
    s->elapsed += seconds;
    SetWord(a, 0, s->elapsed);
    return true;
}

// 768: elapsed time, pausable.
class Stopwatch final : public Native {
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        ClockState* s = BlockOf<ClockState>(a);
        if (!s)
            return;
        if (event == 0) {
            *s = ClockState{0, 0};
            a->active = true;
        }
        ClockEvent(a, s, event);
    }
    // While paused nothing is added, so elapsed goes on from the same value after a resume; output
    // 0 is written here and not at the start.
    void Update(BehaviourActivation* a, float seconds) override {
        ClockAdvance(a, BlockOf<ClockState>(a), seconds);
    }
};

// 769: ticks output event 4 at the frequency of input 0.
class Metronome final : public Native {
    // Ticks raised by one update at most: a tiny period would otherwise loop
    // for as long as its float division allows.
    static constexpr int kMaxTicksPerUpdate = 64;
    struct State {
        ClockState clock;
        float accumulated;
        float period;
    };
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        State* s = BlockOf<State>(a);
        if (!s)
            return;
        if (event == 0) {
            s->clock.elapsed = s->accumulated = 0;
            const float frequency = F(a->GetInput(0));
            // A negative or NaN frequency fails this test: the period, the pause flag and the
            // active flag keep their values, though both times are already zeroed and event 0 is
            // still raised.
            if (frequency >= 0) {
                // A frequency of 4 gives a period of 0.25 seconds. Zero gives an infinite period,
                // which no accumulated time reaches, so the clock runs without ticks.
                s->period = frequency == 0 ? std::numeric_limits<float>::infinity() : 1 / frequency;
                s->clock.paused = 0;
                a->active = true;
            }
        }
        ClockEvent(a, &s->clock, event);
    }
    void Update(BehaviourActivation* a, float seconds) override {
        State* s = BlockOf<State>(a);
        if (!ClockAdvance(a, &s->clock, seconds))
            return;
        s->accumulated += seconds;
        int ticks = 0;
        // Raises one tick per full period and keeps the rest. With a period of 0.25, an update of
        // 0.6 seconds ticks twice and carries about 0.1 over, so the rate does not drift with the
        // update length.
        while (s->period <= s->accumulated) {
            if (++ticks > kMaxTicksPerUpdate) {
                // Past the limit the remaining whole periods are dropped but the part of a period
                // is kept. With a period of 0.001, an update of 0.1 raises 64 ticks, not 100.
                s->accumulated = std::fmod(s->accumulated, s->period);
                break;
            }
            s->accumulated -= s->period;
            a->Signal(4);
        }
    }
};

// 770: output event 0 once the duration of input 0 has passed.
class Delay final : public Native {
    struct State {
        float elapsed;
        float duration;
    };
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        State* s = BlockOf<State>(a);
        if (!s)
            return;
        if (event == 0) {
            s->elapsed = 0;
            const float d = F(a->GetInput(0));
            // A negative duration counts as 0. Even then the end comes with the next Update and
            // not within this call.
            s->duration = d < 0 ? 0 : d;
            // Output 0 is 1 while the delay runs and goes back to 0 when it ends or event 1
            // cancels it.
            SetWord(a, 0, std::int32_t(1));
            a->active = true;
        } else if (event == 1) {
            a->Signal(1);
            SetWord(a, 0, std::int32_t(0));
            a->active = false;
        }
    }
    void Update(BehaviourActivation* a, float seconds) override {
        State* s = BlockOf<State>(a);
        s->elapsed += seconds;
        if (s->elapsed >= s->duration) {
            // The event goes out before the output is cleared, so a reaction to it still reads 1
            // in output 0.
            a->Signal(0);
            SetWord(a, 0, std::int32_t(0));
            a->active = false;
        }
    }
};

} // namespace

namespace {

// Gives each class a plain function of one type, so that the entries can be a simple list of item
// and maker. The new object goes to RegisterBehaviour, which takes ownership.
template <typename T> BehaviourImpl* Make() {
    return new T;
}
struct BehaviourEntry {
    std::uint16_t item;
    BehaviourImpl* (*make)();
};

// Creates and registers the behaviour natives of library `number`; the
// library, or null when it is not registered.
BehaviourLibrary* RegisterBehaviours(std::uint32_t number,
                                     std::initializer_list<BehaviourEntry> entries) {
    BehaviourLibrary* library = FindNativeLibrary(number);
    // The objects are made inside this branch, so without a library nothing is allocated that no
    // one would own.
    if (library)
        for (const BehaviourEntry& e : entries)
            RegisterBehaviour(library, e.item, e.make());
    return library;
}

} // namespace

void InitControl() {
    BehaviourLibrary* library = RegisterBehaviours(128, {{129, Make<FanOut>},
                                                         {130, Make<Join>},
                                                         {131, Make<Branch>},
                                                         {132, Make<Switch>},
                                                         {133, Make<CountedLoop>},
                                                         {134, Make<While>}});
    // Adds the function natives of the same library. It has to run before the report, or their
    // items would still count as unregistered. It accepts a null library.
    InitControlFunctions(library);
    Report(library);
}

void InitEntity() {
    Report(RegisterBehaviours(192, {{192, Make<ReadEntity>}, {193, Make<ControlEntity>}}));
}

void InitEvent() {
    Report(RegisterBehaviours(256, {{256, Make<SendEvent>}, {257, Make<ReceiveEvent>}}));
}

void InitMisc() {
    BehaviourLibrary* library = RegisterBehaviours(512, {{512, Make<Log>}});
    // InitMiscFunctions takes no library and makes no check of its own, so the test is made here.
    if (library)
        InitMiscFunctions();
    Report(library);
}

void InitTime() {
    Report(RegisterBehaviours(
        768, {{768, Make<Stopwatch>}, {769, Make<Metronome>}, {770, Make<Delay>}}));
}

} // namespace natives
