// Tests of the OpenGL backend run Mesa's software driver headless. It keeps
// blocks from its start-up and first draws until the process ends, out of the
// leak checker's sight once it is unloaded; they are not ours to free, so the
// checker looks away while a device lives.
#pragma once

// Uses SDL's offscreen video driver unless the caller chose another.
void UseHeadlessVideo();
void IgnoreGlDriverAllocations(bool ignore);
