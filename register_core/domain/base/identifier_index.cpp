/*
 * Gives each distinct text a consecutive number through one hash.
 */
#include "domain/base/identifier_index.h"

IdentifierIndex::IdentifierIndex(std::size_t expected)
{
    _numbers.reserve(static_cast<qsizetype>(expected));
}

std::size_t IdentifierIndex::add(QStringView id)
{
    const auto found = _numbers.constFind(id);
    if (found != _numbers.cend()) {
        return found.value();
    }
    // Nothing is removed, so the size is the next free number: with two entries, 2.
    const std::size_t number = size();
    _numbers.insert(id, number);
    return number;
}

std::size_t IdentifierIndex::find(QStringView id) const
{
    return _numbers.value(id, notFound);
}
