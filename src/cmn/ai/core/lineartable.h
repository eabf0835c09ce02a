// A piecewise linear table of (x, y) points in rising x, read with clamping
// outside its first and last points.
#pragma once

#include <cstdint>

class CLinearTable {
public:
    struct Point {
        float x, y;
        float r; // 1 / (next x - x); 0 when the two x are equal or for the last point
    };

    CLinearTable() = default;
    ~CLinearTable();
    CLinearTable(const CLinearTable&) = delete;
    CLinearTable& operator=(const CLinearTable&) = delete;

    // Appends a point; false when it cannot be stored.
    bool AddPoint(float x, float y);
    // Below the first point its y, above the last the last y, else the
    // interpolation between the two points around x. 0 for an empty table.
    float Evaluate(float x) const;
    void Clear();

    std::int32_t count = 0;
    std::int32_t capacity = 0;
    Point* points = nullptr;
    float minX = 0;
    float maxX = 0;
};
