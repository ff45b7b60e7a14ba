// libFuzzer entry over the import readers; the README's building notes say how to start it. The
// seed folders are tests/fuzz/corpus and the reader fixtures; give it a new first folder to write
// its own corpus into, so the committed seeds stay as they are. A file it reports goes into
// tests/fuzz/corpus, where the replay test keeps reading it.

#include "data/catalog_import/import_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        readImportFile(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    } catch (const ImportFileException &) {
        // A refusal is an answer; any other exception escapes and is reported.
    }
    return 0;
}
