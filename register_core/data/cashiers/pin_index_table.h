#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Every four-digit PIN by its stored index (tag + keyed index), so that a PIN known only by its
// verifier can be recognised among the PINs indexed on this register. 10,000 HMACs: build it on a
// worker thread, from copies of the key and tag.
QHash<QString, QString> buildPinIndexTable(const QByteArray &key, const QString &tag);
