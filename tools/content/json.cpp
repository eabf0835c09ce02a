/*
 * Reads JSON text into a tree of Json nodes by recursive descent. ParseJson hands the text to a
 * Parser, whose Value looks at the first character and passes on to the reader of that kind;
 * arrays and objects share Sequence and come back to Value for their elements. The readers share
 * one cursor and one line count, and each returns false on failure, so the first fault unwinds the
 * recursion and Document puts the line before its message.
 */
#include "content/json.h"

#include <cstdlib>

namespace content {

// Compares names in file order, one by one. A value that is not an object has no members, so the
// loop ends at once and the result is null.
const Json* Json::Find(const std::string& name) const {
    for (const auto& [key, value] : members)
        if (key == name)
            return &value;
    return nullptr;
}

namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    bool Document(Json* out, std::string* error) {
        const bool ok =
            Value(out, 0) && (Space(), at_ == s_.size() || Fail("text after the value"));
        if (!ok)
            *error = std::to_string(line_) + ": " + what_;
        return ok;
    }

private:
    bool Fail(const char* what) {
        if (what_.empty())
            what_ = what;
        return false;
    }
    void Space() {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n')) {
            if (s_[at_] == '\n')
                ++line_;
            ++at_;
        }
    }
    bool Word(const char* word) {
        std::size_t n = 0;
        while (word[n])
            ++n;
        if (s_.compare(at_, n, word) != 0)
            return Fail("unknown word");
        at_ += n;
        return true;
    }
    bool Value(Json* v, int depth) {
        // Bounds the recursion: the outermost value is depth 0, so depth 64 is still read and 65
        // is refused before it can use more stack.
        if (depth > 64)
            return Fail("nested too deep");
        Space();
        v->line = line_;
        if (at_ >= s_.size())
            return Fail("value expected");
        const char c = s_[at_];
        if (c == '{')
            return ObjectValue(v, depth);
        if (c == '[')
            return ArrayValue(v, depth);
        if (c == '"') {
            v->kind = Json::String;
            return StringValue(&v->text);
        }
        if (c == 't' || c == 'f') {
            v->kind = Json::Bool;
            v->boolean = c == 't';
            return Word(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            v->kind = Json::Null;
            return Word("null");
        }
        return NumberValue(v);
    }
    bool NumberValue(Json* v) {
        const std::size_t start = at_;
        if (at_ < s_.size() && s_[at_] == '-')
            ++at_;
        while (at_ < s_.size() &&
               ((s_[at_] >= '0' && s_[at_] <= '9') || s_[at_] == '.' || s_[at_] == 'e' ||
                s_[at_] == 'E' || s_[at_] == '+' || s_[at_] == '-'))
            ++at_;
        const std::string digits = s_.substr(start, at_ - start);
        if (digits.empty() || digits == "-")
            return Fail("value expected");
        char* end = nullptr;
        v->kind = Json::Number;
        v->number = std::strtod(digits.c_str(), &end);
        // The loop above only gathers characters a number may hold; strtod must use them all, so
        // `1-2` stops after `1` and is refused.
        if (end != digits.c_str() + digits.size())
            return Fail("bad number");
        return true;
    }
    bool StringValue(std::string* out) {
        ++at_; // the opening quote
        while (at_ < s_.size() && s_[at_] != '"') {
            char c = s_[at_++];
            // Refusing raw line breaks here also means Space is the only place that has to count
            // lines.
            if (c == '\n')
                return Fail("line break in a string");
            if (c == '\\') {
                // A backslash as the last character leaves the loop, and the length test after it
                // reports the unterminated string.
                if (at_ >= s_.size())
                    break;
                const char e = s_[at_++];
                switch (e) {
                case '"':
                    c = '"';
                    break;
                case '\\':
                    c = '\\';
                    break;
                case '/':
                    c = '/';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 't':
                    c = '\t';
                    break;
                default:
                    return Fail("unsupported escape");
                }
            }
            out->push_back(c);
        }
        if (at_ >= s_.size())
            return Fail("unterminated string");
        ++at_;
        return true;
    }
    bool Take(char c) {
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Elements separated by commas up to `close`; `element` reads one.
    template <class Element> bool Sequence(char close, const char* expected, Element element) {
        ++at_; // the opening bracket
        Space();
        if (Take(close))
            return true;
        for (;;) {
            if (!element())
                return false;
            Space();
            // After a comma another element must follow: `[1,]` goes back to element, which finds
            // `]` and fails with `value expected`.
            if (Take(','))
                continue;
            if (Take(close))
                return true;
            return Fail(expected);
        }
    }
    bool ArrayValue(Json* v, int depth) {
        v->kind = Json::Array;
        return Sequence(']', "',' or ']' expected", [&] {
            // The slot is added first and filled in place; the pointer holds because nested values
            // grow their own vectors, not this one.
            v->items.emplace_back();
            return Value(&v->items.back(), depth + 1);
        });
    }
    bool ObjectValue(Json* v, int depth) {
        v->kind = Json::Object;
        return Sequence('}', "',' or '}' expected", [&] {
            Space();
            if (at_ >= s_.size() || s_[at_] != '"')
                return Fail("member name expected");
            std::string name;
            if (!StringValue(&name))
                return false;
            // Find returns the first match, so a second member of the name would never be seen.
            if (v->Find(name))
                return Fail("member named twice");
            Space();
            if (!Take(':'))
                return Fail("':' expected");
            v->members.push_back({name, Json()});
            return Value(&v->members.back().value, depth + 1);
        });
    }

    const std::string& s_;
    std::size_t at_ = 0;
    int line_ = 1;
    std::string what_;
};

} // namespace

// On failure out keeps what was read up to the fault, so callers should use it only after true.
bool ParseJson(const std::string& text, Json* out, std::string* error) {
    *out = Json();
    return Parser(text).Document(out, error);
}

} // namespace content
