#pragma once

#include <QString>

#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace quorvel::relay::store {

// Text key to value in insertion order, with constant-time lookup, removal
// and move-to-newest.
template <typename V>
class LinkedMap {
public:
    using Entry = std::pair<QString, V>;

    V *find(const QString &key) {
        auto it = _at.find(key);
        return it == _at.end() ? nullptr : &it->second->second;
    }
    const V *find(const QString &key) const {
        auto it = _at.find(key);
        return it == _at.end() ? nullptr : &it->second->second;
    }
    bool contains(const QString &key) const { return _at.count(key) != 0; }
    // Puts the value in as the newest entry (an old entry of the key goes).
    void putNewest(const QString &key, V value) {
        remove(key);
        _entries.emplace_back(key, std::move(value));
        _at.emplace(key, std::prev(_entries.end()));
    }
    // Replaces the value where it stands, or adds it as the newest.
    void putInPlace(const QString &key, V value) {
        if (V *v = find(key)) {
            *v = std::move(value);
            return;
        }
        putNewest(key, std::move(value));
    }
    std::optional<V> take(const QString &key) {
        auto it = _at.find(key);
        if (it == _at.end())
            return std::nullopt;
        V v = std::move(it->second->second);
        _entries.erase(it->second);
        _at.erase(it);
        return v;
    }
    bool remove(const QString &key) { return take(key).has_value(); }
    const Entry &oldest() const { return _entries.front(); }
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }
    auto begin() { return _entries.begin(); }
    auto end() { return _entries.end(); }

private:
    std::list<Entry> _entries;
    std::unordered_map<QString, typename std::list<Entry>::iterator> _at;
};

} // namespace quorvel::relay::store
