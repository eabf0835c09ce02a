// Differential test: random tables, indexes and statements run through the
// table database and through SQLite, with the query language's own rules
// written into the SQL (the right operand read as the left operand's type,
// text compared over the shorter known length, a missing left-join row read
// as 0 or empty text, and/or right-associative with one precedence, sums
// wrapping at 2^32). Every change is followed by a comparison of whole tables;
// a mismatch is reported with its seed and a shortened statement list.
//
// HOCKEY_DIFFTEST_RUNS sets the number of seeds (default 60),
// HOCKEY_DIFFTEST_SEED the first seed (default 1).
#include "lib/tdb/database.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"
#include "lib/tdb/table.h"
#include "tdbfixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {
// One column of a random table, in a form both engines can be given. Text of a width holds width /
// 8 characters, so 32 bits are four.
struct Field {
    std::string name; // four characters
    std::uint32_t type = VRDB_FT_UNSIGNED;
    std::uint32_t width = 16; // bits
    bool text() const { return type == VRDB_FT_TEXT; }
    // Cuts the padding underscores and lowers the case: "K___" becomes "k" and "F1__" becomes
    // "f1".
    std::string sql() const {
        std::string s = name.substr(0, name.find('_'));
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
};

struct Table {
    std::string name;
    std::vector<Field> fields; // fields[0] is the key K___, never updated
    // Only the second letter tells the tables apart; adding 32 lowers it in ASCII, so "TA__"
    // becomes "ta".
    std::string sql() const { return "t" + std::string(1, static_cast<char>(name[1] + 32)); }
};

// One field of a statement's table list: the table's place in the list and the field.
struct Ref {
    int table = 0; // index into the schema
    // Index into that table's fields; 0 is the key.
    int field = 0;
};

// Runner::step() branches on this. Everything up to Index goes through change() and ends in a
// comparison of whole tables; Aggregate and Cursor compare only their own results.
enum class Kind { Insert, Update, Delete, DeleteJoin, Index, Aggregate, Cursor };

// One statement in both languages. The two texts must mean the same thing, because any difference
// in meaning is reported as a mismatch between the engines.
struct Op {
    Op(Kind k, std::string o, std::string s) : kind(k), ours(std::move(o)), sql(std::move(s)) {}
    Kind kind;
    std::string ours;
    std::string sql;
    // Value for the %i placeholder in ours; it stays 0 for statements that make no index.
    std::uint32_t indexname = 0;
    std::vector<Ref> columns; // cursor: fetched fields, in SQL column order
    std::vector<int> keys;    // cursor: columns of the ordering, in order
};

// Gives the number a field of this type and width holds after these bits are stored in it: cut to
// the width, then sign-extended. Signed, 8 bits, 0xFD: v is 253 with its top bit set, so 253 - 255
// - 1 = -3. Unsigned, 4 bits, 17: 17 & 15 = 1. It serves both the SQL literals and the values read
// back, so the two sides are compared in one form.
std::int64_t normalise(const Field& f, std::uint32_t bits) {
    const std::uint64_t mask = f.width >= 32 ? 0xFFFFFFFFull : (1ull << f.width) - 1;
    const std::uint64_t v = bits & mask;
    if (f.type == VRDB_FT_SIGNED && (v >> (f.width - 1)) & 1)
        return static_cast<std::int64_t>(v) - static_cast<std::int64_t>(mask) - 1;
    return static_cast<std::int64_t>(v);
}

// Nothing is escaped. The generated names and texts hold no quote character, and that must stay so
// if text() gets a larger alphabet.
std::string quote(const std::string& s) {
    return "'" + s + "'";
}

// Makes a random schema in the constructor and then a list of statements over it, all drawn from
// one random sequence. Adding, removing or reordering a draw changes everything that follows it,
// so a seed noted earlier then stands for another run.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {
        static const std::uint32_t swidths[] = {8, 16, 24, 32};
        static const std::uint32_t uwidths[] = {4, 8, 16, 32};
        static const std::uint32_t twidths[] = {8, 16, 32, 64};
        // Two or three tables. Each gets the key and two to four more fields, so no table has
        // fewer than three fields, which index() relies on.
        const int ntables = 2 + pick(2);
        for (int t = 0; t < ntables; ++t) {
            Table table;
            table.name = std::string("T") + static_cast<char>('A' + t) + "__";
            table.fields.push_back({"K___", VRDB_FT_UNSIGNED, 16});
            const int nfields = 2 + pick(3);
            for (int f = 0; f < nfields; ++f) {
                Field field;
                field.name = "F" + std::to_string(f + 1) + "__";
                switch (pick(3)) {
                case 0:
                    field.type = VRDB_FT_SIGNED;
                    field.width = swidths[pick(4)];
                    break;
                case 1:
                    field.type = VRDB_FT_UNSIGNED;
                    field.width = uwidths[pick(4)];
                    break;
                default:
                    field.type = VRDB_FT_TEXT;
                    field.width = twidths[pick(4)];
                    break;
                }
                table.fields.push_back(field);
            }
            tables.push_back(table);
        }
    }

    std::vector<Table> tables;

    // The weights out of 100 are 35 inserts, 10 updates, 7 deletes, 4 joined deletes, 8 indexes,
    // 18 aggregates and 18 cursors. The first six statements are inserts whatever is drawn, so the
    // rest have records to work on.
    std::vector<Op> ops(int n) {
        std::vector<Op> out;
        for (int i = 0; i < n; ++i) {
            // Cleared for each statement; a mark left by an earlier left join would put COALESCE
            // around columns that do not need it.
            nullable_.assign(tables.size(), false);
            const int r = pick(100);
            if (r < 35 || i < 6)
                out.push_back(insert());
            else if (r < 45)
                out.push_back(update());
            else if (r < 52)
                out.push_back(remove());
            else if (r < 56)
                out.push_back(removejoin());
            else if (r < 64)
                out.push_back(index());
            else if (r < 82)
                out.push_back(aggregate());
            else
                out.push_back(cursor());
        }
        return out;
    }

private:
    std::mt19937 rng_;
    // Counts on through the whole list, so no two index statements share a name in either engine.
    std::uint32_t nextindex_ = 0;
    int texts_ = 0; // text literals of the statement being made (the literal pool is small)
    std::vector<bool> nullable_; // per table: left-joined in the statement being made

    // Returns 0 to n - 1. n must be above zero, since it is the divisor.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

    // Returns 32 bits that may not fit the field. Four draws in ten give -3 to 3, so that equal
    // values and matching joins are common; two give the ends of the range, one any 32 bits, and
    // three any value of the field's width.
    std::uint32_t number(const Field& f) {
        const std::uint64_t span = f.width >= 32 ? 0x100000000ull : 1ull << f.width;
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
            return static_cast<std::uint32_t>(pick(7) - 3);
        case 4: // the ends of the field's range
        case 5: {
            // For a signed field of 8 bits span is 256, lo is -128 and hi is 127. An unsigned one
            // runs from 0 to 255.
            const std::int64_t lo =
                f.type == VRDB_FT_SIGNED ? -static_cast<std::int64_t>(span / 2) : 0;
            const std::int64_t hi = lo + static_cast<std::int64_t>(span) - 1;
            const std::int64_t ends[] = {lo, lo + 1, hi, hi - 1};
            return static_cast<std::uint32_t>(ends[pick(4)]);
        }
        case 6: // beyond the field's width
            return static_cast<std::uint32_t>(rng_());
        default:
            return static_cast<std::uint32_t>(rng_() % span);
        }
    }
    // The length lies between minlen and maxlen, both included. Only the letters a to c are used,
    // so that equal texts and shared beginnings turn up often.
    std::string text(int maxlen, int minlen = 0) {
        std::string s;
        const int len = minlen + pick(maxlen - minlen + 1);
        for (int i = 0; i < len; ++i)
            s += static_cast<char>('a' + pick(3));
        return s;
    }
    std::string ours(const Ref& r) const {
        return quote(tables[r.table].name) + "." + quote(tables[r.table].fields[r.field].name);
    }
    // A left-joined table's missing row reads 0 or empty text.
    std::string sql(const Ref& r) const {
        const std::string c = tables[r.table].sql() + "." + tables[r.table].fields[r.field].sql();
        // joins() sets the mark only after it has built the table's own on-condition, so that
        // condition gets the bare column and whatever is built later gets the COALESCE.
        if (!nullable_[r.table])
            return c;
        return "COALESCE(" + c + "," + (field(r).text() ? "''" : "0") + ")";
    }
    const Field& field(const Ref& r) const { return tables[r.table].fields[r.field]; }

    // A comparison with left operand l: against a field of one of the tables
    // in others (same kind: text or number), or against a constant.
    void comparison(const Ref& l, const std::vector<int>& others, bool wantfield, std::string& o,
                    std::string& s) {
        // The two operator lists are read with the same index and must stay in step.
        static const char* ops[] = {"<", "<=", "=", ">", ">=", "!="};
        static const char* sqlops[] = {"<", "<=", "=", ">", ">=", "<>"};
        const int op = pick(6);
        const Field& lf = field(l);
        // Fields of the same kind as the left operand, without the left operand itself.
        std::vector<Ref> candidates;
        for (int t : others)
            for (int f = 0; f < static_cast<int>(tables[t].fields.size()); ++f)
                if (tables[t].fields[f].text() == lf.text() && !(t == l.table && f == l.field))
                    candidates.push_back({t, f});
        std::string rhs, rhssql;
        std::uint32_t rlen = 0; // text: the right operand's known length
        // With wantfield a field is used whenever there is a candidate; otherwise one comparison
        // in three uses one. Without candidates both cases fall through to a constant.
        if (!candidates.empty() && (wantfield || pick(3) == 0)) {
            const Ref r = candidates[pick(static_cast<int>(candidates.size()))];
            rhs = ours(r);
            rhssql = sql(r);
            rlen = field(r).width / 8;
        } else if (lf.text() && texts_ < 4) {
            ++texts_;
            // May be one character longer than the left field can hold, so literals beyond the
            // field's width are tried too.
            const std::string t = text(static_cast<int>(lf.width / 8) + 1, 1);
            rhs = "[" + t + "]";
            rhssql = quote(t);
            // The known length counts the terminator. Take a field of four characters holding
            // 'abc' and the literal [ab]: min(4, 3) compares three characters, and 'abc' differs
            // from 'ab'. Without the added 1 only two would be compared and the texts would count
            // as equal.
            rlen = static_cast<std::uint32_t>(t.size()) + 1;
        } else if (lf.text()) {
            // Once four literals are used, the field is compared with itself, which keeps the
            // statement valid without taking another literal.
            rhs = ours(l);
            rhssql = sql(l);
            rlen = lf.width / 8;
        } else {
            // Printed as signed in both texts, so 0xFFFFFFFD is written as -3. Reading it as the
            // left operand's type is left to the comparison built below.
            const auto v = static_cast<std::int32_t>(number(lf));
            rhs = std::to_string(v);
            rhssql = std::to_string(v);
        }
        o = ours(l) + " " + ops[op] + " " + rhs;
        const std::string lsql = sql(l);
        if (lf.text()) {
            // Both sides are cut to the shorter known length, so a field of two characters against
            // one of eight compares two.
            const std::string n = std::to_string(std::min(lf.width / 8, rlen));
            s = "substr(" + lsql + ",1," + n + ") " + sqlops[op] + " substr(" + rhssql + ",1," + n +
                ")";
        } else {
            // SQLite computes in 64 bits, so the mask first takes the right operand back to 32.
            // With -3 on the right, an unsigned left field is compared with 4294967293. For a
            // signed one the CASE subtracts 2^32 and gives -3 again.
            const std::string bits = "((" + rhssql + ") & 4294967295)";
            const std::string r = lf.type == VRDB_FT_SIGNED
                                      ? "(CASE WHEN " + bits + " >= 2147483648 THEN " + bits +
                                            " - 4294967296 ELSE " + bits + " END)"
                                      : bits;
            s = lsql + " " + sqlops[op] + " " + r;
        }
    }

    // The list must not be empty. The key can be chosen as well.
    Ref anyfield(const std::vector<int>& tables_) {
        const int t = tables_[pick(static_cast<int>(tables_.size()))];
        return {t, pick(static_cast<int>(tables[t].fields.size()))};
    }

    // Up to max comparisons joined by and/or, right-associative.
    void condition(const std::vector<int>& over, int max, std::string& o, std::string& s) {
        // All comparisons are made first and then joined from the last one backwards. "a and b or
        // c" has no brackets in the query language, where it means a and (b or c), so the SQL is
        // written as (a AND (b OR c)); SQL's own precedence would read it as (a and b) or c.
        const int n = 1 + pick(max);
        std::vector<std::string> os(n), ss(n);
        for (int i = 0; i < n; ++i)
            comparison(anyfield(over), over, false, os[i], ss[i]);
        o = os[n - 1];
        s = "(" + ss[n - 1] + ")";
        for (int i = n - 2; i >= 0; --i) {
            const bool conj = pick(3) != 0;
            o = os[i] + (conj ? " and " : " or ") + o;
            s = "(" + ss[i] + (conj ? " AND " : " OR ") + s + ")";
        }
    }

    // The on-condition of table t of a join: a comparison with an earlier
    // table's field (either side first), maybe more after it.
    void oncondition(const std::vector<int>& earlier, int t, std::string& o, std::string& s) {
        // The field of the joined table that takes part in the condition, on whichever side it
        // ends up.
        Ref own{t, pick(static_cast<int>(tables[t].fields.size()))};
        std::vector<int> mine{t};
        // Some field of an earlier table of the same kind; else any comparison of t's own.
        std::vector<Ref> partners;
        for (int e : earlier)
            for (int f = 0; f < static_cast<int>(tables[e].fields.size()); ++f)
                if (tables[e].fields[f].text() == field(own).text())
                    partners.push_back({e, f});
        // With a partner there is an even chance that the earlier table's field stands on the
        // left. The partner has the same kind as own, so comparison() then finds at least one
        // field of table t for the right side.
        if (!partners.empty() && pick(2) == 0) {
            const Ref p = partners[pick(static_cast<int>(partners.size()))];
            comparison(p, mine, true, o, s);
        } else {
            comparison(own, earlier, true, o, s);
        }
        s = "(" + s + ")";
        if (pick(3) == 0) {
            // Only tables joined so far and t itself may be named here; a later table is not yet
            // visible in this on-condition.
            std::vector<int> all = earlier;
            all.push_back(t);
            std::string o2, s2;
            condition(all, 2, o2, s2);
            const bool conj = pick(4) != 0;
            // The first comparison needs no brackets in the query language: right association
            // already makes everything after it one operand. The SQL spells that grouping out.
            o += (conj ? " and " : " or ") + o2;
            s = "(" + s + (conj ? " AND " : " OR ") + s2 + ")";
        }
    }

    // A from-list over two or three tables; sets the SQL FROM and the tables used.
    void joins(std::string& o, std::string& s, std::vector<int>& used, std::vector<bool>& left,
               bool inneronly) {
        std::vector<int> order(tables.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        // The random engine gives the same numbers on every platform, but the standard leaves open
        // how shuffle uses them. The same seed can therefore give other statements with another
        // standard library.
        std::shuffle(order.begin(), order.end(), rng_);
        // Takes two or three tables, and never more than the schema has.
        const int n = std::min<int>(static_cast<int>(order.size()), 2 + pick(2));
        used.assign(order.begin(), order.begin() + n);
        left.assign(n, false);
        nullable_.assign(tables.size(), false);
        o = quote(tables[used[0]].name);
        s = tables[used[0]].sql();
        for (int i = 1; i < n; ++i) {
            // The first table is never left-joined, so left[0] stays false and its fields are
            // always present. The where clauses and sums of the callers depend on that.
            left[i] = !inneronly && pick(3) == 0;
            std::string co, cs;
            oncondition(std::vector<int>(used.begin(), used.begin() + i), used[i], co, cs);
            // Must come after oncondition(). While a table is being matched its columns hold real
            // values; only in later conditions and in the results can its row be missing.
            nullable_[used[i]] = left[i];
            o += std::string(left[i] ? " left outer join " : " inner join ") +
                 quote(tables[used[i]].name) + " on " + co;
            s += std::string(left[i] ? " LEFT JOIN " : " JOIN ") + tables[used[i]].sql() + " ON " +
                 cs;
        }
    }

    // The query text gets the values as drawn, while the SQL gets what the field should hold
    // afterwards. The table database's own cutting and wrapping is thereby checked against the
    // rules written here.
    Op insert() {
        texts_ = 0;
        const int t = pick(static_cast<int>(tables.size()));
        const Table& tb = tables[t];
        std::string o = "insert into " + quote(tb.name) + " set ";
        std::string cols, vals;
        bool first = true;
        for (std::size_t f = 0; f < tb.fields.size(); ++f) {
            const Field& fd = tb.fields[f];
            // A field left out of the statement is expected to read as 0 or empty text, so the SQL
            // states that value outright.
            std::string value = fd.text() ? "''" : "0";
            // The key is given every time, other fields four times in five.
            const bool given = f == 0 || pick(5) != 0;
            if (given && fd.text()) {
                const std::string v = text(static_cast<int>(fd.width / 8) + 2, 1);
                o += std::string(first ? "" : " and ") + quote(fd.name) + " = [" + v + "]";
                // The text may be up to two characters too long for the field. With a width of 16
                // bits, [abca] must be stored as 'ab'.
                value = quote(v.substr(0, fd.width / 8));
                first = false;
            } else if (given) {
                // Keys come from 0 to 39 and repeat now and then. That lets a unique index be
                // refused, or an insert be refused because of one.
                const std::uint32_t v = f == 0 ? static_cast<std::uint32_t>(pick(40)) : number(fd);
                o += std::string(first ? "" : " and ") + quote(fd.name) + " = " +
                     std::to_string(static_cast<std::int32_t>(v));
                // For an unsigned field of 4 bits, -1 is sent to the table database and 15 to
                // SQLite.
                value = std::to_string(normalise(fd, v));
                first = false;
            }
            cols += (f ? "," : "") + fd.sql();
            vals += (f ? "," : "") + value;
        }
        return {Kind::Insert, o,
                "INSERT INTO " + tb.sql() + "(" + cols + ") VALUES (" + vals + ")"};
    }

    Op update() {
        texts_ = 0;
        const int t = pick(static_cast<int>(tables.size()));
        const Table& tb = tables[t];
        std::string o = "update " + quote(tb.name) + " set ";
        std::string s = "UPDATE " + tb.sql() + " SET ";
        const int n = 1 + pick(2);
        for (int i = 0; i < n; ++i) {
            // Starts at 1 and so leaves the key alone; unique indexes cover only the key, so an
            // update cannot collide with one. The same field may be chosen twice, and then the
            // last assignment has to win in both engines.
            const int f = 1 + pick(static_cast<int>(tb.fields.size()) - 1);
            const Field& fd = tb.fields[f];
            if (i) {
                o += " and ";
                s += ", ";
            }
            if (fd.text()) {
                const std::string v = text(static_cast<int>(fd.width / 8) + 1, 1);
                // Counted so that the where clause after it has fewer literals left: two texts set
                // here leave two for the conditions.
                ++texts_;
                o += quote(fd.name) + " = [" + v + "]";
                s += fd.sql() + " = " + quote(v.substr(0, fd.width / 8));
            } else {
                const std::uint32_t v = number(fd);
                o += quote(fd.name) + " = " + std::to_string(static_cast<std::int32_t>(v));
                s += fd.sql() + " = " + std::to_string(normalise(fd, v));
            }
        }
        // One update in five has no where clause and changes every record.
        if (pick(5) != 0) {
            std::string co, cs;
            condition({t}, 3, co, cs);
            o += " where " + co;
            s += " WHERE " + cs;
        }
        return {Kind::Update, o, s};
    }

    Op remove() {
        texts_ = 0;
        const int t = pick(static_cast<int>(tables.size()));
        std::string co, cs;
        condition({t}, 3, co, cs);
        return {Kind::Delete, "delete from " + quote(tables[t].name) + " where " + co,
                "DELETE FROM " + tables[t].sql() + " WHERE " + cs};
    }

    Op removejoin() {
        texts_ = 0;
        std::vector<int> order(tables.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        std::shuffle(order.begin(), order.end(), rng_);
        // Records are deleted from a; b only decides which ones.
        const int a = order[0], b = order[1];
        std::string co, cs;
        oncondition({a}, b, co, cs);
        std::string o = "delete from " + quote(tables[a].name) + " inner join " +
                        quote(tables[b].name) + " on " + co;
        // A record of a goes when at least one record of b matches it. EXISTS says that without
        // naming a record twice when several match, so the number of changes can be compared
        // directly.
        std::string s = "DELETE FROM " + tables[a].sql() + " WHERE EXISTS (SELECT 1 FROM " +
                        tables[b].sql() + " WHERE " + cs + ")";
        if (pick(2) == 0) {
            std::string wo, ws;
            // The extra condition reads table a only, because b is out of reach outside the
            // EXISTS.
            condition({a}, 2, wo, ws);
            o += " where " + wo;
            s += " AND " + ws;
        }
        return {Kind::DeleteJoin, o, s};
    }

    Op index() {
        texts_ = 0;
        const int t = pick(static_cast<int>(tables.size()));
        const Table& tb = tables[t];
        Op op{Kind::Index, "", ""};
        // The last two characters count in base 26: number 0 gives IXAA and number 27 gives IXBB.
        op.indexname = tdbw::name4({'I', 'X', static_cast<char>('A' + nextindex_ / 26),
                                    static_cast<char>('A' + nextindex_ % 26), 0});
        // Raises the counter, so it has to follow the name above, which uses the same number.
        const std::string ixsql = "ix" + std::to_string(nextindex_++);
        // One index in six is a unique one on the key. If the table already holds a key twice,
        // both engines have to refuse it.
        if (pick(6) == 0) {
            op.ours =
                "create %i unique index on " + quote(tb.name) + " order by " + ours(Ref{t, 0});
            op.sql = "CREATE UNIQUE INDEX " + ixsql + " ON " + tb.sql() + "(k)";
            return op;
        }
        op.ours = "create %i index on " + quote(tb.name);
        if (pick(4) == 0) {
            std::string co, cs;
            // No other tables are offered, so the field meets a constant or itself. The SQL text
            // is dropped on purpose: the condition limits what the index holds, which must not
            // change the answer of any statement, so SQLite gets a plain index.
            comparison(anyfield({t}), {}, false, co, cs);
            op.ours += " where " + co;
        }
        op.ours += " order by ";
        std::string cols;
        std::vector<int> fields(tb.fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i)
            fields[i] = static_cast<int>(i);
        std::shuffle(fields.begin(), fields.end(), rng_);
        // The fields were shuffled, so the first n are all different. Three is the limit because
        // the smallest table has exactly three fields.
        const int n = 1 + pick(3);
        for (int i = 0; i < n; ++i) {
            const int f = fields[i];
            const bool desc = pick(3) == 0;
            op.ours += (i ? " and " : "") + ours(Ref{t, f}) + (desc ? " desc" : "");
            cols += (i ? "," : "") + tb.fields[f].sql() + (desc ? " DESC" : "");
        }
        op.sql = "CREATE INDEX " + ixsql + " ON " + tb.sql() + "(" + cols + ")";
        return op;
    }

    Op aggregate() {
        texts_ = 0;
        std::string from, fromsql;
        std::vector<int> used;
        std::vector<bool> left;
        // Half of the aggregates read a single table, the other half a join.
        if (pick(2) == 0) {
            used = {pick(static_cast<int>(tables.size()))};
            left = {false};
            from = quote(tables[used[0]].name);
            fromsql = tables[used[0]].sql();
        } else {
            joins(from, fromsql, used, left, false);
        }
        // A number field of the first table to sum, when it has one.
        std::string sum = "count(*) into %u4", sumsql = "count(*)";
        // Starts behind the key and takes the first number field. A table whose other fields are
        // all text gets the count alone, and Runner looks for "sum(" in the text to know which
        // form it has.
        for (int f = 1; f < static_cast<int>(tables[used[0]].fields.size()); ++f) {
            if (!tables[used[0]].fields[f].text()) {
                sum += " and sum(" + ours(Ref{used[0], f}) + ") into %u4";
                // total() gives 0 for no rows, where SQL's sum() gives NULL, and it does not fail
                // on integer overflow. Runner::rows() brings its result back to 32 bits.
                sumsql += ", total(" + sql(Ref{used[0], f}) + ")";
                break;
            }
        }
        std::string o = "select " + sum + " from " + from;
        std::string s = "SELECT " + sumsql + " FROM " + fromsql;
        if (pick(4) != 0) {
            std::string co, cs;
            // A missing row's fields are 0 or empty, which the SQL does not model: the where
            // clause of a left join reads the first table only.
            const bool anyleft = std::find(left.begin(), left.end(), true) != left.end();
            condition(anyleft ? std::vector<int>{used[0]} : used, 3, co, cs);
            o += " where " + co;
            s += " WHERE " + cs;
        }
        return {Kind::Aggregate, o, s};
    }

    // The query selects *, while the SQL names each column. op.columns records that order, and
    // Runner uses the same list to fetch the fields and to find the ordering columns.
    Op cursor() {
        texts_ = 0;
        Op op{Kind::Cursor, "", ""};
        std::string from, fromsql;
        std::vector<int> used;
        std::vector<bool> left;
        if (pick(2) == 0) {
            used = {pick(static_cast<int>(tables.size()))};
            left = {false};
            from = quote(tables[used[0]].name);
            fromsql = tables[used[0]].sql();
        } else {
            joins(from, fromsql, used, left, false);
        }
        std::string cols;
        for (std::size_t i = 0; i < used.size(); ++i) {
            for (int f = 0; f < static_cast<int>(tables[used[i]].fields.size()); ++f) {
                const Ref r{used[i], f};
                op.columns.push_back(r);
                cols += (cols.empty() ? "" : ",") + sql(r);
            }
        }
        op.ours = "declare %c cursor for select * from " + from;
        op.sql = "SELECT " + cols + " FROM " + fromsql;
        if (pick(3) != 0) {
            std::string co, cs;
            const bool anyleft = std::find(left.begin(), left.end(), true) != left.end();
            // With a left join the condition reads only the first table, for the reason given in
            // aggregate().
            condition(anyleft ? std::vector<int>{used[0]} : used, 3, co, cs);
            op.ours += " where " + co;
            op.sql += " WHERE " + cs;
        }
        if (pick(4) != 0) {
            const int n = 1 + pick(2);
            std::string keys;
            op.ours += " order by ";
            for (int i = 0; i < n; ++i) {
                const int c = pick(static_cast<int>(op.columns.size()));
                const bool desc = pick(2) == 0;
                op.keys.push_back(c);
                op.ours += (i ? " and " : "") + ours(op.columns[c]) + (desc ? " desc" : "");
                // SQL counts result columns from 1: c = 2 is written as 3, while op.keys keeps 2
                // for indexing the fetched rows.
                keys += (i ? "," : "") + std::to_string(c + 1) + (desc ? " DESC" : "");
            }
            op.sql += " ORDER BY " + keys;
        }
        return op;
    }
};

// What the runs compared, so that a run that compares nothing shows.
struct Coverage {
    long changed = 0; // records inserted, updated or deleted
    long rows = 0;    // cursor rows compared
    long counted = 0; // rows counted by aggregates
    long refused = 0; // statements both engines refused
};
// Shared by all runs and added up over the seeds, including the repeated runs made while a failing
// list is shortened.
Coverage g_coverage;

// One run of a statement list through both engines; the first mismatch, or empty.
class Runner {
public:
    // Builds the same empty tables in both engines. Each Runner starts from nothing, so a list of
    // statements gives the same result however often it is run.
    explicit Runner(const std::vector<Table>& tables) : tables_(tables) {
        EXPECT_EQ(VRDB_initpools(3, 127, 80, 6, 30), VRDB_OK);
        // The generated statements name no database, so database 1 is opened as the scope in which
        // their table names are looked up.
        EXPECT_EQ(VRDB_begin(1, nullptr, nullptr), VRDB_OK);
        sqlite3_open(":memory:", &lite_);
        for (const Table& t : tables_) {
            std::vector<VRDB_FieldSpec> specs;
            std::string ddl = "CREATE TABLE " + t.sql() + "(";
            for (std::size_t f = 0; f < t.fields.size(); ++f) {
                const Field& fd = t.fields[f];
                specs.push_back({fd.type, 0, name4(fd.name), fd.width});
                ddl += (f ? "," : "") + fd.sql() + (fd.text() ? " TEXT" : " INTEGER");
            }
            ddl += ")";
            specs.push_back({0, 0, VRDB_END, 0});
            // An insert adds one record and the test makes 60 statements, so 250 leaves ample
            // room. A full table would be refused here but not by SQLite, and would show as a
            // mismatch.
            EXPECT_EQ(VRDB_createtable(VRDB_finddb(1), name4(t.name), specs.data(), 250), VRDB_OK);
            exec(ddl);
        }
    }
    // The pools are freed while engine_ still exists, because members are destroyed only after
    // this body has run.
    ~Runner() {
        sqlite3_close(lite_);
        VRDB_freepools();
    }

    // Stops at the first difference. After that the two engines may hold different data, and later
    // mismatches would say nothing new.
    std::string run(const std::vector<Op>& ops) {
        for (std::size_t i = 0; i < ops.size(); ++i) {
            std::string why = step(ops[i]);
            if (!why.empty())
                return "statement " + std::to_string(i) + ": " + why;
        }
        return {};
    }

private:
    tdbtest::Engine engine_; // before the pools and tables above: constructed first
    // Only a reference: the schema has to outlive the Runner.
    const std::vector<Table>& tables_;
    sqlite3* lite_ = nullptr;

    // Hides the tdbw function of the same name inside this class. The string must have at least
    // four characters.
    static std::uint32_t name4(const std::string& s) {
        return tdbw::name4({s[0], s[1], s[2], s[3], 0});
    }

    bool exec(const std::string& sql, int* changes = nullptr) {
        char* err = nullptr;
        const bool ok = sqlite3_exec(lite_, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK;
        // The message is allocated by SQLite and has to be given back to it; on success the
        // pointer is null, which sqlite3_free() accepts.
        sqlite3_free(err);
        if (changes)
            *changes = sqlite3_changes(lite_);
        return ok;
    }

    // Turns each value into text so that both engines' rows compare as strings. A failed prepare
    // is reported through error, and the caller must look at that before the rows.
    std::vector<std::vector<std::string>> rows(const std::string& sql, std::string* error) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(lite_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            *error = std::string("SQLite refused: ") + sqlite3_errmsg(lite_);
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // Texts get quotes, so the text '1' and the number 1 stay different. A float can
                // only come from total(); it is cut to 32 bits to match a sum that wraps, so -3
                // becomes 4294967293.
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    row.push_back(quote(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
                else if (sqlite3_column_type(st, c) == SQLITE_FLOAT) // total()
                    row.push_back(std::to_string(
                        static_cast<std::int64_t>(sqlite3_column_double(st, c)) & 0xFFFFFFFF));
                else
                    row.push_back(std::to_string(sqlite3_column_int64(st, c)));
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        return out;
    }

    static std::string show(const std::vector<std::vector<std::string>>& rs) {
        std::string s;
        for (const auto& r : rs) {
            s += "(";
            for (std::size_t i = 0; i < r.size(); ++i)
                s += (i ? "," : "") + r[i];
            s += ") ";
        }
        return s.empty() ? "none" : s;
    }

    // Every live record of every table, against SQLite's tables.
    std::string compare() {
        for (const Table& t : tables_) {
            VRDB_Table* table = VRDB_findtable(VRDB_finddb(1), name4(t.name));
            std::vector<std::vector<std::string>> mine;
            // records is null when a table has no storage, and the table then counts as empty.
            // Slots in use include deleted records, which are skipped.
            for (std::uint16_t s = 0; table->records && s < table->slotsinuse; ++s) {
                if (VRDB_isdeleted(table, s))
                    continue;
                std::vector<std::string> row;
                for (const Field& f : t.fields) {
                    // Looked up by name, since the engine may keep the fields in another order
                    // than the schema.
                    const VRDB_FieldDesc* fd = &table->fields[VRDB_findfield(table, name4(f.name))];
                    // The widest text is 64 bits, that is eight characters, so the zeroed buffer
                    // always leaves a terminator behind it.
                    char buf[16] = {};
                    VRDB_Value v{0, 0, fd->name, 0, buf};
                    VRDB_getfield(table, fd, s, &v);
                    row.push_back(f.text() ? quote(buf) : std::to_string(normalise(f, v.value)));
                }
                mine.push_back(row);
            }
            std::string error;
            std::string cols;
            for (std::size_t f = 0; f < t.fields.size(); ++f)
                cols += (f ? "," : "") + t.fields[f].sql();
            auto theirs = rows("SELECT " + cols + " FROM " + t.sql(), &error);
            if (!error.empty())
                return error;
            // Neither engine promises an order of storage, so both lists are sorted and compared
            // as sets that keep duplicates.
            std::sort(mine.begin(), mine.end());
            std::sort(theirs.begin(), theirs.end());
            if (mine != theirs)
                return "table " + t.name + " holds " + show(mine) + "; SQLite holds " +
                       show(theirs);
        }
        return {};
    }

    std::string change(const Op& op, std::uint32_t status, std::uint32_t count) {
        int changes = 0;
        const bool ok = exec(op.sql, &changes);
        // VRDB_ENOROWS counts as success: a change that matches no record is no error in SQLite
        // either.
        const bool mine = status == VRDB_OK || status == VRDB_ENOROWS;
        if (ok != mine)
            return "status " + std::to_string(status) + ", SQLite " + (ok ? "succeeded" : "failed");
        // Reached only when both engines agree, so !ok means that both refused.
        g_coverage.refused += !ok;
        g_coverage.changed += op.kind == Kind::Insert ? ok : changes;
        // The number of rows is compared for updates and deletes only; an index reports no such
        // number, and an insert is covered by comparing the tables.
        if (ok && op.kind != Kind::Index && op.kind != Kind::Insert &&
            count != static_cast<std::uint32_t>(changes))
            return "changed " + std::to_string(count) + " rows, SQLite " + std::to_string(changes);
        // Runs after refused statements too, so one that fails but leaves part of its change
        // behind is noticed.
        return compare();
    }

    std::string step(const Op& op) {
        VRDB_QueryResult r{};
        switch (op.kind) {
        case Kind::Insert:
        case Kind::Update:
        case Kind::Delete:
        case Kind::DeleteJoin:
            VRDB_query(&r, op.ours.c_str());
            return change(op, r.status, r.rows);
        case Kind::Index:
            // The index name takes the place of %i in the statement.
            VRDB_query(&r, op.ours.c_str(), op.indexname);
            return change(op, r.status, 0);
        case Kind::Aggregate: {
            // Run twice: the second run takes the parse kept from the first.
            std::uint32_t count = 0, sum = 0, again[2] = {1, 1};
            // The first pass fills again and the second fills count and sum. They start at 1 and
            // 0, so a result that the query never writes shows up as a difference.
            for (std::uint32_t* out : {again, &count}) {
                // The number of arguments has to match the placeholders, and the sum has one only
                // when the statement contains it.
                if (op.ours.find("sum(") != std::string::npos)
                    VRDB_query(&r, op.ours.c_str(), &out[0], out == again ? &again[1] : &sum);
                else
                    VRDB_query(&r, op.ours.c_str(), &out[0]);
                if (r.status != VRDB_OK && r.status != VRDB_ENOROWS)
                    return "status " + std::to_string(r.status);
            }
            if (again[0] != count || (op.ours.find("sum(") != std::string::npos && again[1] != sum))
                return "aggregate run again gave another answer";
            std::string error;
            const auto theirs = rows(op.sql, &error);
            if (!error.empty())
                return error;
            std::vector<std::string> mine{std::to_string(count)};
            if (op.ours.find("sum(") != std::string::npos)
                mine.push_back(std::to_string(sum));
            // An aggregate without grouping gives exactly one row, even over empty tables.
            if (theirs.size() != 1 || theirs[0] != mine)
                return "aggregate " + show({mine}) + ", SQLite " + show(theirs);
            g_coverage.counted += count;
            return {};
        }
        case Kind::Cursor:
            return cursor(op);
        }
        return {};
    }

    // Declares the cursor, fetches every row into typed buffers and compares the rows with
    // SQLite's, first by the order of the keys and then by content.
    std::string cursor(const Op& op) {
        VRDB_Cursor c;
        VRDB_QueryResult r{};
        VRDB_query(&r, op.ours.c_str(), &c);
        if (r.status != VRDB_OK && r.status != VRDB_ENOROWS) {
            // The cursor is freed on this path too, although the declaration failed.
            VRDB_freecursor(&c);
            return "declare status " + std::to_string(r.status);
        }
        // Kept aside because the fetches below write to the same result structure.
        const std::uint32_t declared = r.rows;
        std::string fetch = "fetch from %c";
        // Both vectors get their full size here and must not be resized later: args holds pointers
        // into them, and every fetch writes to the same places.
        std::vector<std::int32_t> nums(op.columns.size());
        std::vector<std::string> texts(op.columns.size(), std::string(17, '\0'));
        // The cursor comes first because %c is the first placeholder; the outputs then follow in
        // the order in which the loop adds them to the text.
        std::vector<VRDB_Arg> args{vrdb_detail::arg(&c)};
        for (std::size_t i = 0; i < op.columns.size(); ++i) {
            const Table& t = tables_[op.columns[i].table];
            const Field& f = t.fields[op.columns[i].field];
            fetch +=
                std::string(i ? " and " : " ") + quote(t.name) + "." + quote(f.name) + " into ";
            if (f.text()) {
                fetch += "%s";
                args.push_back(vrdb_detail::arg(VRDB_Text{texts[i].data(), texts[i].size()}));
            } else {
                // nums serves signed and unsigned fields alike. The bits are the same, and
                // normalise() reads them by the field's type later.
                fetch += f.type == VRDB_FT_SIGNED ? "%d4" : "%u4";
                if (f.type == VRDB_FT_SIGNED)
                    args.push_back(vrdb_detail::arg(&nums[i]));
                else
                    args.push_back(vrdb_detail::arg(reinterpret_cast<std::uint32_t*>(&nums[i])));
            }
        }
        std::vector<std::vector<std::string>> mine;
        // Any status other than VRDB_OK ends the loop. The limit of 1000 rows stops a cursor that
        // never reaches its end, and the check of the declared number then reports it.
        while (VRDB_queryargs(&r, fetch.c_str(), args.data(),
                              static_cast<std::uint32_t>(args.size())) == VRDB_OK &&
               mine.size() < 1000) {
            std::vector<std::string> row;
            for (std::size_t i = 0; i < op.columns.size(); ++i) {
                const Field& f = tables_[op.columns[i].table].fields[op.columns[i].field];
                row.push_back(
                    f.text() ? quote(texts[i].c_str())
                             : std::to_string(normalise(f, static_cast<std::uint32_t>(nums[i]))));
            }
            mine.push_back(row);
        }
        VRDB_freecursor(&c);
        std::string error;
        auto theirs = rows(op.sql, &error);
        if (!error.empty())
            return error;
        // The declaration already states how many rows there are, so that number is checked
        // against the rows actually fetched.
        if (declared != mine.size())
            return "declared " + std::to_string(declared) + " rows, fetched " +
                   std::to_string(mine.size());
        // Rows of equal keys come in no defined order: the keys in order, the rows as sets.
        auto keys = [&](const std::vector<std::vector<std::string>>& rs) {
            std::vector<std::vector<std::string>> out;
            for (const auto& row : rs) {
                std::vector<std::string> k;
                // Picks the ordering columns in order: with op.keys {2, 0} the row (7,'a',5) gives
                // (5,7). Without an order by clause the keys are all empty and this comparison
                // checks only the number of rows.
                for (int c : op.keys)
                    k.push_back(row[c]);
                out.push_back(k);
            }
            return out;
        };
        if (keys(mine) != keys(theirs))
            return "cursor order " + show(mine) + "; SQLite " + show(theirs);
        // Sorted only now, since sorting earlier would destroy the order that was just compared.
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        if (mine != theirs)
            return "cursor rows " + show(mine) + "; SQLite " + show(theirs);
        g_coverage.rows += static_cast<long>(mine.size());
        return {};
    }
};

// An unset or empty variable gives the fallback. Text that does not start with a number is read as
// 0.
std::uint32_t setting(const char* name, std::uint32_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

std::string listing(const std::vector<Op>& ops) {
    std::ostringstream out;
    for (const Op& op : ops) {
        out << "  " << op.ours;
        // The value behind %i is not part of the statement text, so it is added for anyone who
        // wants to repeat the statement by hand.
        if (op.kind == Kind::Index)
            out << "   [%i = " << op.indexname << "]";
        out << "\n      SQL: " << op.sql << "\n";
    }
    return out.str();
}
} // namespace

TEST(Differential, StatementsAgreeWithSQLite) {
    const std::uint32_t first = setting("HOCKEY_DIFFTEST_SEED", 1);
    const std::uint32_t runs = setting("HOCKEY_DIFFTEST_RUNS", 60);
    for (std::uint32_t seed = first; seed < first + runs; ++seed) {
        Generator gen(seed);
        std::vector<Op> ops = gen.ops(60);
        // The Runner is a temporary and is destroyed at the end of this statement, so its engine
        // is gone before the next one is set up.
        std::string why = Runner(gen.tables).run(ops);
        if (why.empty())
            continue;
        // Shorten the list while the runs still disagree.
        for (bool shorter = true; shorter;) {
            shorter = false;
            // Goes from the last statement to the first. Removing statement i leaves the earlier
            // ones in place, so the next smaller i is still valid in the shortened list.
            for (std::size_t i = ops.size(); i-- > 0;) {
                std::vector<Op> fewer = ops;
                fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
                std::string again = Runner(gen.tables).run(fewer);
                // Any mismatch will do, even another one than the first, and why is replaced to
                // fit. The passes repeat until one removes nothing, so in the reported list no
                // single statement can be left out without losing the mismatch.
                if (!again.empty()) {
                    ops = fewer;
                    why = again;
                    shorter = true;
                }
            }
        }
        std::string schema;
        for (const Table& t : gen.tables) {
            // One line per table with type and width, such as "TA__: K___ u16 F1__ s8".
            schema += "  " + t.name + ":";
            for (const Field& f : t.fields)
                schema += " " + f.name +
                          (f.text()                   ? " text"
                           : f.type == VRDB_FT_SIGNED ? " s"
                                                      : " u") +
                          std::to_string(f.width);
            schema += "\n";
        }
        // Drops the numbers collected so far, which include those of the shortening runs.
        g_coverage = {};
        ADD_FAILURE() << "seed " << seed << ": " << why << "\ntables:\n"
                      << schema << "statements:\n"
                      << listing(ops);
        // Ends at the first failing seed; the checks of the totals below make sense only when
        // every seed was run.
        return;
    }
    // A grammar both engines refuse, or tables that stay empty, compare nothing.
    EXPECT_GT(g_coverage.changed, 20L * runs);
    // The limits grow with the number of seeds: 60 runs need more than 1200 of each.
    EXPECT_GT(g_coverage.rows, 20L * runs);
    EXPECT_GT(g_coverage.counted, 20L * runs);
    // Some refusals are expected, from unique indexes for instance, but they have to stay below a
    // quarter of the changes.
    EXPECT_LT(g_coverage.refused, g_coverage.changed / 4);
    std::printf("compared: %ld changes, %ld cursor rows, %ld counted rows; %ld refused\n",
                g_coverage.changed, g_coverage.rows, g_coverage.counted, g_coverage.refused);
}
