// The match's own subscriptions to its events.
#pragma once

// Creates the match's broadcaster with the match's subscriptions, in this
// order with priority -1: the reactions, the payload caches, the story draw
// at a save (false: it exists already).
bool ZRVBC_RegisterSubscribers();
