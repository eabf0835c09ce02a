// Sound banks: compiled logic whose instances tick with the service.
#pragma once

// Runs every live bank instance's tick once (a service-tick listener); while
// the interface streamer's service runs, the tick is only counted and the
// streamer runs it afterwards.
void SND_banktick();
