/*
 * Runs prepared graphs. An instance lives in its activation's block, with a call cache, node slots
 * and output blocks at the offsets BehaviourGraph worked out. Signals and input events do not act
 * at once but append action indexes to a queue, which ProcessQueue drains under a budget shared
 * with nested graphs. Values go the other way, pulled on demand by EvaluateValue through nodes,
 * calls and the parent's inputs. ScriptBehaviourImpl creates the instance on first activation, and
 * the engine must exist by then.
 */
#include "lib/behaviour/instance.h"

#include "lib/behaviour/engine.h"
#include "lib/behaviour/graph.h"
#include "lib/behaviour/host.h"
#include "lib/behaviour/library.h"
#include "lib/behaviour/limits.h"
#include "lib/behaviour/pools.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A queue node: the graph action's index and the next node (index + 1).
struct QueueNode {
    std::uint32_t action;
    std::uint32_t next;
};

BehaviourInstance* InstanceOf(BehaviourActivation* activation) {
    return static_cast<BehaviourInstance*>(activation->owner);
}

// The context of every node activation: the instance is the activation's owner.
class NodeContextImpl final : public BehaviourContext {
public:
    void Signal(BehaviourActivation* a, std::uint32_t event) override {
        InstanceOf(a)->Signal(a, event);
    }
    const void* GetInput(BehaviourActivation* a, std::uint32_t k) override {
        return InstanceOf(a)->GetInput(a, k);
    }
    std::uint32_t SetOutput(BehaviourActivation* a, std::uint32_t k, const void* s) override {
        return InstanceOf(a)->SetOutput(a, k, s);
    }
    std::uint32_t ExtraInputEvents(BehaviourActivation* a) override {
        return Node(a).extraInputEvents;
    }
    std::uint32_t ExtraOutputEvents(BehaviourActivation* a) override {
        return Node(a).extraOutputEvents;
    }
    std::uint32_t ExtraInputValues(BehaviourActivation* a) override {
        return Node(a).extraInputValues;
    }
    std::uint32_t ExtraOutputValues(BehaviourActivation* a) override {
        return Node(a).extraOutputValues;
    }

private:
    static const GraphNode& Node(BehaviourActivation* a) {
        return InstanceOf(a)->Graph()->nodes[a->nodeIndex];
    }
};

NodeContextImpl g_nodeContext;

} // namespace

BehaviourContext* BehaviourInstance::NodeContext() {
    return &g_nodeContext;
}

BehaviourInstance::BehaviourInstance(const BehaviourGraph* graph, BehaviourActivation* parent)
    : BehaviourContainer(kGraphInstanceMagic), m_graph(graph), m_parent(parent->Handle()) {
    // Zero is meaningful here: a cache entry of 0 means not computed, and output blocks read as
    // zeros until a node writes them.
    std::memset(Base() + sizeof(*this), 0, graph->instanceSize - sizeof(*this));
    for (std::uint32_t n = 0; n < graph->nodes.size(); ++n) {
        const GraphNode& node = graph->nodes[n];
        // A slot is two words: the handle of the node's activation, 0 until there is one, and the
        // offset of its block table.
        std::uint32_t* slot = Word(graph->slotsOffset + 8 * n);
        slot[0] = 0;
        slot[1] = node.blockTable;
        for (std::size_t b = 0; b < node.blockOffsets.size(); ++b)
            *Word(node.blockTable + 4 * std::uint32_t(b)) = node.blockOffsets[b];
    }
}

BehaviourInstance::~BehaviourInstance() {
    // Clear runs first, so that any action queued while it works is released by DropQueue as well.
    Clear();
    DropQueue();
}

BehaviourActivation* BehaviourInstance::Parent() const {
    return BehaviourActivation::FromHandle(m_parent);
}

ActivationSlot* BehaviourInstance::NodeSlot(std::uint32_t node) {
    return Word(m_graph->slotsOffset + 8 * node);
}

std::uint8_t* BehaviourInstance::NodeBlock(std::uint32_t node, std::uint32_t block) {
    const std::uint32_t table = Word(m_graph->slotsOffset + 8 * node)[1];
    return Base() + *Word(table + 4 * block);
}

void BehaviourInstance::DropQueue() {
    CMemoryPool* pool = OXAENGINE_GetEngine()->queuePool;
    if (!pool)
        m_queueHead = 0; // the engine stopped first: its nodes went with the pool
    while (m_queueHead) {
        auto* node = static_cast<QueueNode*>(pool->BlockAt(m_queueHead - 1));
        m_queueHead = node->next;
        pool->Free(node);
    }
    m_queueTail = 0;
}

// Appends at the tail, so actions run in the order they were queued. Links store the pool index
// plus one, leaving 0 for the end: block 4 is linked as 5.
bool BehaviourInstance::Queue(std::uint32_t index) {
    CMemoryPool* pool = OXAENGINE_GetEngine()->queuePool;
    auto* node = pool ? static_cast<QueueNode*>(pool->Alloc()) : nullptr;
    if (!node) {
        OXAENGINE_Logf("OXAENGINE: BehaviourInstance::Queue - no queue node is left; an action "
                       "of graph %u is dropped\n",
                       m_graph->id);
        return false;
    }
    *node = QueueNode{index, 0};
    const std::uint32_t handle = std::uint32_t(pool->IndexOf(node)) + 1;
    if (m_queueTail)
        static_cast<QueueNode*>(pool->BlockAt(m_queueTail - 1))->next = handle;
    else
        m_queueHead = handle;
    m_queueTail = handle;
    return true;
}

void BehaviourInstance::Update(float seconds) {
    BehaviourActivation* parent = Parent();
    // A graph nested in another graph only updates its nodes here. Its queue is drained by the
    // enclosing graph's ProcessQueue, so the outermost graph sets the budget.
    if (parent && parent->owner && parent->owner->Magic() == kGraphInstanceMagic) {
        BehaviourContainer::Update(seconds);
        return;
    }
    BehaviourEngine* engine = OXAENGINE_GetEngine();
    engine->actionBudget = kMaxActionsPerPass;
    // This pass runs what was queued since the last update, before the nodes are updated. The
    // second pass runs what they signal meanwhile, without waiting for another update.
    ProcessQueue();
    BehaviourContainer::Update(seconds);
    engine->actionBudget = kMaxActionsPerPass;
    ProcessQueue();
}

void BehaviourInstance::ProcessQueue() {
    BehaviourEngine* engine = OXAENGINE_GetEngine();
    CMemoryPool* pool = engine->queuePool;
    // Inputs from the parent can change without a SetOutput here, so cached calls count as stale
    // at the start of each pass.
    m_dirty = true;
    bool ran;
    do {
        // Nested graphs go first because their signals can add to this queue. The outer loop
        // repeats while this queue had work, as its actions may have queued more in a nested
        // graph.
        for (std::uint32_t n = 0; n < m_graph->nodes.size(); ++n) {
            BehaviourActivation* child = BehaviourActivation::FromHandle(*NodeSlot(n));
            if (child && child->active && child->decl->impl->Kind() == kScriptBehaviourKind &&
                child->block)
                static_cast<BehaviourInstance*>(child->block)->ProcessQueue();
        }
        ran = m_queueHead != 0;
        while (m_queueHead) {
            if (engine->actionBudget == 0) {
                OXAENGINE_Logf("OXAENGINE: BehaviourInstance::ProcessQueue - graph %u ran %u "
                               "actions without yielding; the rest are dropped\n",
                               m_graph->id, kMaxActionsPerPass);
                DropQueue();
                ran = false;
                break;
            }
            --engine->actionBudget;
            auto* node = static_cast<QueueNode*>(pool->BlockAt(m_queueHead - 1));
            // The index is copied out and the node freed before the action runs, as the action may
            // queue more and need a free node. The tail is reset with the last node so that Queue
            // starts a new list.
            const std::uint32_t action = node->action;
            m_queueHead = node->next;
            if (!m_queueHead)
                m_queueTail = 0;
            pool->Free(node);
            RunAction(m_graph->actions[action]);
        }
    } while (ran);
    // The graph counts as active as long as one of its nodes is, and turns inactive when a pass
    // ends with none.
    if (BehaviourActivation* parent = Parent()) {
        bool any = false;
        for (std::uint32_t n = 0; n < m_graph->nodes.size() && !any; ++n) {
            BehaviourActivation* child = BehaviourActivation::FromHandle(*NodeSlot(n));
            any = child && child->active;
        }
        parent->active = any;
    }
}

void BehaviourInstance::RunAction(const GraphWord& action) {
    switch (action.kind) {
    case ACTION_ACTIVATE:
        ActivateNode(NodeSlot(action.a), m_graph->nodes[action.a].decl, action.b, NodeContext(),
                     action.a);
        break;
    case ACTION_SIGNAL:
        if (BehaviourActivation* parent = Parent())
            parent->Signal(action.a);
        break;
    case ACTION_OUTPUT:
        if (BehaviourActivation* parent = Parent()) {
            const void* value = EvaluateValue(m_graph->outputs[action.a]);
            // BehaviourInstance::SetOutput ignores a null source, which would leave the old output
            // in place, so a missing value is passed as the null value.
            parent->SetOutput(action.a, value ? value : BehaviourNullValue());
        }
        break;
    default:
        break;
    }
}

void BehaviourInstance::Signal(BehaviourActivation* activation, std::uint32_t event) {
    const GraphNode& node = m_graph->nodes[activation->nodeIndex];
    // The action is queued, not run, so the signalling node's own code goes on first. With
    // firstAction 5, event 1 queues action 6.
    if (event < node.actionCount)
        Queue(node.firstAction + event);
}

const void* BehaviourInstance::GetInput(BehaviourActivation* activation, std::uint32_t k) {
    const GraphNode& node = m_graph->nodes[activation->nodeIndex];
    if (k >= node.inputs.size())
        return BehaviourNullValue();
    const void* value = EvaluateValue(node.inputs[k]);
    return value ? value : BehaviourNullValue();
}

std::uint32_t BehaviourInstance::SetOutput(BehaviourActivation* activation, std::uint32_t k,
                                           const void* source) {
    const GraphNode& node = m_graph->nodes[activation->nodeIndex];
    if (k >= node.blockSizes.size() || !source)
        return 0;
    const std::uint32_t size = node.blockSizes[k];
    // The block's size decides how much is read, so source must have that many bytes. memmove
    // allows for a source inside the same instance, such as a node output obtained through
    // GetInput.
    std::memmove(NodeBlock(activation->nodeIndex, k), source, size);
    m_dirty = true;
    return size;
}

const void* BehaviourInstance::EvaluateValue(const GraphWord& ref) {
    switch (ref.kind) {
    case VALUE_NULL:
        return BehaviourNullValue();
    case VALUE_NODE:
        return NodeBlock(ref.a, ref.b);
    case VALUE_CALL: {
        // An entry is the result's offset in the scratch ring plus one, so a result at offset 0 is
        // kept as 1, and 0 means not computed. After a SetOutput or at a new pass, the next call
        // reference clears the whole cache if anything was stored in it.
        std::uint32_t* cache = Word(m_graph->cacheOffset);
        if (m_dirty && m_cacheValid) {
            std::fill(cache, cache + m_graph->calls.size(), 0u);
            m_dirty = m_cacheValid = false;
        } else {
            m_dirty = false;
            if (cache[ref.a])
                return OXAENGINE_GetEngine()->scratch->Data() + cache[ref.a] - 1;
        }
        const GraphCall& call = m_graph->calls[ref.a];
        // The address array stays on the stack: arguments that call functions
        // take scratch as they are evaluated, and the ring may wrap under it.
        const void* args[kMaxArguments + 5];
        const std::uint32_t count = std::uint32_t(call.arguments.size());
        // Five entries past the last argument also point at the null value, so an Evaluate that
        // reads a little beyond its arguments still finds a valid address. With 3 arguments,
        // args[0] to args[7] are set.
        for (std::uint32_t i = 0; i < count + 5; ++i)
            args[i] = BehaviourNullValue();
        for (std::uint32_t i = 0; i < count; ++i) {
            const void* value = EvaluateValue(call.arguments[i]);
            args[i] = value ? value : BehaviourNullValue();
        }
        // The result is allocated after the arguments, which may take scratch themselves. On
        // failure nothing is cached, so a later reference tries again.
        CCircularMemoryPool* ring = OXAENGINE_GetEngine()->scratch;
        auto* result = static_cast<std::uint8_t*>(ring->Alloc(call.decl->resultSize));
        if (!result)
            return BehaviourNullValue();
        call.decl->impl->Evaluate(args, result, call.extraArguments, call.decl->resultSize);
        cache[ref.a] = std::uint32_t(result - ring->Data()) + 1;
        m_cacheValid = true;
        return result;
    }
    case VALUE_INPUT:
        if (BehaviourActivation* parent = Parent())
            return parent->GetInput(ref.a);
        return BehaviourNullValue();
    case VALUE_CONSTANT:
        return m_graph->constants[ref.a].get();
    default:
        return nullptr;
    }
}

void ScriptBehaviourImpl::Activate(BehaviourActivation* activation, std::uint32_t inputEvent) {
    if (!activation->block) {
        const std::uint32_t id = activation->decl->id;
        BehaviourLibrary* library = activation->decl->library;
        // A number below Low wraps to a large index and fails the range test like one past the
        // end. With Low 100, number 103 gives 3.
        const std::uint32_t index = BehaviourNumber(id) - library->Low();
        const BehaviourGraph* graph =
            index < library->graphTable.size() ? library->graphTable[index] : nullptr;
        if (!graph) {
            OXAENGINE_Logf("OXAENGINE: ScriptBehaviourImpl::Activate - behaviour %u has no "
                           "graph\n",
                           id);
            return;
        }
        void* block = activation->AllocBlock(graph->instanceSize);
        if (!block) {
            OXAENGINE_Logf("OXAENGINE: ScriptBehaviourImpl::Activate - no block of %u bytes for "
                           "graph %u\n",
                           graph->instanceSize, id);
            return;
        }
        new (block) BehaviourInstance(graph, activation);
    }
    auto* instance = static_cast<BehaviourInstance*>(activation->block);
    // The event number doubles as an index in the graph's actions, where input events come first.
    // An event out of range still activates the graph but queues nothing.
    if (inputEvent < activation->decl->inputEvents)
        instance->Queue(inputEvent);
    // Set before any node runs, because an enclosing graph's ProcessQueue skips inactive children
    // and would leave the queue untouched. The instance's own ProcessQueue later replaces it with
    // the state of its nodes.
    activation->active = true;
}

void ScriptBehaviourImpl::Update(BehaviourActivation* activation, float seconds) {
    if (activation->block)
        static_cast<BehaviourInstance*>(activation->block)->Update(seconds);
}

void ScriptBehaviourImpl::Release(BehaviourActivation* activation) {
    // Ends the object built by placement new in Activate; the block's memory is not returned here.
    if (activation->block)
        static_cast<BehaviourInstance*>(activation->block)->~BehaviourInstance();
}
