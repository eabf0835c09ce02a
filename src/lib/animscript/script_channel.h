// Channels of a control segment: each follows one key stream of a command
// (constants and cubic curves) and exposes its value and its change this
// frame.
#pragma once

#include <cstddef>
#include <cstdint>

// A read position inside a record and the end of the bytes it may read.
struct ANIMSCRIPT_CURSOR {
    const std::uint8_t* at = nullptr;
    const std::uint8_t* end = nullptr;
    std::size_t Left() const { return at < end ? static_cast<std::size_t>(end - at) : 0; }
};

class CAnimScriptChannel {
public:
    virtual ~CAnimScriptChannel() = default;
    // Clears every value field; the key cursor stays.
    virtual void Clear() = 0;
    virtual void BeforeKeys() = 0;
    virtual void Evaluate() = 0;
    // Consumes the key's payload from `payload` (it points after the key head).
    virtual void ReadKey(std::uint16_t type, const std::uint8_t*& payload) = 0;
    virtual void Stopping(bool final) { (void) final; }
};

class CAnimScriptCurveChannel : public CAnimScriptChannel {
public:
    CAnimScriptCurveChannel() { Clear(); }

    void Clear() override;
    void BeforeKeys() override;
    void Evaluate() override;
    void ReadKey(std::uint16_t type, const std::uint8_t*& payload) override;

    // A key stream of a converted data block, or null for none.
    void Bind(const std::uint8_t* stream);
    void Step(bool silent);
    void Stop(bool final);
    // Adds to this frame's change while the channel has no value source of
    // its own or a curve runs.
    void AddDelta(float value);

    float Value() const { return current_; }
    float Delta() const { return delta_; }
    float Previous() const { return previous_; }
    bool ConstantReceived() const { return constantReceived_ != 0; }
    float Constant() const { return constant_; }
    bool Active() const { return active_ != 0; }
    bool CurveRuns() const { return coefficients_ != nullptr; }
    int Frame() const { return frame_; }

private:
    const std::uint8_t* cursor_ = nullptr; // next key
    int frame_ = -2;                       // -2 idle, -1 bound
    float previous_ = 0;
    std::uint8_t constantReceived_ = 0;
    float constant_ = 0;
    float delta_ = 0;
    float current_ = 0;
    int curveFirst_ = 0;
    std::int64_t curveEnd_ = 0;
    const std::uint8_t* coefficients_ = nullptr; // a, b, c, d of a type-2 key
    std::uint8_t active_ = 0;
};
