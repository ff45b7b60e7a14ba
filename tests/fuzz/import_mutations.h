#pragma once

#include <QByteArray>

#include <cstdint>
#include <random>
#include <vector>

// Deterministic mutations of seed files: bit flips, byte runs, truncation, splices between seeds,
// and size and offset fields of the ZIP and compound-file structures set to 0 or 0xFFFFFFFF.
class ImportMutator final
{
public:
    ImportMutator(std::vector<QByteArray> seeds, std::uint32_t randomSeed);

    QByteArray mutate(std::size_t seedIndex);

private:
    std::size_t below(std::size_t limit);
    void flipBits(QByteArray &bytes);
    void writeRun(QByteArray &bytes);
    void truncate(QByteArray &bytes);
    void splice(QByteArray &bytes);
    void breakField(QByteArray &bytes);

    std::vector<QByteArray> _seeds;
    std::mt19937 _random;
};
