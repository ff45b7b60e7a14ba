// libFuzzer entry over the import readers: start it with the seed folders, for example
//   import_fuzzer tests/fuzz/corpus tests/register_core/data/catalog_import/fixtures -rss_limit_mb=256
//   -timeout=2
// A file it reports goes into tests/fuzz/corpus, where the replay test keeps reading it.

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
