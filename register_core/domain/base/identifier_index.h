#pragma once

#include <QHash>
#include <QStringView>

#include <cstddef>

// Numbers identifiers 0, 1, 2… in the order they are first added. It keeps views: the texts must
// outlive the index and stay unchanged.
class IdentifierIndex final
{
public:
    static constexpr std::size_t notFound = static_cast<std::size_t>(-1);

    explicit IdentifierIndex(std::size_t expected = 0);

    // The number of the identifier, adding it when new.
    std::size_t add(QStringView id);
    std::size_t find(QStringView id) const;
    std::size_t size() const { return static_cast<std::size_t>(_numbers.size()); }

private:
    QHash<QStringView, std::size_t> _numbers;
};
