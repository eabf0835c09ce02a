/*
 * Reads an effect from serialized words, tries its techniques on the current device and applies
 * the chosen ones at draw time. Construction runs the first part in one go: reading fills the
 * techniques, a trial marks each usable or not, and selection gives each slot a technique index or
 * -1. To draw, a caller sets the slot, begins the technique to get its pass count, then applies
 * the passes by number. State fields are only written into the caller's GeoPrimState, which the
 * caller must apply itself. Stage blocks stay as pointers into the serialized words, so those
 * words must outlive the object.
 */
#include "lib/zqgl/effect.h"

#include "lib/zqgl/device.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/tar.h"
#include "lib/zqgl/texture_stage_block.h"
#include "sys/gfx_device.h"

#include <cstring>

namespace ZQGL {

namespace {

// Upper limits for counts found in the words. They are checked before a vector is resized, so a
// bad count ends in an error and not in a huge allocation.
constexpr uint32_t kMaxSlots = 64;
constexpr uint32_t kMaxDeclaration = 64;
constexpr uint32_t kMaxTechniques = 256;
constexpr uint32_t kMaxPasses = 16;
constexpr uint32_t kMaxAssignments = 256;
constexpr uint32_t kMaxTokens = 4096;
// Required as the last word of a non-empty shader of kind 6 or 7.
constexpr uint32_t kShaderEnd = 0x0000FFFF;
constexpr uint32_t kDeclarationEnd = 0xFFFFFFFF;

// Shared by every effect. The table does not own its records: clearing it only forgets the
// pointers.
TAR* gTextureSlots[kTextureSlots] = {};

const sys::GfxCaps* Caps() {
    DeviceCaps* record = D3DCAPS_Current();
    return record && record->valid ? &record->caps : nullptr;
}
// Returns 0 when there is no capability record, which matches none of the adapter ids tested here.
uint32_t AdapterId() {
    DeviceCaps* record = D3DCAPS_Current();
    return record ? record->adapterId : 0;
}

// Value n is backed by bit n - 1, so value 4 needs bit 3 (0x8). Testing for at least 1 first
// matters, since 0 - 1 would wrap and make the shift undefined.
bool CompareSupported(uint32_t caps, uint32_t value, uint32_t highest) {
    return value >= 1 && value <= highest && (caps >> (value - 1) & 1);
}

// Checks the block from stage 0 up to and including lastStage. One operation or argument the
// device lacks refuses the whole block.
bool StageBlockSupported(const uint32_t* block, const sys::GfxCaps& caps) {
    // Copied out of the word stream into a real object so that its fields can be read by name.
    TextureStageBlock stages;
    std::memcpy(&stages, block, sizeof stages);
    const uint32_t stageCount = std::min<uint32_t>(caps.MaxTextureBlendStages, kTextureStages);
    if (stages.lastStage >= stageCount)
        return false;
    const bool temp = caps.PrimitiveMiscCaps & 0x400;
    // These are bits 24 and 25, which the loop below ties to operations 25 and 26. Either one is
    // taken as proof that the device handles a third argument.
    const bool arg0 = caps.TextureOpCaps & 0x3000000;
    const uint32_t id = AdapterId();
    // Adapters in this id range are refused specular arguments whatever their capability bits say.
    const bool noSpecular = id >= 0x10025041 && id <= 0x100250FE;
    constexpr uint32_t kCurrent = 1, kSpecular = 3, kTemp = 5;
    auto argOk = [&](uint32_t arg) {
        // The low four bits select the source. Higher bits are ignored here, so 0x13 is tested as
        // selector 3.
        const uint32_t selector = arg & 0xF;
        if (selector == kTemp && !temp)
            return false;
        return !(selector == kSpecular && noSpecular);
    };
    for (uint32_t s = 0; s <= stages.lastStage; ++s) {
        for (int row : {TextureStageBlock::COLOROP, TextureStageBlock::ALPHAOP}) {
            // An operation of 0 is refused too. Only 1 to 26 have a bit to look up, at position op
            // - 1.
            const uint32_t op = stages.values[row][s];
            if (op < 1 || op > 26 || !(caps.TextureOpCaps >> (op - 1) & 1))
                return false;
        }
        for (int row : {TextureStageBlock::COLORARG0, TextureStageBlock::ALPHAARG0}) {
            const uint32_t sel = stages.values[row][s] & 0xF;
            // Selector 1 counts as the third argument being unused, so it passes on devices
            // without one.
            if (sel != kCurrent && !arg0)
                return false;
            if (sel == kTemp && !temp)
                return false;
        }
        for (int row : {TextureStageBlock::COLORARG1, TextureStageBlock::COLORARG2,
                        TextureStageBlock::ALPHAARG1, TextureStageBlock::ALPHAARG2})
            if (!argOk(stages.values[row][s]))
                return false;
        // A result may go to the current register on any device, but elsewhere only with the
        // temporary register capability.
        if ((stages.values[TextureStageBlock::RESULTARG][s] & 0xF) != kCurrent && !temp)
            return false;
    }
    return true;
}

} // namespace

// The mask works because the slot count is 8, a power of two: slot 9 lands on 1 and -1 on 7. A
// reference is returned so that callers can store a record as well as read it.
TAR*& TextureSlot(int slot) {
    return gTextureSlots[slot & (kTextureSlots - 1)];
}
void ClearTextureSlots() {
    for (TAR*& tar : gTextureSlots)
        tar = nullptr;
}

// Kinds 3, 4 and 5 need the capability record and fail without it. The shader kinds rely on what
// reading left in the assignment, and unlisted kinds pass because applying them does nothing.
bool AssignmentSupported(const ETTStateAssignment& assignment) {
    const sys::GfxCaps* caps = Caps();
    switch (assignment.kind) {
    case 3:
        return caps && assignment.a < std::min<uint32_t>(caps->MaxTextureBlendStages, 8);
    case 4:
        return caps && StageBlockSupported(assignment.block, *caps);
    case 5:
        if (!caps)
            return false;
        // Operand a is a byte offset into GeoPrimState. Only the offsets listed depend on a
        // capability; other fields are accepted with whatever value they carry.
        switch (assignment.a) {
        case 16:
            return CompareSupported(caps->ZCmpCaps, assignment.b, 8);
        case 32:
            return CompareSupported(caps->AlphaCmpCaps, assignment.b, 8);
        case 48:
            return caps->PrimitiveMiscCaps & 0x800;
        case 52:
            return CompareSupported(caps->SrcBlendCaps, assignment.b, 13);
        case 56:
            return CompareSupported(caps->DestBlendCaps, assignment.b, 13);
        default:
            return true;
        }
    case 6:
    case 8:
        // The pointer is null when reading produced no vertex shader, for example for a kind-8
        // assignment without tokens.
        return assignment.vertexShader != nullptr;
    case 7:
        // A null pixel shader is still acceptable, because applying it clears the pixel shader.
        // Only the flag refuses it.
        return !assignment.pixelUnusable;
    default:
        return true;
    }
}

// Kinds 3, 4, 6, 7 and 8 act at once, while kind 5 only changes the record passed in. The caller
// has to call Apply on that record afterwards for those fields to reach the device.
void ApplyAssignment(const ETTStateAssignment& assignment, GeoPrimState* state) {
    switch (assignment.kind) {
    case 3:
        // Operand b is the slot and a the stage the record is bound to. An empty slot leaves the
        // stage as it was.
        if (TAR* tar = TextureSlot(int(assignment.b))) {
            tar->SetStage(assignment.a);
            tar->Apply();
        }
        break;
    case 4: {
        TextureStageBlock stages;
        std::memcpy(&stages, assignment.block, sizeof stages);
        TextureStageBlock::Apply(stages);
        break;
    }
    case 5:
        // Offsets were checked against the record when read.
        if (state)
            std::memcpy(reinterpret_cast<uint8_t*>(state) + assignment.a, &assignment.b, 4);
        break;
    case 6:
    case 8:
        if (assignment.vertexShader)
            StateSetVertexShader(assignment.vertexShader->handle);
        break;
    case 7:
        // A shader object without a function stands for no pixel shader, so the previous one is
        // cleared and cannot leak into this pass.
        if (assignment.pixelShader && assignment.pixelShader->function)
            StateSetPixelShader(assignment.pixelShader->handle);
        else
            StateClearPixelShader();
        break;
    default:
        break;
    }
}

ETTObject::ETTObject(const uint32_t* serialized, uint32_t words) {
    // Running out of words returns false without a message. One is filled in here because Valid()
    // looks only at the error text.
    if (!Read(serialized, words) && error_.empty())
        error_ = "effect runs past its words";
    // After an error the selection stays empty, so GetSelectedIndex gives -1 and BeginTechnique
    // returns 0 passes.
    if (!error_.empty())
        return;
    const sys::GfxCaps* caps = Caps();
    // Techniques are tried in the processing mode the adapter will draw them in.
    Device* device = GetCurrentDevice();
    const DeviceCaps* record = D3DCAPS_Current();
    if (device)
        device->SetSoftwareVertexProcessing(
            (record && Device::IsSoftwareShaderAdapter(record->adapterId)) ||
                    !Device::HasHardwareTnL()
                ? 1
                : 0);
    for (const ETTTechnique& technique : techniques_) {
        // Without capabilities no technique is tried and each is marked unusable. The test also
        // guarantees TryTechnique a non-null record. Entries of valid_ line up with techniques_ by
        // index.
        valid_.push_back(caps && TryTechnique(technique) ? 1 : 0);
        // A trial leaves its state on the device and may stop halfway through a pass, so the
        // device is reset before the next one.
        ResetDevice();
    }
    if (device)
        device->SetSoftwareVertexProcessing(0);
    selected_.assign(slotCount_, -1);
    SelectTechniques(0);
    currentSlot_ = 0;
}

// Also runs for an effect that failed to read. Assignments that were never reached hold null
// pointers, so only the shaders already created are released.
ETTObject::~ETTObject() {
    auto release = [](std::vector<ETTStateAssignment>& list) {
        for (ETTStateAssignment& a : list) {
            if (a.vertexShader)
                a.vertexShader->Release();
            if (a.pixelShader)
                a.pixelShader->Release();
        }
    };
    for (ETTTechnique& technique : techniques_) {
        release(technique.assignments);
        for (ETTPass& pass : technique.passes)
            release(pass.assignments);
    }
}

// Reads one assignment at at_ and moves past it. Words are bounds checked, and failure leaves
// either a message in error_ or, when the words run out, none.
bool ETTObject::ReadAssignment(ETTStateAssignment& out) {
    auto word = [&](uint32_t& w) {
        if (at_ >= inWords_)
            return false;
        w = in_[at_++];
        return true;
    };
    if (!word(out.kind))
        return false;
    switch (out.kind) {
    case 3:
        if (!word(out.a) || !word(out.b))
            return false;
        // The comma operator stores the message and then returns false. The same form is used for
        // the other errors.
        if (out.b >= kTextureSlots)
            return error_ = "texture slot out of range", false;
        return true;
    case 4:
        if (inWords_ - at_ < 137)
            return false;
        // Points into the caller's words and copies nothing. The 137 words are skipped in one
        // step.
        out.block = in_ + at_;
        at_ += 137;
        // Index 136 is the last of the 137 words. Checking it here keeps a stage number of 8 or
        // more from being used as a loop bound later.
        if (in_[out.block - in_ + 136] >= kTextureStages)
            return error_ = "stage block names a stage past 8", false;
        return true;
    case 5:
        if (!word(out.a) || !word(out.b))
            return false;
        if (out.a % 4 != 0 || out.a + 4 > sizeof(GeoPrimState))
            return error_ = "state field offset outside the record", false;
        return true;
    case 6:
    case 7:
    case 8: {
        uint32_t count = 0;
        if (!word(count))
            return false;
        // Treated as signed, so a count such as 0xFFFFFFFF is -1: it takes no tokens and means
        // that no shader was given.
        const int32_t c = int32_t(count);
        if (c > int32_t(kMaxTokens))
            return error_ = "shader too long", false;
        if (c > 0 && uint32_t(c) > inWords_ - at_)
            return false;
        const uint32_t* tokens = in_ + at_;
        at_ += c > 0 ? uint32_t(c) : 0;
        if (out.kind == 8) {
            // Only the first token is used, as a vertex format. Further tokens are skipped because
            // at_ has already moved past them.
            if (c > 0)
                out.vertexShader = VertexShader::CreateFormat(tokens[0]);
            return true;
        }
        // PixelShader::Create is given no length, so the end token is the only mark of where its
        // tokens stop.
        if (c > 0 && tokens[c - 1] != kShaderEnd)
            return error_ = "shader not ended by its end token", false;
        if (out.kind == 6) {
            if (c > 0)
                out.vertexShader = VertexShader::Create(declaration_.data(), tokens, uint32_t(c));
            else if (c == 0 && !declaration_.empty())
                // The fixed pipeline over the effect's declaration (several streams).
                out.vertexShader = VertexShader::Create(declaration_.data(), nullptr, 0);
            return true;
        }
        const sys::GfxCaps* caps = Caps();
        // An empty shader still yields an object, created from null.
        if (c <= 0) {
            // The low 16 bits of the first token are compared with those of the device's version:
            // a shader with 0x0104 is unusable on a device that reports 0x0101. This marks the
            // assignment and is not a read error, so other techniques remain available.
            out.pixelShader = PixelShader::Create(nullptr);
        } else if (!caps || (caps->PixelShaderVersion & 0xFFFF) < (tokens[0] & 0xFFFF) ||
                   AdapterId() == 0x10390330) {
            out.pixelUnusable = true;
        } else {
            out.pixelShader = PixelShader::Create(tokens);
        }
        return true;
    }
    default:
        return true;
    }
}

// The order is slot count, a skipped word, the declaration with its length, then the techniques,
// each followed by its passes. A null pointer counts as zero words. at_ never passes inWords_, so
// the subtractions cannot wrap.
bool ETTObject::Read(const uint32_t* words, uint32_t count) {
    in_ = words;
    inWords_ = words ? count : 0;
    at_ = 0;
    auto word = [&](uint32_t& w) {
        if (at_ >= inWords_)
            return false;
        w = in_[at_++];
        return true;
    };
    uint32_t unused = 0, n = 0;
    if (!word(slotCount_) || !word(unused) || !word(n))
        return false;
    if (slotCount_ == 0 || slotCount_ > kMaxSlots)
        return error_ = "slot count out of range", false;
    if (n > kMaxDeclaration || n > inWords_ - at_)
        return error_ = "declaration out of range", false;
    // Stored before the techniques are read, because kind-6 assignments build their vertex shaders
    // from it.
    declaration_.assign(in_ + at_, in_ + at_ + n);
    at_ += n;
    if (n > 0 && declaration_.back() != kDeclarationEnd)
        return error_ = "declaration not ended", false;
    uint32_t techniqueCount = 0;
    if (!word(techniqueCount))
        return false;
    if (techniqueCount == 0 || techniqueCount > kMaxTechniques)
        return error_ = "technique count out of range", false;
    techniques_.resize(techniqueCount);
    for (ETTTechnique& technique : techniques_) {
        uint32_t a = 0, b = 0, passes = 0;
        if (!word(unused) || !word(technique.slotKey) || !word(a) || !word(b))
            return false;
        if (a > kMaxAssignments || b > kMaxAssignments)
            return error_ = "assignment count out of range", false;
        // The two counts are stored one after the other in the stream and read as a single list.
        technique.assignments.resize(a + b);
        for (ETTStateAssignment& s : technique.assignments)
            if (!ReadAssignment(s))
                return false;
        if (!word(passes))
            return false;
        if (passes == 0 || passes > kMaxPasses)
            return error_ = "pass count out of range", false;
        technique.passes.resize(passes);
        for (ETTPass& pass : technique.passes) {
            if (!word(unused) || !word(a) || !word(b) || !word(unused))
                return false;
            if (a > kMaxAssignments || b > kMaxAssignments)
                return error_ = "assignment count out of range", false;
            // A pass holds three assignments beyond its two counts, so counts of 2 and 1 give six
            // to read.
            pass.assignments.resize(a + b + 3);
            for (ETTStateAssignment& s : pass.assignments)
                if (!ReadAssignment(s))
                    return false;
        }
    }
    // Set only on success, so WordsUsed() stays 0 for an effect that did not read.
    used_ = at_;
    return true;
}

// Capability checks come first, then each pass is set up on the device and validated. The first
// failure refuses the whole technique. The capability record must not be null when a device
// exists.
bool ETTObject::TryTechnique(const ETTTechnique& technique) {
    for (const ETTStateAssignment& a : technique.assignments)
        if (!AssignmentSupported(a))
            return false;
    sys::GfxDevice* device = GetD3DDevice();
    const sys::GfxCaps* caps = Caps();
    for (const ETTPass& pass : technique.passes) {
        bool pixel = false;
        for (const ETTStateAssignment& a : pass.assignments) {
            if (!AssignmentSupported(a))
                return false;
            pixel |= a.kind == 7 && a.pixelShader && a.pixelShader->function;
        }
        if (pixel && AdapterId() == 0x10390330)
            return false;
        if (!device)
            continue; // nothing to ask: the checks stand
        const uint32_t textures = std::min<uint32_t>(caps->MaxSimultaneousTextures, 8);
        // Bound to each texture stage first, so that stages the pass does not set still hold a
        // texture during validation.
        TAR* fallback = TAR::CreateFromShape(GetFailShape());
        for (uint32_t s = 0; fallback && s < textures; ++s) {
            fallback->SetStage(s);
            fallback->Apply();
        }
        // Each pass starts from a default record, so fields set by an earlier pass do not affect
        // its trial.
        GeoPrimState state;
        for (const ETTStateAssignment& a : pass.assignments)
            ApplyAssignment(a, &state);
        state.Apply();
        uint32_t passes = 0;
        int32_t result = device->ValidateDevice(&passes);
        // A lost device says nothing about the pass, so it is reset and asked once more. The
        // second answer counts.
        if (result == sys::gfx::ERR_DEVICELOST) {
            Device* current = GetCurrentDevice();
            if (current)
                current->Reset();
            result = device->ValidateDevice(&passes);
        }
        // Stages are emptied before the fallback record is deleted below.
        for (uint32_t s = 0; s < textures; ++s)
            device->SetTexture(s, nullptr);
        if (fallback)
            delete fallback;
        // A pass that the device could only draw by splitting it into several is refused as well.
        if (result < 0 || passes != 1)
            return false;
    }
    return true;
}

void ETTObject::ResetDevice() {
    ResetRenderStateCache();
    ResetTextureStages();
    StateClearPixelShader();
    ResetStateCache();
    if (sys::GfxDevice* device = GetD3DDevice()) {
        const sys::GfxCaps* caps = Caps();
        const uint32_t stages = caps ? std::min<uint32_t>(caps->MaxTextureBlendStages, 8) : 0;
        for (uint32_t s = 0; s < stages; ++s)
            device->SetTexture(s, nullptr);
    }
}

// One forward walk over the techniques. With keys 0, 0, 1 and only the first unusable, slot 0
// skips to technique 1, the walk moves on to key 1, and slot 1 takes technique 2. Position never
// goes back, so techniques must be stored in slot order.
void ETTObject::SelectTechniques(int firstSlot) {
    const int count = int(techniques_.size());
    int position = 0;
    for (int slot = std::max(firstSlot, 0); slot < int(selected_.size()); ++slot) {
        while (position < count && !valid_[position])
            ++position;
        if (position >= count) {
            selected_[slot] = -1; // no usable technique left: the slot draws nothing
            continue;
        }
        selected_[slot] = position;
        while (position < count && techniques_[position].slotKey != uint32_t(slot) + 1)
            ++position;
    }
}

int ETTObject::GetSelectedIndex(int slot) const {
    return slot >= 0 && slot < int(selected_.size()) ? selected_[slot] : -1;
}

bool ETTObject::IsTechniqueValid(int index) const {
    return index >= 0 && index < int(valid_.size()) && valid_[index];
}

// Returns how many passes to run through ApplyPass, or 0 when the slot has no technique.
int ETTObject::BeginTechnique(GeoPrimState* state) {
    const int index = GetSelectedIndex(currentSlot_);
    if (index < 0)
        return 0;
    const ETTTechnique& technique = techniques_[index];
    for (const ETTStateAssignment& a : technique.assignments)
        if (a.kind != 4)
            ApplyAssignment(a, state);
    return int(technique.passes.size());
}

// A pass number out of range, or a slot without a technique, changes nothing.
void ETTObject::ApplyPass(int pass, GeoPrimState* state) {
    const int index = GetSelectedIndex(currentSlot_);
    if (index < 0 || pass < 0 || pass >= int(techniques_[index].passes.size()))
        return;
    for (const ETTStateAssignment& a : techniques_[index].passes[pass].assignments)
        ApplyAssignment(a, state);
}

} // namespace ZQGL
