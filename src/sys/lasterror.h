// The calling thread's last error, as the game's file layer reports it to the
// operation records: an errno value, 0 for none.
#pragma once

namespace sys {

int lasterror();
void setlasterror(int code);

} // namespace sys
