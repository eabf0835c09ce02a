// Checked downcasts by a stored class mask, for the class trees that the
// match casts through many times a tick. Each class of such a tree names one
// bit (`kClass`, 0 for the root), each constructor adds its bit to the
// object's `classes`, and a cast tests the bits: dynamic_cast compares type
// names along the tree instead, which the match cannot afford.
#pragma once

#include <type_traits>

// The object as a To (a pointer type), or null when it is null or was not
// built as one: answers what dynamic_cast<To>(p) answers.
template <class To, class From> To CLASS_cast(From* p) {
    static_assert(std::is_pointer_v<To>, "CLASS_cast casts to a pointer type");
    using T = std::remove_cv_t<std::remove_pointer_t<To>>;
    if constexpr (std::is_base_of_v<T, std::remove_cv_t<From>>) {
        return p; // up the tree: every such object is one
    } else {
        static_assert(std::is_base_of_v<std::remove_cv_t<From>, T>, "CLASS_cast casts in a tree");
        return p && (p->classes & T::kClass) == T::kClass ? static_cast<To>(p) : nullptr;
    }
}
