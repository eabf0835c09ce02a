// A page's script object for automation tests: properties by name that the
// program reads and writes, holding integers, strings or objects, and
// handlers (names listed as events) that record their calls and may run a
// callback, so that a handler can call back into the program.
#pragma once

#include "sys/automation.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Each name gets an id, its index in names, on its first lookup; entries are never moved or
// removed, so an id stays valid as long as the object. Invoke turns the id back into the name and
// then works on props or handlers. The values in props own their strings and hold a reference on
// their objects, so whatever replaces one clears the old value first.
class PageObject : public sys::IDispatch {
public:
    PageObject() = default;
    explicit PageObject(std::vector<std::string> handlers) {
        // An empty callback still makes the name known and its calls recorded; it just runs
        // nothing.
        for (auto& h : handlers)
            this->handlers[h] = nullptr;
    }
    ~PageObject() {
        for (auto& [name, value] : props)
            sys::variant_clear(&value);
    }
    std::uint32_t AddRef() override { return std::uint32_t(++refs); }
    // Reaching 0 deletes nothing: whoever made the object ends it, and the count is there to be
    // inspected.
    std::uint32_t Release() override { return std::uint32_t(--refs); }
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
        const std::string n = name ? name : "";
        // Only names already present as a property or handler get an id, so the program cannot add
        // a property the test did not provide.
        if (!props.count(n) && !handlers.count(n))
            return sys::DISP_E_UNKNOWNNAME;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == n) {
                *id = std::int32_t(i);
                return sys::S_OK;
            }
        names.push_back(n);
        *id = std::int32_t(names.size() - 1);
        return sys::S_OK;
    }
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override {
        if (id < 0 || std::size_t(id) >= names.size())
            return sys::DISP_E_MEMBERNOTFOUND;
        const std::string& n = names[std::size_t(id)];
        if (kind == sys::InvokeKind::Method) {
            // Recorded before the callback runs, so nested calls appear in the order they began: a
            // handler of "a" that fires "b" leaves a, b.
            fired.push_back(n);
            auto h = handlers.find(n);
            if (h != handlers.end() && h->second)
                h->second();
            return sys::S_OK;
        }
        if (kind == sys::InvokeKind::PropertyGet) {
            // Reading a handler's name that has no property adds an empty value under it.
            const sys::Variant& v = props[n];
            if (result == nullptr)
                return sys::E_POINTER;
            *result = v;
            // The plain copy shares the pointer, so the caller is given a string or a reference of
            // its own to give back.
            if (v.type == sys::Variant::String)
                result->text = sys::bstr_alloc(v.text, sys::bstr_length(v.text));
            else if (v.type == sys::Variant::Dispatch && v.object)
                v.object->AddRef();
            return sys::S_OK;
        }
        // Lets a test play an object that turns down assignment by reference but accepts a plain
        // put.
        if (kind == sys::InvokeKind::PropertyPutRef && refusePutRef)
            return sys::DISP_E_TYPEMISMATCH;
        if (count != 1 || args == nullptr)
            return sys::DISP_E_BADPARAMCOUNT;
        // Null text just clears the old value, whatever its type, before it is overwritten.
        SetText(n, nullptr);
        sys::Variant copy = args[0];
        // The arguments remain the caller's, so the property keeps its own string or reference.
        if (copy.type == sys::Variant::String)
            copy.text = sys::bstr_alloc(copy.text, sys::bstr_length(copy.text));
        else if (copy.type == sys::Variant::Dispatch && copy.object)
            copy.object->AddRef();
        props[n] = copy;
        return sys::S_OK;
    }

    // Property helpers.
    void SetText(const std::string& name, const char16_t* text) {
        sys::variant_clear(&props[name]);
        if (text != nullptr) {
            // The text ends at its first zero here, while Text() goes by the stored length.
            std::u16string t(text);
            props[name] = sys::Variant::Text(sys::bstr_alloc(t.data(), std::uint32_t(t.size())));
        }
    }
    void SetInt(const std::string& name, std::int32_t v) {
        sys::variant_clear(&props[name]);
        props[name] = sys::Variant::Int(v);
    }
    void SetObject(const std::string& name, sys::IDispatch* o) {
        sys::variant_clear(&props[name]);
        // This reference is given back when the property is next replaced or the object ends; o
        // must not be null.
        o->AddRef();
        props[name] = sys::Variant::Object(o);
    }
    std::u16string Text(const std::string& name) const {
        // find, unlike [], adds no entry; a missing or non-string property reads as empty text.
        auto it = props.find(name);
        if (it == props.end() || it->second.type != sys::Variant::String || !it->second.text)
            return u"";
        return std::u16string(it->second.text, sys::bstr_length(it->second.text));
    }

    // Starts at 1 for the creator, so a balanced program brings it back to 1.
    int refs = 1;
    bool refusePutRef = false;
    std::map<std::string, sys::Variant> props;
    std::map<std::string, std::function<void()>> handlers;
    std::vector<std::string> fired;

private:
    std::vector<std::string> names;
};

} // namespace testsupport
