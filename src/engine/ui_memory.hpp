// The GUI's memory keyed by id and type. The toolkit's own storage holds only
// numbers and pointers; the program keeps small records (status line, anchor
// rectangles, panel widths) per id across frames, and two values of different
// types under one id never collide.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "engine/holder.hpp"

namespace engine {

using UiId = std::uint32_t;

// The id of a text (FNV-1a); the same text always gives the same id.
constexpr UiId ui_id(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (char c : text) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}
// The id of a (text, number) pair, e.g. ("tutorial_anchor", 13).
constexpr UiId ui_id(std::string_view text, std::uint64_t n) {
    std::uint32_t h = ui_id(text);
    for (int i = 0; i < 8; ++i) {
        h ^= static_cast<std::uint8_t>(n >> (8 * i));
        h *= 16777619u;
    }
    return h;
}

class UiMemory {
public:
    template <class T>
    const T* get(UiId id) const {
        auto it = values_.find(Key{id, std::type_index(typeid(T))});
        return it == values_.end() ? nullptr : &static_cast<const Holder<T>&>(*it->second).value;
    }
    template <class T>
    T* get(UiId id) {
        return const_cast<T*>(std::as_const(*this).template get<T>(id));
    }
    template <class T>
    T& insert(UiId id, T value) {
        Key key{id, std::type_index(typeid(T))};
        auto it = values_.find(key);
        if (it != values_.end()) return static_cast<Holder<T>&>(*it->second).value = std::move(value);
        auto holder = std::make_unique<Holder<T>>(std::move(value));
        T& ref = holder->value;
        values_.emplace(key, std::move(holder));
        return ref;
    }
    template <class T>
    T& get_or_insert(UiId id, T value = T{}) {
        if (T* existing = get<T>(id)) return *existing;
        return insert(id, std::move(value));
    }
    template <class T>
    void remove(UiId id) {
        values_.erase(Key{id, std::type_index(typeid(T))});
    }

private:
    struct Key {
        UiId id;
        std::type_index type;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return std::hash<std::type_index>()(k.type) * 31u + k.id; }
    };
    using HolderBase = detail::HolderBase;
    template <class T>
    using Holder = detail::Holder<T>;
    std::unordered_map<Key, std::unique_ptr<HolderBase>, KeyHash> values_;
};

}  // namespace engine
