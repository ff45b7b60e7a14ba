#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class AppDatabase;

using SyncHeaders = QList<QPair<QByteArray, QByteArray>>;
// Computes the extra headers of one push or pull request at the moment it is sent.
using SyncHeaderProvider = std::function<SyncHeaders()>;

// The headers that tell the server which build is talking and how much waits in the outbox:
// version (only when known), platform, and the counts of pending and of failed unsent events.
SyncHeaders syncRequestHeaders(AppDatabase &database, const std::optional<QString> &appVersion);
