// The application's data: typed resources, entities with components, deferred
// entity commands and typed messages. Systems borrow it for one frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include <vector>
#include "engine/holder.hpp"

namespace engine {

struct Entity {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    bool operator==(const Entity&) const = default;
};

[[noreturn]] inline void broken_invariant(const char* what) {
    std::fprintf(stderr, "haulvane: broken invariant: %s\n", what);
    std::abort();
}

namespace detail {

struct PoolBase {
    virtual ~PoolBase() = default;
    virtual void remove(std::uint32_t index) = 0;
};

// A sparse set: components stored densely, looked up by entity index.
template <class T>
struct Pool final : PoolBase {
    static constexpr std::uint32_t kAbsent = UINT32_MAX;
    std::vector<std::uint32_t> sparse;  // entity index -> dense slot
    std::vector<std::uint32_t> owners;  // dense slot -> entity index
    std::vector<T> values;

    T* find(std::uint32_t index) {
        if (index >= sparse.size() || sparse[index] == kAbsent) return nullptr;
        return &values[sparse[index]];
    }
    T& put(std::uint32_t index, T value) {
        if (T* existing = find(index)) return *existing = std::move(value);
        if (index >= sparse.size()) sparse.resize(index + 1, kAbsent);
        sparse[index] = static_cast<std::uint32_t>(values.size());
        owners.push_back(index);
        values.push_back(std::move(value));
        return values.back();
    }
    void remove(std::uint32_t index) override {
        if (!find(index)) return;
        std::uint32_t slot = sparse[index];
        std::uint32_t last = static_cast<std::uint32_t>(values.size() - 1);
        if (slot != last) {
            values[slot] = std::move(values[last]);
            owners[slot] = owners[last];
            sparse[owners[slot]] = slot;
        }
        values.pop_back();
        owners.pop_back();
        sparse[index] = kAbsent;
    }
};

struct MessagesBase {
    virtual ~MessagesBase() = default;
    virtual void update(std::uint64_t frame) = 0;
};

}  // namespace detail

// Messages of one type. A message stays readable for the frame it was sent in
// and the next one, so systems that run before the sender in a frame still see
// it; each reader keeps its own cursor and sees every message once.
template <class T>
class Messages final : public detail::MessagesBase {
public:
    struct Item {
        std::uint64_t id;
        std::uint64_t frame;
        T value;
    };

    void send(T value) { items_.push_back({next_id_++, frame_, std::move(value)}); }
    const std::deque<Item>& items() const { return items_; }
    std::uint64_t next_id() const { return next_id_; }

    void update(std::uint64_t frame) override {
        while (!items_.empty() && items_.front().frame + 1 < frame) items_.pop_front();
        frame_ = frame;
    }

private:
    std::deque<Item> items_;
    std::uint64_t next_id_ = 0;
    std::uint64_t frame_ = 0;
};

// A system's own cursor over one message type.
template <class T>
class MessageReader {
public:
    template <class F>
    void read(const Messages<T>& messages, F&& f) {
        for (const auto& item : messages.items()) {
            if (item.id < cursor_) continue;
            f(item.value);
        }
        cursor_ = messages.next_id();
    }
    bool any(const Messages<T>& messages) {
        bool found = false;
        read(messages, [&](const T&) { found = true; });
        return found;
    }

private:
    std::uint64_t cursor_ = 0;
};

class World;

// Entity changes queued by systems and applied at the end of the stage, so a
// query being walked never sees its storage change underneath it.
class Commands {
public:
    explicit Commands(World& world) : world_(world) {}
    Entity spawn();
    template <class T>
    void insert(Entity entity, T value);
    void despawn(Entity entity);
    void apply();
    bool empty() const { return queue_.empty(); }

private:
    World& world_;
    std::vector<std::function<void(World&)>> queue_;
};

class World {
public:
    World() : commands_(*this) {}
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- resources
    template <class T>
    T& insert_resource(T value) {
        auto key = std::type_index(typeid(T));
        auto it = resources_.find(key);
        if (it != resources_.end()) return static_cast<Holder<T>&>(*it->second).value = std::move(value);
        auto holder = std::make_unique<Holder<T>>(std::move(value));
        T& ref = holder->value;
        resources_.emplace(key, std::move(holder));
        resource_order_.push_back(key);
        return ref;
    }
    template <class T>
    T& init_resource() {
        if (T* existing = try_resource<T>()) return *existing;
        return insert_resource(T{});
    }
    template <class T>
    T* try_resource() {
        auto it = resources_.find(std::type_index(typeid(T)));
        return it == resources_.end() ? nullptr : &static_cast<Holder<T>&>(*it->second).value;
    }
    template <class T>
    T& resource() {
        if (T* r = try_resource<T>()) return *r;
        broken_invariant(typeid(T).name());
    }
    template <class T>
    bool has() {
        return try_resource<T>() != nullptr;
    }
    const std::vector<std::type_index>& resource_order() const { return resource_order_; }

    // ---- entities and components
    Entity spawn() {
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<std::uint32_t>(generations_.size());
            generations_.push_back(0);
            live_.push_back(false);
        }
        live_[index] = true;
        alive_count_++;
        return {index, generations_[index]};
    }
    bool alive(Entity e) const {
        return e.index < generations_.size() && generations_[e.index] == e.generation && live_[e.index];
    }
    void despawn(Entity e) {
        if (!alive(e)) return;
        for (auto& [_, pool] : pools_) pool->remove(e.index);
        generations_[e.index]++;
        live_[e.index] = false;
        free_.push_back(e.index);
        alive_count_--;
    }
    std::size_t entity_count() const { return alive_count_; }

    template <class T>
    T& insert(Entity e, T value) {
        if (!alive(e)) broken_invariant("component added to a dead entity");
        return pool<T>().put(e.index, std::move(value));
    }
    template <class T>
    T* get(Entity e) {
        if (!alive(e)) return nullptr;
        auto* p = find_pool<T>();
        return p ? p->find(e.index) : nullptr;
    }
    template <class T>
    void remove(Entity e) {
        if (auto* p = find_pool<T>(); p && alive(e)) p->remove(e.index);
    }

    // Calls f(entity, A&, B&...) for every entity that has all the components.
    template <class A, class... Rest, class F>
    void each(F&& f) {
        auto* first = find_pool<A>();
        if (!first) return;
        // The other components' storage is looked up once, not per entity;
        // while one of them has none yet, f may still create it, so those
        // loops look it up each time as before.
        [[maybe_unused]] const auto pools = std::make_tuple(find_pool<Rest>()...);
        [[maybe_unused]] const bool all_pools = std::apply([](auto*... p) { return ((p != nullptr) && ...); }, pools);
        for (std::size_t slot = 0; slot < first->values.size(); ++slot) {
            std::uint32_t index = first->owners[slot];
            Entity e{index, generations_[index]};
            if constexpr (sizeof...(Rest) == 0) {
                f(e, first->values[slot]);
            } else {
                auto rest = all_pools
                                ? std::apply([index](auto*... p) { return std::make_tuple(p->find(index)...); }, pools)
                                : std::make_tuple(get<Rest>(e)...);
                bool all = std::apply([](auto*... p) { return ((p != nullptr) && ...); }, rest);
                if (all) std::apply([&](auto*... p) { f(e, first->values[slot], *p...); }, rest);
            }
        }
    }
    // One component type's storage, for a system that looks it up for many
    // entities in a row; null while no entity has ever had one.
    template <class T>
    detail::Pool<T>* storage() {
        return find_pool<T>();
    }
    template <class A>
    std::size_t count() {
        auto* p = find_pool<A>();
        return p ? p->values.size() : 0;
    }

    Commands& commands() { return commands_; }

    // ---- messages
    template <class T>
    Messages<T>& messages() {
        auto key = std::type_index(typeid(T));
        auto it = messages_.find(key);
        if (it == messages_.end()) {
            auto m = std::make_unique<Messages<T>>();
            m->update(frame_);
            it = messages_.emplace(key, std::move(m)).first;
        }
        return static_cast<Messages<T>&>(*it->second);
    }
    template <class T>
    void send(T value) {
        messages<T>().send(std::move(value));
    }

    // Ends a frame: old messages age out.
    void end_frame() {
        frame_++;
        for (auto& [_, m] : messages_) m->update(frame_);
    }
    std::uint64_t frame() const { return frame_; }

private:
    using HolderBase = detail::HolderBase;
    template <class T>
    using Holder = detail::Holder<T>;

    template <class T>
    detail::Pool<T>* find_pool() {
        auto it = pools_.find(std::type_index(typeid(T)));
        return it == pools_.end() ? nullptr : static_cast<detail::Pool<T>*>(it->second.get());
    }
    template <class T>
    detail::Pool<T>& pool() {
        if (auto* p = find_pool<T>()) return *p;
        auto p = std::make_unique<detail::Pool<T>>();
        auto* raw = p.get();
        pools_.emplace(std::type_index(typeid(T)), std::move(p));
        return *raw;
    }

    std::unordered_map<std::type_index, std::unique_ptr<HolderBase>> resources_;
    std::vector<std::type_index> resource_order_;
    std::unordered_map<std::type_index, std::unique_ptr<detail::PoolBase>> pools_;
    std::unordered_map<std::type_index, std::unique_ptr<detail::MessagesBase>> messages_;
    std::vector<std::uint32_t> generations_;
    std::vector<std::uint32_t> free_;
    std::vector<bool> live_;
    std::size_t alive_count_ = 0;
    std::uint64_t frame_ = 0;
    Commands commands_;
};

inline Entity Commands::spawn() { return world_.spawn(); }

template <class T>
void Commands::insert(Entity entity, T value) {
    queue_.push_back([entity, v = std::move(value)](World& w) mutable {
        if (w.alive(entity)) w.insert(entity, std::move(v));
    });
}

inline void Commands::despawn(Entity entity) {
    queue_.push_back([entity](World& w) { w.despawn(entity); });
}

inline void Commands::apply() {
    auto queue = std::move(queue_);
    queue_.clear();
    for (auto& op : queue) op(world_);
}

}  // namespace engine
