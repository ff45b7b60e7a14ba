#pragma once

#include <QStringView>

#include <cstddef>
#include <vector>

// Numbers identifiers 0, 1, 2… in the order they are first added, with lookups cheap enough for the
// pricing that runs on every screen rebuild: a flat open-addressing table and a quick hash (Qt's own
// string hash resists crafted keys and costs several times more; these ids come from our catalogue).
// It keeps views: the texts must outlive the index and stay unchanged.
class IdentifierIndex final
{
public:
    static constexpr std::size_t notFound = static_cast<std::size_t>(-1);

    explicit IdentifierIndex(std::size_t expected = 0);

    // The number of the identifier, adding it when new.
    std::size_t add(QStringView id);
    std::size_t find(QStringView id) const;
    std::size_t size() const { return _keys.size(); }

private:
    std::size_t slotOf(QStringView id) const;
    void rebuild(std::size_t slotCount);

    std::vector<std::size_t> _slots;
    std::vector<QStringView> _keys;
};
