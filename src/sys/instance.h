// One running copy per name: a lock file held with flock in the runtime
// folder, and a local socket beside it through which a later copy asks the
// running one to come to the front.
#pragma once

#include <string>

namespace sys {

// $XDG_RUNTIME_DIR, else the private folder "hockey-<uid>" in the temp folder
// (created 0700, refused unless it is ours alone). Empty when neither is
// usable.
std::string runtime_dir();

// A name that can become a file name: 1..64 bytes, no '/' or '\\', no
// control characters, not "." or "..".
bool instance_name_valid(const char* name);

enum class InstanceClaim { First, Running, Failed };
using InstanceRequestFn = void (*)();

// Takes the lock of name. The first instance keeps it and listens: each
// request from a later instance calls on_request on the listener thread.
InstanceClaim instance_claim(const char* name, InstanceRequestFn on_request);
// Asks the running instance of name to come forward; false when it cannot be
// reached.
bool instance_request(const char* name);
// Stops listening and gives the lock up (in a forked child only closes the
// inherited descriptors).
void instance_release();

} // namespace sys
