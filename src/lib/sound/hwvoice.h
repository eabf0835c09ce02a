// Hardware voices and the EAX listener as far as the output side needs them.
#pragma once

// Opens the EAX listener on the primary buffer; 1 when EAX is there and wanted, else 0.
int SND_openlistener(int eax_wanted);
void SND_closelistener();
// Applies the current hardware environment to the listener.
void SND_setenvironment();
// The service thread's hardware work of each tick.
void SND_pollhwvoices();
void SND_feedhwstreams();
