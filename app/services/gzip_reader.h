#pragma once

#include <QByteArray>

#include <optional>

// The content of gzip-compressed bytes, or none when they are not gzip, are damaged or would
// grow past the limit once decompressed.
std::optional<QByteArray> gunzip(const QByteArray &compressed, qint64 limit);
