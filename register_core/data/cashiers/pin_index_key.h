#pragma once

#include <QByteArray>
#include <QString>

namespace SQLite {
class Database;
}

// The register's own key for PIN index values, and the tag that says which key made a stored value.
// Read from the database on first use and kept; the key never changes once created.
class PinIndexKey final
{
public:
    static constexpr qsizetype tagLength = 9;

    explicit PinIndexKey(SQLite::Database &database);

    // Tag + keyed index of the PIN: 53 characters.
    QString indexOf(const QString &pin);
    const QByteArray &key();
    const QString &tag();

private:
    void load();

    SQLite::Database &_database;
    QByteArray _key;
    QString _tag;
};
