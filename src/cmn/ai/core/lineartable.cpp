/*
 * Stores points in a growing array and interpolates between neighbours; AddPoint does not sort, so
 * the caller must add them in rising x.
 */
#include "cmn/ai/core/lineartable.h"

#include <new>

CLinearTable::~CLinearTable() {
    Clear();
}

void CLinearTable::Clear() {
    delete[] points;
    points = nullptr;
    count = capacity = 0;
    minX = maxX = 0;
}

bool CLinearTable::AddPoint(float x, float y) {
    if (count == capacity) {
        const std::int32_t grown = capacity ? capacity * 2 : 4;
        auto* p = new (std::nothrow) Point[grown];
        // On failure the old array and its points stay intact.
        if (!p)
            return false;
        for (std::int32_t i = 0; i < count; ++i)
            p[i] = points[i];
        delete[] points;
        points = p;
        capacity = grown;
    }
    if (count > 0) {
        // The previous point's slope factor can be filled only now that its successor is known.
        Point& last = points[count - 1];
        last.r = x != last.x ? 1.0f / (x - last.x) : 0.0f;
    }
    points[count++] = {x, y, 0.0f};
    if (count == 1 || x < minX)
        minX = x;
    if (count == 1 || x > maxX)
        maxX = x;
    return true;
}

float CLinearTable::Evaluate(float x) const {
    if (count == 0)
        return 0.0f;
    if (x <= points[0].x)
        return points[0].y;
    if (x >= points[count - 1].x)
        return points[count - 1].y;
    // The last point at or below x.
    std::int32_t lo = 0, hi = count - 1;
    // Keeps points[lo].x <= x < points[hi].x, so the final pair has different x values. Between
    // (0, 0) and (10, 20), x = 5 gives 20 * 5 * 0.1 = 10.
    while (hi - lo > 1) {
        const std::int32_t mid = (lo + hi) / 2;
        if (points[mid].x <= x)
            lo = mid;
        else
            hi = mid;
    }
    const Point& a = points[lo];
    const Point& b = points[lo + 1];
    return a.y + (b.y - a.y) * (x - a.x) * a.r;
}
