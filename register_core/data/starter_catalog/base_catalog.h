#pragma once

#include "data/starter_catalog/base_catalog_types.h"

#include <QByteArray>

#include <iterator>
#include <optional>

// The starter catalogue held as its decompressed bytes: tab-separated lines of code, description,
// department and presentation, sorted by code. Look-ups search the bytes directly and only the
// line found becomes an entry, so thousands of products cost one buffer and no objects.
class BaseCatalog final
{
public:
    // Far above any real starter catalogue, low enough that a hostile file cannot exhaust memory.
    static constexpr qsizetype defaultMaxBytes = qsizetype{64} * 1024 * 1024;

    // The non-empty lines in file order, each parsed only when reached. Throws
    // BaseCatalogFormatError on a line that is not UTF-8.
    class Entries final
    {
    public:
        class Iterator final
        {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = BaseCatalogEntry;
            using difference_type = std::ptrdiff_t;
            using pointer = const BaseCatalogEntry *;
            using reference = const BaseCatalogEntry &;

            Iterator(const QByteArray *bytes, qsizetype position);

            const BaseCatalogEntry &operator*() const { return _entry; }
            const BaseCatalogEntry *operator->() const { return &_entry; }
            Iterator &operator++();
            bool operator==(const Iterator &other) const { return _position == other._position; }

        private:
            void skipEmptyLinesAndParse();

            const QByteArray *_bytes;
            qsizetype _position;
            qsizetype _lineEnd = 0;
            BaseCatalogEntry _entry;
        };

        explicit Entries(const QByteArray &bytes)
            : _bytes(bytes)
        {
        }
        Iterator begin() const { return Iterator(&_bytes, 0); }
        Iterator end() const { return Iterator(&_bytes, _bytes.size()); }

    private:
        const QByteArray &_bytes;
    };

    static BaseCatalog empty() { return BaseCatalog(QByteArray()); }
    // Decompresses the whole gzip file (one or more members). Throws BaseCatalogFormatError when the
    // bytes are not gzip, end before the stream does, or would decompress past `maxBytes`.
    static BaseCatalog fromGzip(const QByteArray &compressed, qsizetype maxBytes = defaultMaxBytes);
    // The already decompressed text.
    static BaseCatalog fromText(QByteArray text) { return BaseCatalog(std::move(text)); }

    bool isEmpty() const { return _bytes.isEmpty(); }
    // Valid while this catalogue lives.
    Entries entries() const { return Entries(_bytes); }
    // Lines in the file, empty ones included; counted once.
    qsizetype length() const;
    // Exact code, else the same barcode in its other form (UPC-A with a leading "0" as EAN-13, or
    // EAN-13 without its leading "0"). Throws BaseCatalogFormatError when the line found is not UTF-8.
    std::optional<BaseCatalogEntry> findByCode(const QString &code) const;
    BaseCatalogSummary summarize(int departments) const;

private:
    explicit BaseCatalog(QByteArray bytes)
        : _bytes(std::move(bytes))
    {
    }

    std::optional<BaseCatalogEntry> lookup(const QByteArray &key) const;

    QByteArray _bytes;
    mutable std::optional<qsizetype> _length;
};

// A cached or downloaded starter catalogue file read for use: the catalogue, or an empty one with
// the reason in Spanish when the file cannot be read.
struct BaseCatalogLoad
{
    BaseCatalog catalog;
    std::optional<QString> error;
};

BaseCatalogLoad loadBaseCatalog(const QByteArray &compressed,
                                qsizetype maxBytes = BaseCatalog::defaultMaxBytes);
