/*
 * Loads the register's PIN key on first use, derives a short tag from it, and puts that tag in
 * front of each index value. Values made with different keys can thus be told apart by prefix.
 */
#include "pin_index_key.h"

#include "data/pin/pin_hasher.h"
#include "domain/base/errors.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// Fixed for the life of every database: another label would make every stored index look foreign.
const QString tagLabel = QStringLiteral("lumaro-pin-tag");

} // namespace

PinIndexKey::PinIndexKey(SQLite::Database &database)
    : _database(database)
{
}

QString PinIndexKey::indexOf(const QString &pin)
{
    return tag() + PinHasher::index(key(), pin);
}

const QByteArray &PinIndexKey::key()
{
    load();
    return _key;
}

const QString &PinIndexKey::tag()
{
    load();
    return _tag;
}

void PinIndexKey::load()
{
    // The tag doubles as the loaded marker. It is set last, so a load that throws is tried again
    // on the next call.
    if (!_tag.isEmpty()) {
        return;
    }
    SQLite::Statement query(_database, "SELECT key FROM cashier_pin_key WHERE id = 1");
    if (!query.executeStep()) {
        throw StateError(QStringLiteral("Falta la llave de los PIN de esta caja."));
    }
    const SQLite::Column column = query.getColumn(0);
    _key = QByteArray(static_cast<const char *>(column.getBlob()), column.getBytes());
    // Eight characters of the label's index plus the colon make tagLength, 9.
    _tag = PinHasher::index(_key, tagLabel).left(tagLength - 1) + QLatin1Char(':');
}
