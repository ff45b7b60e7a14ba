/*
 * Turns a seed file into a damaged one by applying one to four random edits to a copy of it.
 * mutate picks each edit, and flipBits, writeRun, truncate, splice and breakField change that one
 * buffer in place, so a later edit works on what the earlier ones left. The random choices go
 * through below, which draws from the single generator _random. An output therefore depends on the
 * random seed and on the mutate calls made before it, not on the seed index alone.
 */
#include "import_mutations.h"

#include <array>

namespace {

// Field offsets in the ZIP records (by signature) and in a compound file's header and directory
// entries that name sizes, counts or positions.
struct Fields
{
    // Offsets count from the first byte of the signature, not from the start of the file.
    QByteArray signature;
    std::vector<int> offsets;
};

const std::array<Fields, 3> zipFields = {{
    {QByteArray("PK\x03\x04", 4), {14, 18, 22, 26, 28}},
    {QByteArray("PK\x01\x02", 4), {10, 20, 24, 28, 30, 32, 42}},
    {QByteArray("PK\x05\x06", 4), {8, 10, 12, 16, 20}},
}};
// These count from the start of the file, since the header is found only there.
const std::vector<int> compoundHeaderFields = {30, 32, 44, 48, 56, 60, 64, 68, 72, 76, 80};

// Writes the low byte first and stops at the end of the buffer, because breakField adds offsets
// without looking at the size. In a 10-byte buffer a write at 8 changes only the last two bytes.
void writeU32(QByteArray &bytes, qsizetype at, std::uint32_t value)
{
    for (int index = 0; index < 4 && at + index < bytes.size(); ++index) {
        bytes[at + index] = static_cast<char>((value >> (8 * index)) & 0xFF);
    }
}

} // namespace

ImportMutator::ImportMutator(std::vector<QByteArray> seeds, std::uint32_t randomSeed)
    : _seeds(std::move(seeds))
    , _random(randomSeed)
{
}

std::size_t ImportMutator::below(std::size_t limit)
{
    // A limit of 0 is answered apart, because limit - 1 would wrap round to the largest size_t.
    return limit == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, limit - 1)(_random);
}

QByteArray ImportMutator::mutate(std::size_t seedIndex)
{
    // seedIndex is not checked and must be below the number of seeds. The copy keeps the stored
    // seed whole for later calls and for splice.
    QByteArray bytes = _seeds[seedIndex];
    const std::size_t steps = 1 + below(4);
    // truncate can leave nothing, and the other edits need at least one byte to index, so an empty
    // buffer ends the loop early.
    for (std::size_t step = 0; step < steps && !bytes.isEmpty(); ++step) {
        switch (below(5)) {
        case 0:
            flipBits(bytes);
            break;
        case 1:
            writeRun(bytes);
            break;
        case 2:
            truncate(bytes);
            break;
        case 3:
            splice(bytes);
            break;
        default:
            breakField(bytes);
            break;
        }
    }
    return bytes;
}

void ImportMutator::flipBits(QByteArray &bytes)
{
    for (std::size_t flips = 1 + below(8); flips > 0; --flips) {
        const auto at = static_cast<qsizetype>(below(static_cast<std::size_t>(bytes.size())));
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(8)));
    }
}

void ImportMutator::writeRun(QByteArray &bytes)
{
    const auto at = static_cast<qsizetype>(below(static_cast<std::size_t>(bytes.size())));
    // Clipped so that the run never lengthens the file: at 95 of 100 bytes, a length of 40 becomes
    // 5.
    const auto length = std::min<qsizetype>(static_cast<qsizetype>(1 + below(64)), bytes.size() - at);
    const std::array<char, 4> fills = {'\0', '\xFF', '<', static_cast<char>(below(256))};
    bytes.replace(at, length, QByteArray(length, fills[below(fills.size())]));
}

void ImportMutator::truncate(QByteArray &bytes)
{
    // The new length is at most size - 1, so at least one byte goes.
    bytes.truncate(static_cast<qsizetype>(below(static_cast<std::size_t>(bytes.size()))));
}

void ImportMutator::splice(QByteArray &bytes)
{
    // This may be the very seed the buffer came from, which repeats or drops a stretch of it.
    const QByteArray &other = _seeds[below(_seeds.size())];
    const auto cut = static_cast<qsizetype>(below(static_cast<std::size_t>(bytes.size())));
    const auto from = static_cast<qsizetype>(below(static_cast<std::size_t>(other.size())));
    bytes = bytes.left(cut) + other.mid(from);
}

void ImportMutator::breakField(QByteArray &bytes)
{
    const std::uint32_t value = below(2) == 0 ? 0 : 0xFFFFFFFF;
    std::vector<qsizetype> candidates;
    for (const Fields &fields : zipFields) {
        // Searching on from at + 1 finds every occurrence, including one that is only chance data.
        for (qsizetype at = bytes.indexOf(fields.signature); at >= 0;
             at = bytes.indexOf(fields.signature, at + 1)) {
            for (const int offset : fields.offsets) {
                candidates.push_back(at + offset);
            }
        }
    }
    if (bytes.startsWith(QByteArray::fromHex("D0CF11E0"))) {
        for (const int offset : compoundHeaderFields) {
            candidates.push_back(offset);
        }
        // Directory entries and sector chains: any aligned word past the header.
        for (int count = 0; count < 16; ++count) {
            candidates.push_back(
                static_cast<qsizetype>(512 + 4 * below(static_cast<std::size_t>(bytes.size()) / 4)));
        }
    }
    // With no known structure in the buffer, the value goes to a random place, so the step still
    // has a target.
    if (candidates.empty()) {
        candidates.push_back(static_cast<qsizetype>(below(static_cast<std::size_t>(bytes.size()))));
    }
    writeU32(bytes, candidates[below(candidates.size())], value);
}
