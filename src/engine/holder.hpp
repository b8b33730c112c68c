// A type-erased box for one value, shared by the stores that keep values of
// any type by key (resources, the GUI memory).
#pragma once

#include <utility>

namespace engine::detail {

struct HolderBase {
    virtual ~HolderBase() = default;
};

template <class T>
struct Holder final : HolderBase {
    explicit Holder(T v) : value(std::move(v)) {}
    T value;
};

}  // namespace engine::detail
