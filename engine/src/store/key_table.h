// The settings store's in-memory map: string keys to values, looked up by string_view.
//
// Open addressing with linear probing over a power-of-two table, each slot keeping its
// key's hash, so a lookup is one hash of the key, usually one slot and one compare.
// std::unordered_map measured twice as slow here: without a cached hash it rehashes the
// keys it walks past. Keys are never removed (the store deletes nothing), so there are
// no tombstones to handle.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace eng::store {

template <typename Value>
class KeyTable {
public:
    const Value* Find(std::string_view key) const {
        const size_t i = Probe(key, Hash(key));
        return i == kNone || !slots_[i].used ? nullptr : &slots_[i].value;
    }

    // The value stored under key, created value-initialised when absent.
    Value& FindOrAdd(std::string_view key) {
        const uint64_t hash = Hash(key);
        size_t i = Probe(key, hash);
        if (i != kNone && slots_[i].used) return slots_[i].value;
        // Only now may the table move: key may not point into it once it is absent.
        if ((count_ + 1) * 2 > slots_.size()) {
            Grow();
            i = Probe(key, hash);
        }
        slots_[i] = {.hash = hash, .used = true, .key = std::string(key), .value = {}};
        ++count_;
        return slots_[i].value;
    }

    size_t size() const { return count_; }

private:
    struct Slot {
        uint64_t hash = 0;
        bool used = false;
        std::string key;
        Value value{};
    };

    // Eight bytes at a time with a multiply-xorshift mix; settings keys are short and
    // come from the game, so speed matters and resistance to crafted keys does not.
    static uint64_t Hash(std::string_view key) {
        constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
        const char* p = key.data();
        size_t n = key.size();
        uint64_t h = n * kMul;
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            h = (h ^ word) * kMul;
            h ^= h >> 32;
        }
        uint64_t tail = 0;
        for (size_t i = 0; i < n; ++i) tail |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
        h = (h ^ tail) * kMul;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        return h;
    }

    static constexpr size_t kNone = ~size_t{0};

    // The slot holding key, else the empty slot where it would go; kNone when empty.
    size_t Probe(std::string_view key, uint64_t hash) const {
        if (slots_.empty()) return kNone;
        for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (!slot.used || (slot.hash == hash && slot.key == key)) return i;
        }
    }

    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_ = std::vector<Slot>(old.empty() ? 64 : old.size() * 2);
        mask_ = slots_.size() - 1;
        for (Slot& slot : old) {
            if (!slot.used) continue;
            size_t i = slot.hash & mask_;
            while (slots_[i].used) i = (i + 1) & mask_;
            slots_[i] = std::move(slot);
        }
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
};

}  // namespace eng::store
