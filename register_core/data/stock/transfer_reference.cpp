/*
 * Turns a transfer reference into its stored text and back, with the tag in front telling the
 * direction. Parsing returns nothing for text it does not recognise, because the same movement
 * field also holds other references.
 */
#include "transfer_reference.h"

#include <QStringList>

namespace {

const QString outgoingTag = QStringLiteral("transfer");
const QString incomingTag = QStringLiteral("transfer_in");

} // namespace

TransferReference::TransferReference(TransferDirection direction, QString branchId, QString ref)
    : _direction(direction)
    , _branchId(std::move(branchId))
    , _ref(std::move(ref))
{
}

std::optional<TransferReference> TransferReference::parse(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    const QStringList parts = text->split(QLatin1Char(':'));
    // Exactly three parts are required: "transfer:B2:T7" parses, while "transfer:B2:T:7" splits
    // into four and is refused.
    if (parts.size() != 3 || parts[1].isEmpty() || parts[2].isEmpty()) {
        return std::nullopt;
    }
    if (parts[0] == outgoingTag) {
        return TransferReference(TransferDirection::outgoing, parts[1], parts[2]);
    }
    if (parts[0] == incomingTag) {
        return TransferReference(TransferDirection::incoming, parts[1], parts[2]);
    }
    return std::nullopt;
}

QString TransferReference::encode() const
{
    return (_direction == TransferDirection::outgoing ? outgoingTag : incomingTag) + QLatin1Char(':')
           + _branchId + QLatin1Char(':') + _ref;
}
