#pragma once

#include <QUrl>

// The configured server's base address. The register's token travels only to this origin, and
// only over https; plain http is accepted for the register's own machine (a local test server).
class SyncServerAddress final
{
public:
    // Throws ArgumentError for a malformed address and for plain http to another machine.
    static SyncServerAddress parse(const QString &base);

    // The base address followed by the path (which starts with "/") and an already encoded query.
    QUrl url(const QString &path, const QByteArray &encodedQuery = {}) const;
    bool isOwnOrigin(const QUrl &url) const;
    const QUrl &base() const { return _base; }

private:
    explicit SyncServerAddress(QUrl base);

    QUrl _base;
};
