// Processing chains: nodes that pull float samples from the node upstream of
// them (towards the source) and transform them for the node downstream.
#pragma once

#include "lib/sound/snd.h"

#include <cstdint>

struct SndChainNode;

// Produces n frames into out, using work as the upstream's output; returns the
// frames produced (> 0), 0 for nothing this time, negative when the source ended.
using SndProcessFn = int (*)(SndChainNode* node, int n, float* work, float* out, int flag);
using SndCleanupFn = void (*)(SndChainNode* node);

struct SndChainNode {
    SndProcessFn process;
    SndCleanupFn cleanup; // may be null
    SndRef upstream;      // next node towards the source
    SndRef second;        // a further input (effect graphs)
    SndRef downstream;    // the node that pulls from this one
    std::uint16_t order;  // place in the chain; smaller keys are nearer the mixer
    std::uint8_t flag;    // sub-voice number of sources, input number in effect graphs
};

// Chain order keys of a software sub-voice.
constexpr std::uint16_t SNDKEY_LOWPASS = 40;
constexpr std::uint16_t SNDKEY_HIGHPASS = 80;
constexpr std::uint16_t SNDKEY_RESAMPLER = 160;
constexpr std::uint16_t SNDKEY_STRETCH = 200;
constexpr std::uint16_t SNDKEY_SOURCE = 240;

// Calls node's process (null node: nothing, 0).
int SNDCHAIN_process(SndChainNode* node, int n, float* work, float* out);
// Pulls n frames from node's upstream into dest (scratch is the upstream's work buffer).
int SNDCHAIN_pull(SndChainNode* node, int n, float* dest, float* scratch);
// Inserts node after the nodes with smaller keys; head is the chain's mixer end.
void SNDCHAIN_insert(SndRef* head, SndChainNode* node);
void SNDCHAIN_remove(SndRef* head, SndChainNode* node);
// Connects source to input 1 or 2 of target; -1 when that input is taken.
int SNDCHAIN_connect(SndChainNode* source, SndChainNode* target, int link, int input);
// Frees every node of a chain (calling each clean-up) and clears head.
void SNDCHAIN_free(SndRef* head);
