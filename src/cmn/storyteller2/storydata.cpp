/*
 * Reads a whole stories file image into flat vectors of stories, states and triggers that refer to
 * each other by position. A small cursor class does the reading, and every block is checked for
 * size before its fields are read. The parse goes into a local StoryData that reaches the caller
 * only after the last check, so a refused file leaves the output empty.
 */
#include "cmn/storyteller2/storydata.h"

namespace {

// A cursor over the image. Word and Short check nothing, so a Has covering the same bytes must
// come first.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Compares with the bytes remaining rather than adding to at_, which could wrap. The
    // subtraction holds because each Skip follows a Has of the same size, so at_ never passes
    // size_. Null data always fails.
    bool Has(std::size_t n) const { return data_ && n <= size_ - at_; }
    std::int32_t Word(std::size_t offset) const {
        const std::uint8_t* p = data_ + at_ + offset;
        return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                         std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
    }
    // Fields after a trigger's event are kept as 16-bit values.
    std::int16_t Short(std::size_t offset) const {
        // Keeps the low 16 bits: a word of all ones becomes -1, and 65537 becomes 1.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(Word(offset) & 0xFFFF));
    }
    void Skip(std::size_t n) { at_ += n; }
    bool AtEnd() const { return at_ == size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

StoryCueParams CueAt(const Reader& r, std::size_t offset) {
    return StoryCueParams{r.Short(offset), r.Short(offset + 4), r.Short(offset + 8),
                          r.Short(offset + 12)};
}

} // namespace

void StoryData::Clear() {
    stories.clear();
    states.clear();
    triggers.clear();
}

bool STORY_ParseFile(const std::uint8_t* data, std::size_t size, StoryData* out) {
    out->Clear();
    Reader r(data, size);
    if (!r.Has(4))
        return false;
    const std::int32_t count = r.Word(0);
    r.Skip(4);
    if (count < 0 || count > STORY_MAXSTORIES)
        return false;
    StoryData d;
    for (std::int32_t s = 0; s < count; ++s) {
        if (!r.Has(STORY_STORYHEAD))
            return false;
        const std::int32_t states = r.Word(68);
        // Tested against the room left, so a huge count cannot overflow a sum, and the narrowing
        // to 16 bits below loses nothing.
        if (states < 1 || states > STORY_MAXSTATES - std::int32_t(d.states.size()))
            return false;
        Story story;
        story.id = r.Word(0);
        story.statecount = static_cast<std::int16_t>(states);
        story.firststate = static_cast<std::int16_t>(d.states.size());
        r.Skip(STORY_STORYHEAD);
        for (std::int32_t n = 0; n < states; ++n) {
            if (!r.Has(STORY_STATEHEAD))
                return false;
            const std::int32_t triggers = r.Word(72);
            // A state's stored number must equal its position in the vector, because trigger
            // targets are used as positions.
            if (r.Word(0) != std::int32_t(d.states.size()) || triggers < 0 ||
                triggers > STORY_MAXTRIGGERS - std::int32_t(d.triggers.size()))
                return false;
            StoryState state;
            state.id = static_cast<std::int16_t>(d.states.size());
            // The story's position in the file, not its id; the target check below indexes with
            // it.
            state.story = static_cast<std::int16_t>(s);
            state.firsttrigger = static_cast<std::int16_t>(d.triggers.size());
            state.triggercount = static_cast<std::int16_t>(triggers);
            state.word = r.Word(68);
            r.Skip(STORY_STATEHEAD);
            for (std::int32_t t = 0; t < triggers; ++t) {
                if (!r.Has(STORY_TRIGGERSIZE))
                    return false;
                StoryTrigger trigger;
                trigger.event = r.Word(0);
                trigger.target = r.Short(4);
                trigger.threshold = r.Short(8);
                trigger.cueA = CueAt(r, 12);
                trigger.cueB = CueAt(r, 28);
                trigger.storycue = r.Short(44);
                r.Skip(STORY_TRIGGERSIZE);
                d.triggers.push_back(trigger);
            }
            d.states.push_back(state);
        }
        d.stories.push_back(story);
    }
    // A trigger leads to a state of its own story, or nowhere.
    for (const StoryState& state : d.states) {
        const Story& story = d.stories[std::size_t(state.story)];
        for (std::int32_t t = 0; t < state.triggercount; ++t) {
            // The already narrowed value is tested, the one that would be followed. A story of 5
            // states starting at 10 accepts 10 to 14 and any negative target.
            const std::int16_t target = d.triggers[std::size_t(state.firsttrigger + t)].target;
            if (target >= 0 &&
                (target < story.firststate || target >= story.firststate + story.statecount))
                return false;
        }
    }
    // Leftover bytes after the last story refuse the file too.
    if (!r.AtEnd())
        return false;
    *out = std::move(d);
    return true;
}
