// A graph instance: the container that runs one graph, built inside its
// activation's private block. Its fixed part is twelve 32-bit words wide and
// everything behind it is addressed by 32-bit offsets from its start, so the
// instance size rule and its cap of 768 bytes hold on 64 bits:
//   [header 48][result cache: u32 per call][node slots: u32 activation handle,
//   u32 block table offset][per node: u32 block offsets, then the blocks]
// A cache entry is the result's scratch ring offset + 1 (0: no result).
#pragma once

#include "lib/behaviour/activation.h"

#include <cstdint>

class BehaviourGraph;
struct GraphWord;

class BehaviourInstance final : public BehaviourContainer {
public:
    BehaviourInstance(const BehaviourGraph* graph, BehaviourActivation* parent);
    ~BehaviourInstance() override;

    void Update(float seconds) override;
    void ProcessQueue();
    // Appends action `index` of the graph; false (logged) when no queue node
    // is left.
    bool Queue(std::uint32_t index);
    const void* EvaluateValue(const GraphWord& ref);

    const BehaviourGraph* Graph() const { return m_graph; }
    BehaviourActivation* Parent() const;
    ActivationSlot* NodeSlot(std::uint32_t node);
    std::uint8_t* NodeBlock(std::uint32_t node, std::uint32_t block);

    // The context operations of its nodes' activations.
    void Signal(BehaviourActivation* activation, std::uint32_t event);
    const void* GetInput(BehaviourActivation* activation, std::uint32_t k);
    std::uint32_t SetOutput(BehaviourActivation* activation, std::uint32_t k, const void* source);

    static BehaviourContext* NodeContext();

private:
    void RunAction(const GraphWord& action);
    void DropQueue();
    std::uint8_t* Base() { return reinterpret_cast<std::uint8_t*>(this); }
    std::uint32_t* Word(std::uint32_t offset) {
        return reinterpret_cast<std::uint32_t*>(Base() + offset);
    }

    const BehaviourGraph* m_graph;
    ActivationSlot m_parent;
    std::uint32_t m_queueHead = 0; // queue node index + 1
    std::uint32_t m_queueTail = 0;
    bool m_dirty = true;
    bool m_cacheValid = true;
};

static_assert(sizeof(BehaviourInstance) <= 48, "the instance header is twelve words");

class ScriptBehaviourImpl final : public BehaviourImpl {
public:
    void Activate(BehaviourActivation* activation, std::uint32_t inputEvent) override;
    void Update(BehaviourActivation* activation, float seconds) override;
    void Release(BehaviourActivation* activation) override;
    std::uint32_t Kind() const override { return kScriptBehaviourKind; }
};
