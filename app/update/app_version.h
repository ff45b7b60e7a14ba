#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

// A three-number version of the program; 0.0.0 stands for a version that could not be read.
class AppVersion final
{
public:
    constexpr AppVersion() = default;
    constexpr AppVersion(qint64 major, qint64 minor, qint64 patch)
        : _major(major)
        , _minor(minor)
        , _patch(patch)
    {
    }

    // The first three dot-separated numbers at the start of the text (leading blanks skipped);
    // whatever follows them is ignored ("1.4.2-beta" is 1.4.2). None when there are not three.
    static std::optional<AppVersion> tryParse(const std::optional<QString> &text);

    constexpr qint64 major() const { return _major; }
    constexpr qint64 minor() const { return _minor; }
    constexpr qint64 patch() const { return _patch; }

    int compareTo(const AppVersion &other) const;
    constexpr auto operator<=>(const AppVersion &) const = default;
    // "0.6.1": plain decimals, no prefix.
    QString toString() const;

private:
    qint64 _major = 0;
    qint64 _minor = 0;
    qint64 _patch = 0;
};

size_t qHash(const AppVersion &version, size_t seed = 0);
