// Auto-reset events: a signal wakes one waiter, or is kept until one comes.
#pragma once

namespace sys {

struct Event;

Event* event_create(); // null when the system refuses
void event_destroy(Event* e);
void event_signal(Event* e);
void event_wait(Event* e);
// True when the event was signalled; consumes the signal.
bool event_poll(Event* e);

} // namespace sys
