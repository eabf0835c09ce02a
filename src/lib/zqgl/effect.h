// Effects: techniques of passes of state assignments, built from their
// serialized words, each technique tried against the device once, and the
// first usable technique of each slot's group selected. The words come from
// object files: the reader is bounded and refuses what does not fit.
#pragma once

#include "lib/zqgl/device_buffers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZQGL {

struct GeoPrimState;

struct ETTStateAssignment {
    uint32_t kind = 0;
    uint32_t a = 0, b = 0;                // operands of kinds 3 and 5
    const uint32_t* block = nullptr;      // kind 4: the 137-word stage block
    VertexShader* vertexShader = nullptr; // kinds 6 and 8
    PixelShader* pixelShader = nullptr;   // kind 7; null with pixelUnusable
    bool pixelUnusable = false;           // the device cannot run it
};

struct ETTPass {
    std::vector<ETTStateAssignment> assignments;
};

struct ETTTechnique {
    uint32_t slotKey = 0;
    std::vector<ETTStateAssignment> assignments;
    std::vector<ETTPass> passes;
};

class ETTObject : public HookAllocated {
public:
    // Reads at most `words` words; Valid() is false (with Error()) when they
    // do not hold a whole effect.
    ETTObject(const uint32_t* serialized, uint32_t words);
    ~ETTObject();
    ETTObject(const ETTObject&) = delete;
    ETTObject& operator=(const ETTObject&) = delete;

    bool Valid() const { return error_.empty(); }
    uint32_t WordsUsed() const { return used_; }
    const std::string& Error() const { return error_; }

    void SelectTechniques(int firstSlot);
    int GetSlotCount() const { return int(selected_.size()); }
    // -1 when no usable technique remains for the slot.
    int GetSelectedIndex(int slot) const;
    int GetTechniqueCount() const { return int(techniques_.size()); }
    bool IsTechniqueValid(int index) const;
    void SetCurrentSlot(int slot) { currentSlot_ = slot; }
    int GetCurrentSlot() const { return currentSlot_; }
    // Technique-level assignments of the current slot's technique; its pass
    // count (0 when the slot has none).
    int BeginTechnique(GeoPrimState* state);
    void ApplyPass(int pass, GeoPrimState* state);

private:
    bool Read(const uint32_t* words, uint32_t count);
    bool ReadAssignment(ETTStateAssignment& out);
    bool TryTechnique(const ETTTechnique& technique);
    void ResetDevice();

    uint32_t slotCount_ = 0;
    uint32_t used_ = 0; // words the serialized effect took
    const uint32_t* in_ = nullptr;
    uint32_t inWords_ = 0, at_ = 0;
    std::string error_;
    std::vector<uint32_t> declaration_;
    std::vector<ETTTechnique> techniques_;
    std::vector<uint8_t> valid_;
    std::vector<int> selected_;
    int currentSlot_ = 0;
};

// The texture access records that opcode 9 fills, read by kind-3 assignments.
constexpr int kTextureSlots = 8;
struct TAR;
TAR*& TextureSlot(int slot);
void ClearTextureSlots();

// Whether one assignment is possible on the current device.
bool AssignmentSupported(const ETTStateAssignment& assignment);
void ApplyAssignment(const ETTStateAssignment& assignment, GeoPrimState* state);

} // namespace ZQGL
