/*
 * Turns small integers into zero-terminated text and back. The added 1 keeps a value of 0 from
 * becoming the byte that ends the text, which is why 254 is the top value. Both directions finish
 * their checks before they write any value, so a failure leaves no half-done result.
 */
#include "cmn/db_/dbvaluestring.h"

#include <cstring>

int DB_valuecount(int kind) {
    switch (kind) {
    case DBVALUES_RULES:
        return 13;
    case DBVALUES_TWEAKS:
        return 31;
    case DBVALUES_LIST:
        return DB_VALUESTRINGMAX;
    default:
        return 0;
    }
}

bool DB_PackValueString(int kind, const std::int32_t* values, int count, char* out,
                        std::size_t room) {
    if (!out || room == 0)
        return false;
    out[0] = 0;
    const bool list = kind == DBVALUES_LIST;
    const int n = list ? count : DB_valuecount(kind);
    if (n < 0 || (n > 0 && !values) || (list && n > DB_VALUESTRINGMAX) || (!list && n == 0))
        return false;
    // A list of 3 values needs 5 bytes: count character, values and zero byte. The 13 rules need
    // 14.
    const std::size_t need = std::size_t(n) + (list ? 2 : 1);
    if (need > room)
        return false;
    for (int i = 0; i < n; ++i)
        if (values[i] < 0 || values[i] > 254)
            return false;
    std::size_t at = 0;
    if (list)
        out[at++] = char(std::uint8_t(n + 1));
    for (int i = 0; i < n; ++i)
        out[at++] = char(std::uint8_t(values[i] + 1));
    out[at] = 0;
    return true;
}

bool DB_UnpackValueString(int kind, const char* text, std::int32_t* values, int room, int* count) {
    if (!text || !values)
        return false;
    const std::size_t length = std::strlen(text);
    int n = DB_valuecount(kind);
    const char* p = text;
    if (kind == DBVALUES_LIST) {
        if (length == 0)
            return false;
        // The text is not empty here, so its first byte is at least 1 and n cannot fall below 0.
        n = std::uint8_t(*p++) - 1;
        if (std::size_t(n) > length - 1)
            return false;
    }
    if (n == 0 && kind != DBVALUES_LIST)
        return false;
    if (n > room || std::size_t(n) > std::strlen(p))
        return false;
    for (int i = 0; i < n; ++i)
        values[i] = std::int32_t(std::uint8_t(p[i])) - 1;
    if (count)
        *count = n;
    return true;
}
