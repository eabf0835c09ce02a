/*
 * Follows one key stream of constants and cubic curves, one frame for each Step. Bind puts the
 * cursor at the first key; each Step then consumes the keys that are due, ReadKey stores what they
 * hold, and Evaluate works out the frame's value and change. Fields are read as little-endian, so
 * the stream must be converted before Bind.
 */
#include "lib/animscript/script_channel.h"

#include "lib/animscript/script_format.h"

using namespace animscript;

void CAnimScriptCurveChannel::Clear() {
    previous_ = 0;
    constantReceived_ = 0;
    constant_ = 0;
    delta_ = 0;
    current_ = 0;
    curveFirst_ = 0;
    curveEnd_ = 0;
    coefficients_ = nullptr;
    active_ = 0;
}

void CAnimScriptCurveChannel::BeforeKeys() {
    constantReceived_ = 0;
    constant_ = 0;
}

void CAnimScriptCurveChannel::Bind(const std::uint8_t* stream) {
    cursor_ = stream == nullptr ? nullptr : stream + kStreamHead;
    frame_ = -1;
    Clear();
}

void CAnimScriptCurveChannel::Step(bool) {
    ++frame_;
    BeforeKeys();
    // The stream was checked to end in a type-0 key.
    while (cursor_ != nullptr && static_cast<int>(Read16(cursor_)) <= frame_) {
        const std::uint16_t type = Read16(cursor_ + 2);
        if (type == 0) {
            cursor_ = nullptr;
            break;
        }
        const std::uint8_t* payload = cursor_ + kKeyHead;
        ReadKey(type, payload);
        cursor_ = payload;
    }
    Evaluate();
}

void CAnimScriptCurveChannel::ReadKey(std::uint16_t type, const std::uint8_t*& payload) {
    if (type == 1) {
        const float value = ReadFloat(payload);
        constantReceived_ = 1;
        constant_ = value;
        coefficients_ = nullptr;
        delta_ = 0;
        current_ = value;
        active_ = 1;
        payload += 4;
    } else if (type == 2) {
        coefficients_ = payload;
        curveFirst_ = frame_;
        // The length is an unsigned 32-bit value, so the sum needs 64 bits.
        curveEnd_ = std::int64_t{frame_} + Read32(payload + 16);
        delta_ = 0;
        active_ = 1;
        payload += 20;
    }
}

void CAnimScriptCurveChannel::Evaluate() {
    // A constant key has already set current_, so a jump to it shows no change.
    previous_ = current_;
    delta_ = 0;
    if (coefficients_ == nullptr)
        return;
    if (frame_ < curveEnd_) {
        // x starts at 1: a key read at frame 10 with length 5 gives x = 1 there and x = 5 at frame
        // 14, and frame 15 ends the curve.
        const float x = static_cast<float>(frame_ - curveFirst_) + 1.0f;
        const float a = ReadFloat(coefficients_), b = ReadFloat(coefficients_ + 4);
        const float c = ReadFloat(coefficients_ + 8), d = ReadFloat(coefficients_ + 12);
        const float v = ((a * x + b) * x + c) * x + d;
        delta_ = v - current_;
        current_ = v;
    } else {
        coefficients_ = nullptr; // the value stays at the curve's last point
    }
}

// Evaluate zeroes the change, so call this after the frame's Step.
void CAnimScriptCurveChannel::AddDelta(float value) {
    if (active_ == 0 || coefficients_ != nullptr)
        delta_ += value;
}

void CAnimScriptCurveChannel::Stop(bool final) {
    Stopping(final);
    cursor_ = nullptr;
    frame_ = -2;
}
