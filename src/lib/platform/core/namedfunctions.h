// Functions of one type by number, for a state walk that must write a
// pointer to code as a value: each function is given a name beside its
// definition, and its number is its place in name order, so the numbers do not
// depend on link or start-up order. -1 stands for null and for a function
// that has no name.
#pragma once

#include "lib/platform/core/print.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

template <class F> class CNamedFunctions {
public:
    static void Add(const char* name, F function) {
        List().push_back({name, function});
        Sorted() = false;
    }
    static std::int32_t Number(F function, const char* who) {
        if (!function)
            return -1;
        const std::vector<Entry>& list = InOrder();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].function == function)
                return std::int32_t(i);
        PRINT(PRINT_ALERT, "%s - a callback without a name\n", who);
        ++UnnamedCount();
        return -1;
    }
    // Lookups of a function without a name since the start: each is state a
    // restore cannot put back.
    static std::int32_t Unnamed() { return UnnamedCount(); }
    static F OfNumber(std::int32_t number) {
        const std::vector<Entry>& list = InOrder();
        return number >= 0 && std::size_t(number) < list.size() ? list[std::size_t(number)].function
                                                                : nullptr;
    }

private:
    struct Entry {
        const char* name;
        F function;
    };
    static std::vector<Entry>& List() {
        static std::vector<Entry> list;
        return list;
    }
    static std::int32_t& UnnamedCount() {
        static std::int32_t count = 0;
        return count;
    }
    static bool& Sorted() {
        static bool sorted = false;
        return sorted;
    }
    // Sorted by name once every file's names are in (the first lookup).
    static const std::vector<Entry>& InOrder() {
        std::vector<Entry>& list = List();
        if (!Sorted()) {
            std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
                return std::strcmp(a.name, b.name) < 0;
            });
            Sorted() = true;
        }
        return list;
    }
};
