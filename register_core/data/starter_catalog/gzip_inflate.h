#pragma once

#include <QByteArray>

// Decompresses a whole gzip file (one member or several in a row), never growing past `maxBytes`.
// Throws BaseCatalogFormatError when the bytes are not gzip, stop before a stream ends, or would
// decompress to more than `maxBytes`.
QByteArray inflateGzip(const QByteArray &compressed, qsizetype maxBytes);
