#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The streams inside an OLE compound file (the container of an .xls workbook). Every chain is
// walked once at most and never gathers more than the bound; the allocation tables never hold
// more entries than the file has sectors, whatever the header declares.
class CompoundFile final
{
public:
    static constexpr std::int64_t maxStreamBytes = 62914560;

    // Throws ImportFileException when the container cannot be read.
    explicit CompoundFile(const QByteArray &file);

    // The bytes of the first stream whose name matches regardless of case, or none.
    std::optional<QByteArray> stream(const QString &name) const;

private:
    struct DirectoryEntry
    {
        QString name;
        std::uint8_t type = 0;
        std::uint32_t start = 0;
        std::uint32_t size = 0;
    };

    void readAllocationTable();
    void readDirectory();
    QByteArray chain(std::uint32_t start, const std::vector<std::uint32_t> &table, std::int64_t blockSize,
                     const QByteArray &source, std::int64_t firstBlockOffset) const;

    const QByteArray &_file;
    std::int64_t _sectorSize = 0;
    std::int64_t _miniSectorSize = 0;
    std::uint32_t _miniCutoff = 0;
    std::vector<std::uint32_t> _fat;
    std::vector<std::uint32_t> _miniFat;
    QByteArray _miniStream;
    std::vector<DirectoryEntry> _directory;
};

QString invalidXlsMessage();
[[noreturn]] void refuseXls();
