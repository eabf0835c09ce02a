// A printf-like formatter for format texts that come from data (the string
// tables): it fills only the conversions the caller supplies values for, each
// value used once and only by a conversion of its own kind, and prints any
// other conversion as plain text. A table entry can therefore never read an
// argument that is not there or overrun the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct StrArg {
    enum Kind : std::uint8_t { Int, Text, Char, Real };
    Kind kind;
    std::int64_t i = 0;
    const char* s = nullptr;
    double d = 0;

    StrArg(int v) : kind(Int), i(v) {}
    StrArg(long v) : kind(Int), i(v) {}
    StrArg(const char* v) : kind(Text), s(v ? v : "") {}
    StrArg(char v) : kind(Char), i(static_cast<unsigned char>(v)) {}
    StrArg(double v) : kind(Real), d(v) {}
};

// Formats into out (at most size - 1 characters and a terminator; nothing
// when size is 0). %d %i take an Int; %c a Char or an Int; %s a Text; %f a
// Real; each may carry the flags "-+ 0#", a width and a precision of at most
// two digits each. "%%" prints "%". A conversion whose value is missing or of
// another kind is copied as text. Returns the characters written.
std::size_t STR_format(char* out, std::size_t size, const char* format,
                       std::initializer_list<StrArg> args = {});
