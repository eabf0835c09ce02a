// A small reader of the content tables: JSON objects, arrays, strings,
// numbers, true/false/null. Objects keep their members in file order so that
// what is made from them does not depend on hashing.
#pragma once

#include <string>
#include <vector>

namespace content {

struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    struct Member;
    std::vector<Json> items;     // Array
    std::vector<Member> members; // Object
    int line = 0;                // where the value starts

    // The member of that name, or null when absent (or not an object).
    const Json* Find(const std::string& name) const;
};

struct Json::Member {
    std::string name;
    Json value;
};

// False with `error` ("<line>: <what>") when the text is not one JSON value.
bool ParseJson(const std::string& text, Json* out, std::string* error);

} // namespace content
