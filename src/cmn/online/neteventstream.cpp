/*
 * Turns typed events into bytes and back, and carries them over one broadcast stream. Post builds
 * a message and either writes it at once or, between BeginBatch and EndBatch, appends it to
 * m_batch, which Flush sends as a single stream message. On the receiving side OnData parses the
 * whole message first and then hands its events to HandleEvent in order. Events that cannot be
 * written are counted and lost, never retried.
 */
#include "cmn/online/neteventstream.h"

#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"

#include <cstring>

// The buffer must hold NETEVENT_MAXMESSAGE bytes and may be partly written when 0 is returned.
// Event 5 with integers 1, 2 and 300 and no texts takes 2 + 2 + 4 + 1 = 9 bytes.
int NETEVENT_Build(std::uint8_t* out, int event, int count, const std::int32_t* args, int textcount,
                   const char* const* texts) {
    if (event < 0 || event > 255 || count < 0 || count > NETEVENT_MAXARGS || textcount < 0 ||
        textcount > NETEVENT_MAXARGS)
        return 0;
    int at = 0;
    out[at++] = std::uint8_t(event);
    out[at++] = std::uint8_t(count);
    for (int i = 0; i < count; ++i) {
        if (i < 2) {
            // Refused rather than cut to a byte, since the receiver would otherwise get a
            // different value.
            if (args[i] < 0 || args[i] > 255)
                return 0;
            out[at++] = std::uint8_t(args[i]);
        } else {
            if (at + 4 > NETEVENT_MAXMESSAGE)
                return 0;
            LE_store32(out + at, std::uint32_t(args[i]));
            at += 4;
        }
    }
    // Nine integers bring the length to 32 and the text count to 33, which leaves 17 bytes for
    // texts and their terminators.
    if (at + 1 > NETEVENT_MAXMESSAGE)
        return 0;
    out[at++] = std::uint8_t(textcount);
    for (int i = 0; i < textcount; ++i) {
        const char* text = texts[i] ? texts[i] : "";
        // The scan stops at 50, so an overlong text counts as 51 bytes and fails the next check. A
        // null text travels as a single zero byte.
        int n = int(strnlen(text, NETEVENT_MAXMESSAGE)) + 1;
        if (at + n > NETEVENT_MAXMESSAGE)
            return 0;
        std::memcpy(out + at, text, std::size_t(n));
        at += n;
    }
    return at;
}

int NETEVENT_Parse(const std::uint8_t* data, int length, NetEvent* out, int max) {
    int at = 0, n = 0;
    while (at < length) {
        // Three bytes are the shortest event: number, integer count and text count. Bytes left
        // over once max events are read also make the message malformed.
        if (n == max || length - at < 3)
            return -1;
        NetEvent& e = out[n];
        e.event = data[at++];
        e.count = data[at++];
        if (e.count > NETEVENT_MAXARGS)
            return -1;
        for (int i = 0; i < e.count; ++i) {
            int width = i < 2 ? 1 : 4;
            if (at + width > length)
                return -1;
            e.args[i] = i < 2 ? data[at] : std::int32_t(LE_load32(data + at));
            at += width;
        }
        if (at >= length)
            return -1;
        e.textcount = data[at++];
        if (e.textcount > NETEVENT_MAXARGS)
            return -1;
        for (int i = 0; i < e.textcount; ++i) {
            // The search stays inside the message, so a text without a terminator is refused
            // instead of being read past the end.
            const void* end = std::memchr(data + at, 0, std::size_t(length - at));
            if (!end)
                return -1;
            // Points into the received data, not a copy, so the event is usable only as long as
            // that data is.
            e.texts[i] = reinterpret_cast<const char*>(data + at);
            at = int(static_cast<const std::uint8_t*>(end) - data) + 1;
        }
        ++n;
    }
    return n;
}

CNetEventStream::CNetEventStream(NILXStreamManager* manager, int slot) : m_manager(manager) {
    m_writer = NILXUtilBufferedStreamCreator::OpenStream(manager, slot, 2, NETEVENT_MAXMESSAGE,
                                                         this, 20, 20);
}

CNetEventStream::~CNetEventStream() {
    if (m_writer)
        m_manager->ReleaseStream(m_writer);
}

bool CNetEventStream::Write(const std::uint8_t* data, int length) {
    // A stream that failed to open counts as a bad write, while having no readers counts as
    // success.
    int r = m_writer ? m_writer->Write(NILX_ALL, 0, data, length) : NILXWRITE_BAD;
    if (r == NILXWRITE_DONE || r == NILXWRITE_NOREADERS)
        return true;
    // A full stream loses the events rather than the match.
    ++m_dropped;
    PRINT(PRINT_CONNECTION, "CNetEventStream::Write - %d bytes dropped (%d)\n", length, r);
    return false;
}

bool CNetEventStream::Post(int event, int count, const std::int32_t* args, int textcount,
                           const char* const* texts) {
    std::uint8_t message[NETEVENT_MAXMESSAGE];
    int length = NETEVENT_Build(message, event, count, args, textcount, texts);
    if (length == 0)
        return false;
    if (!m_batching)
        return Write(message, length);
    bool written = true;
    // Sends the collected events first when the new one would bring the batch to 50 bytes: 40
    // waiting plus 10 new flushes the 40. False then means those earlier events were lost; the new
    // one is still queued.
    if (m_length + length >= NETEVENT_MAXMESSAGE)
        written = Flush();
    std::memcpy(m_batch + m_length, message, std::size_t(length));
    m_length += length;
    return written;
}

bool CNetEventStream::Flush() {
    bool written = m_length == 0 || Write(m_batch, m_length);
    // Cleared even when the write failed, so the batch starts empty and the lost events are not
    // sent later.
    m_length = 0;
    return written;
}

bool CNetEventStream::EndBatch() {
    m_batching = false;
    return Flush();
}

int CNetEventStream::OnData(NILXStreamReader* reader) {
    if (!reader->HasNode() || reader->Consumed() != 0)
        return 0;
    // 50 / 3 gives room for 16 events, as many as a full message of the shortest ones can hold.
    NetEvent events[NETEVENT_MAXMESSAGE / 3];
    int n = NETEVENT_Parse(reader->Data(), reader->TotalLength(), events, NETEVENT_MAXMESSAGE / 3);
    if (n < 0) {
        ++m_dropped;
        PRINT(PRINT_CONNECTION, "CNetEventStream::OnData - malformed message from %d dropped\n",
              reader->From());
        return 0;
    }
    // Runs only after the whole message parsed, so a bad last event keeps the earlier ones from
    // being handled too. A handler that wants to keep a text must copy it.
    for (int i = 0; i < n; ++i)
        HandleEvent(events[i].event, events[i].count, events[i].args, events[i].textcount,
                    events[i].texts);
    return 0;
}
