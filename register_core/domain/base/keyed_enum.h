#pragma once

#include <QLatin1String>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// One value of an enumeration with its stored key and, where it has one, its Spanish label.
template <typename Enum> struct KeyedValue
{
    Enum value;
    const char *key;
    const char *label = "";
};

template <typename Enum, std::size_t size> using KeyedTable = std::array<KeyedValue<Enum>, size>;

// Tables list every value in declaration order, so a value finds its row by position;
// each table is checked with this at compile time.
template <typename Enum, std::size_t size>
constexpr bool inDeclarationOrder(const KeyedTable<Enum, size> &table)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (static_cast<std::size_t>(table[i].value) != i) {
            return false;
        }
    }
    return true;
}

template <typename Enum, std::size_t size> QString keyIn(const KeyedTable<Enum, size> &table, Enum value)
{
    return QString::fromUtf8(table[static_cast<std::size_t>(value)].key);
}

template <typename Enum, std::size_t size> QString labelIn(const KeyedTable<Enum, size> &table, Enum value)
{
    return QString::fromUtf8(table[static_cast<std::size_t>(value)].label);
}

// The value whose key equals the text exactly; nothing for any other text.
template <typename Enum, std::size_t size>
std::optional<Enum> valueOfKey(const KeyedTable<Enum, size> &table, const QString &key)
{
    for (const KeyedValue<Enum> &row : table) {
        if (key == QLatin1String(row.key)) {
            return row.value;
        }
    }
    return std::nullopt;
}
