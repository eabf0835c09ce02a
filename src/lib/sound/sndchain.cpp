/*
 * Keeps processing nodes in a doubly linked list of SndRef links, sorted by order key from the
 * mixer end to the source. Audio is requested at the mixer end: a node's process calls
 * SNDCHAIN_pull, which runs the node upstream of it. Insertion and removal must update both
 * directions and the head.
 */
#include "lib/sound/sndchain.h"

#include "lib/sound/sndheap.h"

int SNDCHAIN_process(SndChainNode* node, int n, float* work, float* out) {
    if (!node || !node->process || n <= 0)
        return 0;
    return node->process(node, n, work, out, node->flag);
}

int SNDCHAIN_pull(SndChainNode* node, int n, float* dest, float* scratch) {
    if (!node)
        return 0;
    return SNDCHAIN_process(SNDHEAP_get<SndChainNode>(node->upstream), n, scratch, dest);
}

// Stops at the first key that is not smaller, so a node with an equal key lands on the mixer side
// of the existing one. Inserting 80 into 40, 160, 240 leaves below at 40 and at on 160.
void SNDCHAIN_insert(SndRef* head, SndChainNode* node) {
    if (!head || !node)
        return;
    const SndRef ref = SNDHEAP_ref(node);
    SndChainNode* below = nullptr; // the node that will pull from the new one
    SndRef at = *head;
    while (SndChainNode* n = SNDHEAP_get<SndChainNode>(at)) {
        if (n->order >= node->order)
            break;
        below = n;
        at = n->upstream;
    }
    node->upstream = at;
    node->downstream = below ? SNDHEAP_ref(below) : SNDREF_NULL;
    if (SndChainNode* above = SNDHEAP_get<SndChainNode>(at))
        above->downstream = ref;
    if (below)
        below->upstream = ref;
    else
        *head = ref;
}

// Unlinks the node without freeing it or calling its cleanup. A node not found from this head is
// left untouched.
void SNDCHAIN_remove(SndRef* head, SndChainNode* node) {
    if (!head || !node)
        return;
    const SndRef ref = SNDHEAP_ref(node);
    SndChainNode* below = nullptr;
    SndRef at = *head;
    while (at != SNDREF_NULL && at != ref) {
        below = SNDHEAP_get<SndChainNode>(at);
        if (!below)
            return;
        at = below->upstream;
    }
    if (at != ref)
        return;
    if (below)
        below->upstream = node->upstream;
    else
        *head = node->upstream;
    if (SndChainNode* above = SNDHEAP_get<SndChainNode>(node->upstream))
        above->downstream = below ? SNDHEAP_ref(below) : SNDREF_NULL;
    node->upstream = node->downstream = SNDREF_NULL;
}

// Input 1 uses the upstream link and input 2 the second link. The argument link is only checked to
// be 1 or 2.
int SNDCHAIN_connect(SndChainNode* source, SndChainNode* target, int link, int input) {
    if (!source || !target || (link != 1 && link != 2) || (input != 1 && input != 2))
        return -1;
    SndRef& slot = input == 1 ? target->upstream : target->second;
    if (slot != SNDREF_NULL)
        return -1;
    slot = SNDHEAP_ref(source);
    source->downstream = SNDHEAP_ref(target);
    return 0;
}

void SNDCHAIN_free(SndRef* head) {
    if (!head)
        return;
    SndRef at = *head;
    *head = SNDREF_NULL;
    // Bounded by what the block can hold, so a damaged link cannot loop for ever.
    for (int guard = 0; at != SNDREF_NULL && guard < 1 << 20; ++guard) {
        SndChainNode* n = SNDHEAP_get<SndChainNode>(at);
        if (!n)
            break;
        // The link must be read before cleanup and free, after which the node is gone. Only
        // upstream links are followed, not second.
        at = n->upstream;
        if (n->cleanup)
            n->cleanup(n);
        SNDHEAP_free(n);
    }
}
