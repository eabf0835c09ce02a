// Sample decoders: the source node at the upstream end of a voice's chain,
// writing float samples in 16-bit scale. Per codec up to three kinds: one-shot
// and looping from memory, and fed block by block from a stream.
#pragma once

#include "lib/sound/sndchain.h"

#include <cstdint>

enum SndDecodeMode { DEC_ONESHOT, DEC_LOOPING, DEC_STREAMED };

// What the voice set-up hands a decoder. Data references are resolved on
// every call (a bank may move) and never read past their byte lengths.
struct SndDecoderSetup {
    SndRef data;
    std::uint32_t bytes;
    SndRef aux; // loop body
    std::uint32_t aux_bytes;
    std::int32_t frames;
    std::int32_t loop_start;
    std::int32_t loop_end;
    std::uint8_t is16;
    std::int32_t stream;  // streamed decoders: the stream
    std::int32_t channel; // and which of its channels
    std::uint32_t mask;   // processor mask
    std::int32_t parameter;
};

// A decoder node's play position in frames.
using SndPositionFn = int (*)(const SndChainNode* node);

// Where streamed decoders take their data: the next block of one channel of a
// stream, and the release of the bytes consumed from it.
struct SndBlock {
    const std::uint8_t* data;
    std::uint32_t bytes;
    std::int32_t samples;
};
class SndBlockSource {
public:
    virtual ~SndBlockSource() = default;
    // False when the stream has no more data for the channel now.
    virtual bool next(int channel, SndBlock* block) = 0;
    virtual void release(int channel, std::uint32_t bytes) = 0;
};
// Installs the source of stream `stream` (0..31); null removes it.
void DEC_setblocksource(int stream, SndBlockSource* source);

void DEC_inittable();
// The decoder table row of a codec, or -1 when it has no decoder.
int DEC_row(int codec);
// A source node for the codec in the given mode (null: no decoder, or no room).
SndChainNode* DEC_create(int codec, SndDecodeMode mode, const SndDecoderSetup& setup,
                         SndPositionFn* position);

// XA ADPCM: 28 samples in 15 bytes; 0xEE starts a 61-byte raw block.
struct XADecoder {
    std::int32_t remaining;
    const std::uint8_t* frame; // next frame
    const std::uint8_t* end;   // end of the data
    float s1, s2;
    std::uint8_t sse;
    std::int32_t offset; // read offset in the frame buffer
    std::int32_t fill;   // samples in the frame buffer
    float buffer[28];
    float loop_s1, loop_s2;
};
int XA_begin(XADecoder* state, const std::uint8_t* data, std::uint32_t bytes, int samples);
int XA_read(XADecoder* state, float* destination, int n);
void XA_gethistory(const XADecoder* state, float* s1, float* s2);
void XA_sethistory(XADecoder* state, float s1, float s2);
// Decodes one 15-byte frame into 28 samples with the scalar or SSE kernel.
void XA_frame_plain(const std::uint8_t* frame, float* out, float* s1, float* s2);
void XA_frame_sse(const std::uint8_t* frame, float* out, float* s1, float* s2);
