/*
 * Gives each distinct text a dense number using two vectors: _keys holds the views in order of
 * arrival, and _slots holds positions in _keys or notFound. Both add and find go through slotOf,
 * which probes from the hashed slot to the matching key or the first empty slot. The slot count
 * stays a power of two and at least half the slots stay empty, so every probe ends.
 */
#include "domain/identifier_index.h"

#include <QtGlobal>

#include <cstring>

namespace {

// Takes four UTF-16 units at a time through memcpy, which needs no alignment.
std::size_t identifierHash(QStringView text)
{
    const char *bytes = reinterpret_cast<const char *>(text.utf16());
    std::size_t size = static_cast<std::size_t>(text.size()) * sizeof(char16_t);
    quint64 hash = 0x9E3779B97F4A7C15ull ^ size;
    while (size >= sizeof(quint64)) {
        quint64 word = 0;
        std::memcpy(&word, bytes, sizeof word);
        hash = (hash + word) * 0xFF51AFD7ED558CCDull;
        bytes += sizeof word;
        size -= sizeof word;
    }
    if (size > 0) {
        // At most three characters are left: whole 16-bit units, no variable-length copy.
        quint64 word = 0;
        for (std::size_t offset = 0; offset < size; offset += sizeof(char16_t)) {
            char16_t unit = 0;
            std::memcpy(&unit, bytes + offset, sizeof unit);
            word = (word << 16) | unit;
        }
        hash = (hash + word) * 0xC4CEB9FE1A85EC53ull;
    }
    // Folds the high bits into the low ones, the only ones slotOf keeps.
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    return static_cast<std::size_t>(hash);
}

bool sameText(QStringView a, QStringView b)
{
    return a.size() == b.size()
           && std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.size()) * sizeof(QChar)) == 0;
}

// Four keys fit in 8 slots; five need 10, so they get 16.
std::size_t slotCountFor(std::size_t keys)
{
    std::size_t count = 8;
    while (count < 2 * keys) {
        count *= 2;
    }
    return count;
}

} // namespace

IdentifierIndex::IdentifierIndex(std::size_t expected)
    : _slots(slotCountFor(expected), notFound)
{
    _keys.reserve(expected);
}

std::size_t IdentifierIndex::slotOf(QStringView id) const
{
    const std::size_t mask = _slots.size() - 1;
    std::size_t slot = identifierHash(id) & mask;
    while (_slots[slot] != notFound && !sameText(_keys[_slots[slot]], id)) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

std::size_t IdentifierIndex::add(QStringView id)
{
    std::size_t slot = slotOf(id);
    if (_slots[slot] != notFound) {
        return _slots[slot];
    }
    // With 8 slots the fifth key makes 10 > 8 and doubles the table. The mask changes with it, so
    // the slot found earlier is void.
    if (2 * (_keys.size() + 1) > _slots.size()) {
        rebuild(_slots.size() * 2);
        slot = slotOf(id);
    }
    _slots[slot] = _keys.size();
    _keys.push_back(id);
    return _keys.size() - 1;
}

std::size_t IdentifierIndex::find(QStringView id) const
{
    return _keys.empty() ? notFound : _slots[slotOf(id)];
}

// Keys keep their numbers; only their slots move. The count must be a power of two for the mask to
// work.
void IdentifierIndex::rebuild(std::size_t slotCount)
{
    _slots.assign(slotCount, notFound);
    for (std::size_t number = 0; number < _keys.size(); ++number) {
        _slots[slotOf(_keys[number])] = number;
    }
}
