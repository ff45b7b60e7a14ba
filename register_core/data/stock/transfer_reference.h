#pragma once

#include <QString>

#include <optional>

enum class TransferDirection {
    outgoing,
    incoming,
};

// A transfer between branches as it stands in a movement's reference: "transfer:<receiving
// branch>:<ref>" where it leaves, "transfer_in:<sending branch>:<ref>" where it arrives. Neither
// branch id nor ref may hold ":", or the text no longer parses.
class TransferReference final
{
public:
    TransferReference(TransferDirection direction, QString branchId, QString ref);

    // Nothing for absent text, anything but three parts, empty branch or ref, or another first part.
    static std::optional<TransferReference> parse(const std::optional<QString> &text);
    QString encode() const;

    TransferDirection direction() const { return _direction; }
    const QString &branchId() const { return _branchId; }
    const QString &ref() const { return _ref; }

    bool operator==(const TransferReference &) const = default;

private:
    TransferDirection _direction;
    QString _branchId;
    QString _ref;
};
