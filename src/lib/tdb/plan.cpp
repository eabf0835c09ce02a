// The planner: an index and a positioning comparison for every table of a query.
#include "lib/tdb/errors.h"
#include "lib/tdb/expr.h"
#include "lib/tdb/index.h"
#include "lib/tdb/query.h"
#include "lib/tdb/table.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

namespace {
// Callers clamp the count from VRDB_andterms to this, so comparisons past the 64th play no part in
// choosing an index.
constexpr std::uint32_t kMaxTerms = 64;

// These comparisons confine the matches to one stretch of an ordered index; the others, such as
// not equal, do not.
bool positioning(std::uint32_t op) {
    return op == VRDB_OP_LT || op == VRDB_OP_LE || op == VRDB_OP_EQ || op == VRDB_OP_GT ||
           op == VRDB_OP_GE;
}

// Matches by meaning through VRDB_samecomparison, since an index's condition and a query's are
// separate nodes.
bool amongterms(const VRDB_Node* const* terms, std::uint32_t n, const VRDB_Node* c) {
    for (std::uint32_t i = 0; i < n; ++i)
        if (VRDB_samecomparison(terms[i], c))
            return true;
    return false;
}

// Fields whose values the comparisons read the same way.
bool sametype(const VRDB_Table* a, std::uint32_t fa, const VRDB_Table* b, std::uint32_t fb) {
    // Types numbered above VRDB_FT_FLOAT count as unsigned.
    const auto kind = [](std::uint32_t t) { return t <= VRDB_FT_FLOAT ? t : VRDB_FT_UNSIGNED; };
    return kind(a->fields[fa].type) == kind(b->fields[fb].type);
}

// Both characters (text or bytes) or both numbers: an index on one can be
// positioned by the other's value as the comparison reads it.
bool samekind(const VRDB_Table* a, std::uint32_t fa, const VRDB_Table* b, std::uint32_t fb) {
    const auto chars = [](std::uint32_t t) { return t == VRDB_FT_TEXT || t == VRDB_FT_BYTES; };
    return chars(a->fields[fa].type) == chars(b->fields[fb].type);
}

// Returns 0 when walking ix already yields the wanted order, or none is wanted, and base
// otherwise. The order must be a leading part of the keys with the same directions: A, B is served
// by keys A, B, C but not by B, A. Reads position, which VRDB_planone fills in beforehand.
std::uint32_t ordercost(std::uint32_t base, const VRDB_OrderItem* order, const VRDB_Index* ix) {
    if (!order || order[0].field == VRDB_END)
        return 0;
    std::uint32_t i = 0;
    for (; order[i].field != VRDB_END; ++i) {
        if (i >= ix->tree.keycount)
            return base;
        const VRDB_Key& k = ix->keys[i];
        if (k.field != order[i].position || k.ascending != (order[i].descending == 0))
            return base;
    }
    return 0;
}

// Puts distinct slot numbers in ascending order through a bit per slot: an
// index keyed by the slot is then built from them as they come.
void inslotorder(std::vector<std::uint16_t>& slots) {
    static std::vector<std::uint64_t> bits;
    std::uint16_t top = 0;
    for (const std::uint16_t s : slots)
        top = std::max(top, s);
    bits.assign(top / 64u + 1, 0);
    // Slot 130 sets bit 2 of word 2.
    for (const std::uint16_t s : slots)
        bits[s >> 6] |= std::uint64_t{1} << (s & 63);
    std::size_t k = 0;
    for (std::size_t w = 0; w < bits.size(); ++w)
        for (std::uint64_t word = bits[w]; word; word &= word - 1)
            slots[k++] = static_cast<std::uint16_t>(w * 64 + std::countr_zero(word));
    slots.resize(k);
}

// Fills a temporary index through the best index (from its range start) or
// from every live slot; the index's own condition keeps failing records out.
std::uint32_t filltemp(VRDB_Index* tix, VRDB_Query* q, VRDB_Index* via, const VRDB_Node* pos) {
    VRDB_Table* t = tix->table;
    if (!via)
        return VRDB_indexfill(tix);
    VRDB_TreeEntry* e;
    VRDB_Probe probe;
    if (pos) {
        VRDB_Eval v;
        // The operand is read once, and this probe then serves the whole walk.
        VRDB_readoperand(&pos->right, &v, q->tables, q->slots);
        probe = VRDB_Probe{v.value, v.ptr, v.length};
        e = VRDB_treeseek(&via->tree, probe, pos->op);
    } else {
        e = VRDB_treefirst(&via->tree);
    }
    // Kept from call to call: a cursor's declaration allocates nothing here.
    static std::vector<std::uint16_t> slots;
    slots.clear();
    VRDB_Filter posfilter{}, restfilter{};
    // The shape says how the walk ends: VRDB_RANGE_ONE after the first entry, VRDB_RANGE_TEST by
    // testing the position on each entry, otherwise at the end of the index.
    const VRDB_Range range =
        pos ? VRDB_rangeshape(&via->tree, pos->op, !via->duplicates) : VRDB_RANGE_OPEN;
    // Every slot kept passes the position: when the condition is the position
    // and at most one more truth value, that one is all there is to test.
    const VRDB_Node* rest = nullptr;
    const bool split = VRDB_splitand(q->t[0].condition, pos, &rest);
    for (; e; e = VRDB_treenext(&via->tree, e)) {
        // The filters read the record through q->slots, so the slot must be set before they run.
        q->slots[0] = e->slot;
        if (range == VRDB_RANGE_TEST && !VRDB_filterholds(posfilter, pos, q->tables, q->slots)) {
            // A failing entry that still lies within the range is skipped; one outside it ends the
            // walk, as later keys lie further out.
            if (VRDB_withinrange(&via->tree, e, probe, pos->op))
                continue;
            break;
        }
        if (!VRDB_isdeleted(t, e->slot) &&
            (!split || !rest || VRDB_filterholds(restfilter, rest, q->tables, q->slots)))
            slots.push_back(e->slot);
        if (range == VRDB_RANGE_ONE)
            break;
    }
    // A temporary index keyed by the ascending slot alone gets its entries in key order this way.
    if (tix->tree.keycount == 1 && tix->keys[0].field == VRDB_SLOTKEY && tix->keys[0].ascending)
        inslotorder(slots);
    // With split false the walk has not tested the rest of the condition, and the last argument
    // tells the insert so.
    return VRDB_indexinsertall(tix, slots.data(), static_cast<std::uint32_t>(slots.size()), split);
}
} // namespace

// Rates ix for one table; lower is better and VRDB_UNUSABLE rules it out. An index whose condition
// equals the whole query condition costs 0, or 1 if it misses the wanted order. Positioning costs
// 2 in an index without duplicates and the entry count in one with them. Walking a small index
// unpositioned costs its count plus 65535.
std::uint32_t VRDB_plancost(const VRDB_Node* cond, const VRDB_OrderItem* order,
                            const VRDB_Index* ix, std::uint32_t tpos, const VRDB_Node** position) {
    *position = nullptr;
    const bool hasorder = order && order[0].field != VRDB_END;
    if (!cond && !hasorder)
        return VRDB_UNUSABLE;
    // With no condition every live record is wanted, so an index that leaves some out cannot
    // serve, and a full one helps just by its order.
    if (!cond)
        return ix->condition ? VRDB_UNUSABLE : ordercost(VRDB_UNUSABLE, order, ix);
    const VRDB_Node* terms[kMaxTerms];
    std::uint32_t n = VRDB_andterms(cond, terms, kMaxTerms);
    if (n > kMaxTerms)
        n = kMaxTerms;
    if (ix->condition) {
        if (VRDB_samecomparison(cond, ix->condition))
            return ordercost(1, order, ix);
        // Unless the query demands the index's own condition too, the index may lack records the
        // query wants.
        if (!amongterms(terms, n, ix->condition))
            return VRDB_UNUSABLE;
    }
    const VRDB_Key& first = ix->keys[0];
    for (std::uint32_t i = 0; i < n; ++i) {
        const VRDB_Node* c = terms[i];
        // A position needs this table's field on the left, equal to the index's first key, and a
        // right side of a kind up to VRDB_K_FLOAT. The first such term wins.
        if (positioning(c->op) && c->left.kind == VRDB_K_FIELD && c->left.aux == tpos &&
            first.field != VRDB_SLOTKEY && c->left.value == first.field &&
            c->right.kind <= VRDB_K_FLOAT) {
            *position = c;
            return ix->duplicates ? ix->count() : 2;
        }
    }
    // Worth walking when it holds at most half of the live records: 100 entries against 300 live
    // cost 65635, which ranks behind smaller positioned costs.
    if (ix->count() <= ix->table->live() / 2)
        return ix->count() + 65535u;
    return VRDB_UNUSABLE;
}

namespace {
// Once the index and position are chosen: what the walk may leave untested.
void settle(VRDB_QueryTable& qt, bool covers) {
    // Without both an index and a position there is no range to rely on, so the shape falls back
    // to testing.
    qt.range = qt.index && qt.position
                   ? VRDB_rangeshape(&qt.index->tree, qt.position->op, !qt.index->duplicates)
                   : VRDB_RANGE_TEST;
    // True when the position is the whole condition, leaving nothing else to test.
    qt.poscovers = qt.position && covers;
}
} // namespace

// Picks the cheapest index for a single table. With allowtemp, anything short of cost 0 is
// replaced by a temporary index filled through the best one found.
std::uint32_t VRDB_planone(VRDB_Query* q, VRDB_OrderItem* order, bool allowtemp) {
    VRDB_QueryTable& qt = q->t[0];
    VRDB_Table* t = qt.table;
    qt.index = nullptr;
    qt.position = nullptr;
    settle(qt, false);
    for (VRDB_OrderItem* o = order; o && o->field != VRDB_END; ++o) {
        // ordercost compares these positions with the index keys, so they must be resolved before
        // the indexes are rated.
        o->position = VRDB_findfield(t, o->field);
        if (o->position == VRDB_NOFIELD)
            return VRDB_ENOFIELD;
    }
    const bool hasorder = order && order[0].field != VRDB_END;
    if (!qt.condition && !hasorder)
        return VRDB_OK;
    std::uint32_t best = VRDB_UNUSABLE;
    VRDB_Index* bestix = nullptr;
    const VRDB_Node* bestpos = nullptr;
    for (VRDB_Index* ix = t->indexes; ix; ix = ix->next) {
        if (ix->key == 0)
            continue; // dropped while in use
        const VRDB_Node* pos = nullptr;
        const std::uint32_t cost = VRDB_plancost(qt.condition, order, ix, 0, &pos);
        // The strict test keeps the earlier index on a tie and never picks one rated
        // VRDB_UNUSABLE.
        if (cost < best) {
            best = cost;
            bestix = ix;
            bestpos = pos;
            if (cost == 0)
                break;
        }
    }
    // Without allowtemp the best index is taken even if it misses the order, and bestix may be
    // null when none qualifies.
    if (best == 0 || !allowtemp) {
        qt.index = bestix;
        qt.position = bestpos;
        // Compares node addresses; if both are null, settle still reports no cover because it asks
        // for a position.
        settle(qt, bestpos == qt.condition);
        return VRDB_OK;
    }
    VRDB_Index* tix = nullptr;
    std::uint32_t rc = VRDB_tempindex(&tix, t, hasorder ? order : nullptr, qt.condition);
    if (rc != VRDB_OK)
        return rc;
    rc = filltemp(tix, q, bestix, bestpos);
    if (rc != VRDB_OK) {
        VRDB_indexfree(tix);
        return rc;
    }
    // The position stays null: the temporary index holds the matching records already, so it is
    // walked from end to end.
    qt.index = tix;
    return VRDB_OK;
}

// Plans the tables in query order. A table may be positioned by a field of a table before it,
// whose current record is known by then; the first table has none before it and is rated as in a
// single-table query.
std::uint32_t VRDB_planjoin(VRDB_Query* q) {
    for (std::uint32_t ti = 0; ti < q->count; ++ti) {
        VRDB_QueryTable& qt = q->t[ti];
        qt.index = nullptr;
        qt.position = nullptr;
        settle(qt, false);
        if (!qt.condition)
            continue;
        const VRDB_Node* terms[kMaxTerms];
        std::uint32_t n = VRDB_andterms(qt.condition, terms, kMaxTerms);
        if (n > kMaxTerms)
            n = kMaxTerms;
        std::uint32_t best = VRDB_UNUSABLE;
        if (ti == 0) {
            for (VRDB_Index* ix = qt.table->indexes; ix; ix = ix->next) {
                if (ix->key == 0)
                    continue;
                const VRDB_Node* pos = nullptr;
                const std::uint32_t cost = VRDB_plancost(qt.condition, nullptr, ix, 0, &pos);
                if (cost < best) {
                    best = cost;
                    qt.index = ix;
                    qt.position = pos;
                    if (cost == 0)
                        break;
                }
            }
            settle(qt, qt.position == qt.condition);
            continue;
        }
        // The join comparison: this table's field against another table's field.
        // The condition keeps its own form; a turned copy only positions the index.
        const VRDB_Node* jc = nullptr;
        const VRDB_Node* jcterm = nullptr; // jc as the condition holds it
        for (std::uint32_t i = 0; i < n && !jc; ++i) {
            const VRDB_Node* c = terms[i];
            if (!positioning(c->op) || c->left.kind != VRDB_K_FIELD ||
                c->right.kind != VRDB_K_FIELD)
                continue;
            if (c->left.aux == ti && c->right.aux < ti &&
                samekind(q->tables[ti], c->left.value, q->tables[c->right.aux], c->right.value)) {
                // Usable as written: this table's field is on the left and the earlier table's on
                // the right.
                jc = jcterm = c;
            } else if (c->right.aux == ti && c->left.aux < ti &&
                       sametype(q->tables[ti], c->right.value, q->tables[c->left.aux],
                                c->left.value)) {
                // The right operand is read as the left's type: turning the
                // comparison around keeps its meaning only between equal types.
                qt.joinpos = *c;
                std::swap(qt.joinpos.left, qt.joinpos.right);
                qt.joinpos.op = VRDB_mirror(c->op);
                jc = &qt.joinpos;
                jcterm = c;
            }
        }
        // Tested against the term the condition holds, since a turned copy has another address.
        const bool alone = jc && qt.condition == jcterm;
        for (VRDB_Index* ix = qt.table->indexes; ix; ix = ix->next) {
            if (ix->key == 0)
                continue;
            std::uint32_t cost = VRDB_UNUSABLE;
            const bool among = ix->condition && amongterms(terms, n, ix->condition);
            // A first key on the join field allows positioning: free if the join is the whole
            // condition and the index unconditional, else the entry count. A conditional index
            // needs its condition among the terms.
            if (jc && ix->keys[0].field == jc->left.value) {
                if (!ix->condition)
                    cost = alone ? 0 : ix->count();
                else if (among && !alone)
                    cost = ix->count();
            } else if (!alone && among) {
                cost = ix->count() + 65535u;
            }
            if (cost < best) {
                best = cost;
                qt.index = ix;
                // Costs from 65535 up belong to indexes that are walked without a position.
                qt.position = cost < 65535u ? jc : nullptr;
                if (cost == 0)
                    break;
            }
        }
        settle(qt, alone);
    }
    return VRDB_OK;
}

namespace {
// The indexes of t as a memo knows them; false when it cannot hold them all.
bool sameindexes(const VRDB_Table* t, const VRDB_PlanMemo& m) {
    std::uint32_t n = 0;
    for (const VRDB_Index* ix = t->indexes; ix; ix = ix->next, ++n) {
        if (n == VRDB_PlanMemo::kIndexes || ix->serial != m.serial[n] || ix->key != m.key[n] ||
            ix->tree.generation != m.entries[n])
            return false;
    }
    return n == m.indexes;
}
} // namespace

// Records a finished single-table plan for VRDB_planrecall. The table is cleared first and set
// last, so leaving early means an empty memo.
void VRDB_plankeep(const VRDB_Query* q, VRDB_PlanMemo* m) {
    m->table = nullptr;
    if (q->count != 1)
        return;
    const VRDB_QueryTable& qt = q->t[0];
    // The position is kept as its number among the terms, because a later query has its own nodes;
    // -1 means no position.
    std::int32_t term = -1;
    if (qt.position) {
        const VRDB_Node* terms[kMaxTerms];
        std::uint32_t n = VRDB_andterms(qt.condition, terms, kMaxTerms);
        for (std::uint32_t i = 0; i < n && i < kMaxTerms && term < 0; ++i)
            if (terms[i] == qt.position)
                term = static_cast<std::int32_t>(i);
        // A position that is not among the first 64 terms cannot be named by number, so nothing is
        // kept.
        if (term < 0)
            return;
    }
    std::uint32_t n = 0;
    for (const VRDB_Index* ix = qt.table->indexes; ix; ix = ix->next, ++n) {
        if (n == VRDB_PlanMemo::kIndexes)
            return;
        m->serial[n] = ix->serial;
        m->key[n] = ix->key;
        m->entries[n] = ix->tree.generation;
    }
    m->indexes = n;
    m->generation = qt.table->generation;
    m->index = qt.index;
    m->term = term;
    m->table = qt.table;
}

// Restores a kept plan if the table, its generation and its indexes are unchanged. On false the
// query is left untouched and must be planned anew. Just the term's number is checked, so the
// condition must have the same shape as the one the memo was made from.
bool VRDB_planrecall(VRDB_Query* q, const VRDB_PlanMemo& m) {
    VRDB_QueryTable& qt = q->t[0];
    if (q->count != 1 || !m.table || m.table != qt.table || m.generation != qt.table->generation ||
        !sameindexes(qt.table, m))
        return false;
    const VRDB_Node* position = nullptr;
    if (m.term >= 0) {
        const VRDB_Node* terms[kMaxTerms];
        const std::uint32_t n = VRDB_andterms(qt.condition, terms, kMaxTerms);
        // This condition may have fewer terms than the remembered one.
        if (static_cast<std::uint32_t>(m.term) >= n ||
            static_cast<std::uint32_t>(m.term) >= kMaxTerms)
            return false;
        position = terms[m.term];
    }
    qt.index = const_cast<VRDB_Index*>(m.index);
    qt.position = position;
    settle(qt, position && position == qt.condition);
    return true;
}

// Passes neither an order nor leave for a temporary index, so a single table gets one of its own
// indexes or none.
std::uint32_t VRDB_queryplan(VRDB_Query* q) {
    return q->count == 1 ? VRDB_planone(q, nullptr, false) : VRDB_planjoin(q);
}
