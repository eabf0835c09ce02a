// Kernel threads over pthreads: started threads are detached and tracked by a
// reference-counted state record, so that a handle can outlive its thread and
// the other way round.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sys {

struct Thread;

using ThreadFn = void (*)(void* arg);

// Starts fn(arg) on a new thread with the given stack size (0 = default).
// A suspended thread waits for thread_resume before calling fn.
// Null when the system refuses the thread.
Thread* thread_start(ThreadFn fn, void* arg, std::size_t stack_size, bool suspended);
void thread_resume(Thread* t);
// A record for the calling thread (one not started by thread_start), such as
// the main thread. It never reads as exited.
Thread* thread_adopt_current();
// Drops the caller's reference; the record goes when its thread has ended too.
void thread_release(Thread* t);

// Our own 32-bit thread ids: 1, 2, ... in order of first use; never 0.
std::uint32_t thread_id(const Thread* t);
std::uint32_t current_thread_id();
// True once the thread has ended and let go of its record, so that the
// handle's release is then the last one.
bool thread_exited(const Thread* t);
// Thread records alive (to see them go).
long thread_records();

// Names the calling thread, so that /proc and profilers tell our threads
// apart. The system keeps at most 15 bytes; a longer name is cut there.
void current_thread_set_name(const char* name);

// Priority on the scale -3 (idle) .. 3 (time critical). It is remembered and
// applied as a niceness where the system allows it (raising usually needs
// privileges); failing to apply it is not an error.
void thread_set_priority(Thread* t, int scale);
int thread_priority(const Thread* t);
// Priority of a thread that has no record (threads not started here).
void current_thread_set_priority(int scale);
int current_thread_priority();

// Cooperative stop: a thread cannot be killed safely, so it is asked to stop
// and its loop checks thread_stop_requested.
void thread_request_stop(Thread* t);
bool thread_stop_requested();
// Ends the calling thread (its stack unwinds).
[[noreturn]] void thread_exit();

} // namespace sys
