// Replays deterministic mutations of the seed files, and the crafted hostile files, through the
// import reader. Each file runs in a child process with a memory limit, so that a runaway
// allocation or a crash fails that file alone and the answer is read from the exit status.

#include "data/catalog_import/import_file.h"
#include "import_mutations.h"
#include "register_core/data/catalog_import/crafted_files.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves a huge range of address space for itself, so under it the address
// limit in runIsolated and the memory check in expectBounded are left out. GCC announces it by
// macro, Clang through __has_feature below.
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

constexpr std::int64_t memoryBound = 256LL * 1024 * 1024;
// Processor time, not wall time: the machine running the tests may be busy. Sanitized code runs
// several times slower, so its bound is wider; a hang still meets the hard limit.
constexpr double timeBoundSeconds = sanitized ? 8.0 : 2.0;
// The kernel ends a child that uses this much processor time by a signal, so an endless loop
// cannot hold up the tests, and expectBounded reports that the child did not exit.
constexpr rlim_t hardCpuSeconds = 20;

// The values double as exit statuses of the child, which is how the outcome crosses the process
// boundary.
enum Outcome : int { table = 0, refused = 1, otherException = 2 };

// status is the raw value from wait4 and has to be read through WIFEXITED and WEXITSTATUS. message
// is empty unless the reader refused the file.
struct IsolatedRun
{
    int status = 0;
    double seconds = 0;
    std::int64_t grownBytes = 0;
    QString message;
};

// The first field of statm is the total size in pages, so 5000 pages of 4096 bytes give
// 20,480,000. A result of 0 means unknown, and runIsolated then sets no memory limit.
std::int64_t addressSpaceNow()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return status.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

IsolatedRun runIsolated(const QByteArray &bytes)
{
    int pipe[2];
    if (::pipe(pipe) != 0) {
        // The default result returned here would pass for a file read in no time, so the failure
        // has to be recorded at this point.
        ADD_FAILURE() << "pipe";
        return {};
    }
    struct rusage before
    {
    };
    getrusage(RUSAGE_SELF, &before);
    const std::int64_t space = addressSpaceNow();
    const pid_t child = fork();
    // The child ends with _exit, so it neither returns into the test framework nor runs the exit
    // handlers copied from the parent.
    if (child == 0) {
        ::close(pipe[0]);
        const rlimit cpu{hardCpuSeconds, hardCpuSeconds};
        setrlimit(RLIMIT_CPU, &cpu);
        if (!sanitized && space > 0) {
            // The child may grow by the bound and no further: past it every allocation fails.
            const auto limit = static_cast<rlim_t>(space + memoryBound);
            const rlimit memory{limit, limit};
            setrlimit(RLIMIT_AS, &memory);
        }
        int outcome = otherException;
        QByteArray message;
        try {
            readImportFile(bytes);
            outcome = table;
        } catch (const ImportFileException &error) {
            outcome = refused;
            message = error.userMessage().toUtf8();
        } catch (...) {
            outcome = otherException;
        }
        (void)!::write(pipe[1], message.constData(), static_cast<size_t>(message.size()));
        ::_exit(outcome);
    }
    ::close(pipe[1]);
    // The parent has closed its own write end; were it still open, the read loop would never see
    // the end of the data. Reading goes before wait4, since a child whose message is larger than
    // the pipe holds would block in write while the parent waited for it.
    QByteArray message;
    std::array<char, 512> buffer{};
    for (ssize_t got = 0; (got = ::read(pipe[0], buffer.data(), buffer.size())) > 0;) {
        message.append(buffer.data(), got);
    }
    ::close(pipe[0]);
    IsolatedRun run;
    struct rusage usage
    {
    };
    // wait4 gives the usage of this child alone, where RUSAGE_CHILDREN would mix in earlier runs.
    // Linux counts ru_maxrss in units of 1024 bytes, hence the factor below.
    wait4(child, &run.status, 0, &usage);
    run.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                  + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Peak resident size of the child over what this process already held when it forked.
    run.grownBytes = (static_cast<std::int64_t>(usage.ru_maxrss) - before.ru_maxrss) * 1024;
    run.message = QString::fromUtf8(message);
    return run;
}

// ASSERT_TRUE returns just from this function, so a caller that must stop looks at HasFailure
// itself. otherException counts as a failure: the reader has to return a table or refuse with its
// own exception type.
void expectBounded(const IsolatedRun &run, const QString &what)
{
    SCOPED_TRACE(what.toStdString());
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
    EXPECT_TRUE(WEXITSTATUS(run.status) == table || WEXITSTATUS(run.status) == refused)
        << "outcome " << WEXITSTATUS(run.status);
    EXPECT_LE(run.seconds, timeBoundSeconds);
    if (!sanitized) {
        EXPECT_LE(run.grownBytes, memoryBound);
    }
}

QString sourceDir()
{
    const QString checkout = qEnvironmentVariable("LUMARO_TEST_SOURCE_DIR");
    return checkout.isEmpty() ? QStringLiteral(".") : checkout + QStringLiteral("/tests");
}

// Names are sorted within each folder, so a seed keeps its index from run to run. A file that
// cannot be opened is skipped, and a missing folder adds nothing.
std::vector<std::pair<QString, QByteArray>> seedFiles()
{
    std::vector<std::pair<QString, QByteArray>> seeds;
    for (const QString &folder :
         {QStringLiteral("register_core/data/catalog_import/fixtures"), QStringLiteral("fuzz/corpus")}) {
        const QDir dir(sourceDir() + QLatin1Char('/') + folder);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                seeds.emplace_back(name, file.readAll());
            }
        }
    }
    return seeds;
}

int runsPerSeed()
{
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("LUMARO_FUZZ_RUNS", &ok);
    return ok && runs > 0 ? runs : 200;
}

} // namespace

TEST(ImportFuzz, everyMutantIsReadOrRefusedWithinBounds)
{
    const auto seeds = seedFiles();
    // Without this check a wrong source folder would give no seeds, and the test would pass
    // without reading a single file.
    ASSERT_GE(seeds.size(), 4U) << "seed files not found under " << sourceDir().toStdString();
    std::vector<QByteArray> bytes;
    for (const auto &seed : seeds) {
        bytes.push_back(seed.second);
    }
    ImportMutator mutator(bytes, 20261215U);
    for (std::size_t index = 0; index < seeds.size(); ++index) {
        expectBounded(runIsolated(seeds[index].second), seeds[index].first);
        for (int run = 0; run < runsPerSeed(); ++run) {
            const QByteArray mutant = mutator.mutate(index);
            const IsolatedRun result = runIsolated(mutant);
            expectBounded(result, seeds[index].first + QStringLiteral(" mutant ") + QString::number(run));
            if (testing::Test::HasFailure()) {
                // Keep the file that failed, to become a fixture of its own.
                QFile keep(QDir::temp().filePath(QStringLiteral("import-fuzz-failure.bin")));
                if (keep.open(QIODevice::WriteOnly)) {
                    keep.write(mutant);
                }
                // Stopping here keeps the saved file from being overwritten by a later mutant that
                // fails.
                return;
            }
        }
    }
}

TEST(ImportFuzz, craftedFilesAreRefusedWithinBounds)
{
    const QString tooLarge = QString::fromUtf8("El Excel es demasiado grande para importarlo de una vez.");
    const QString invalidXls = QString::fromUtf8("El archivo no es un Excel 97-2003 (.xls) válido.");
    // A deflate bomb behind a declared size of 0, and many small parts that each claim nothing.
    const QByteArray zeros(200 * 1024 * 1024, '\0');
    const QByteArray bomb = zipArchive({{"xl/worksheets/sheet1.xml", zeros, 8, 0}});
    // Eighty-five parts that each claim nothing: only the sheet the workbook names is inflated.
    const QByteArray tenMegabytes(10 * 1024 * 1024, ' ');
    std::vector<ZipEntry> parts;
    for (int part = 1; part <= 85; ++part) {
        parts.push_back({"xl/worksheets/sheet" + std::to_string(part) + ".xml", tenMegabytes, 8, 0});
    }
    const QByteArray fortyMegabytes(40 * 1024 * 1024, ' ');
    const QByteArray twoLargeParts = zipArchive(
        {{"xl/sharedStrings.xml", fortyMegabytes, 8, 0}, {"xl/worksheets/sheet1.xml", fortyMegabytes, 8, 0}});
    // A worksheet of far cells: one cell per row, each at the last column.
    QByteArray farSheet;
    for (int row = 1; row <= 100000; ++row) {
        // XFD is column 16384, the last one in XLSX. The cells are few, but a dense table reaching
        // them would need 100,000 x 16,384 = 1,638,400,000 places.
        farSheet += "<row><c r=\"XFD" + QByteArray::number(row) + "\"><v>1</v></c></row>";
    }
    QByteArray farRecords;
    for (int row = 0; row < 350000; ++row) {
        QByteArray rk;
        appendLe(rk, (1U << 2) | 2U, 4);
        // The row number is cut to 16 bits, so row 65536 becomes 0 again and the 350,000 cells
        // come back to the same rows several times. 16383 is the zero-based counterpart of XFD.
        farRecords += biffRecord(0x027E, biffCell(static_cast<std::uint16_t>(row % 65536), 16383, rk));
    }
    const QByteArray farXls = compoundFile(biffWorkbook({}, farRecords));
    QByteArray circular = compoundFile(biffWorkbook({}, {}));
    // Bytes 516 to 519 are the second four-byte entry after the 512-byte header. Writing a
    // little-endian 1 there makes entry 1 name itself, so following the chain would never end.
    circular.replace(512 + 4, 4, QByteArray::fromHex("01000000"));
    const QString invalidXlsx = QString::fromUtf8("El archivo no es un Excel válido (.xlsx).");
    const QString textTooLarge =
        QString::fromUtf8("El archivo es demasiado grande para importarlo de una vez.");
    const QByteArray usesOneString = R"(<row><c t="s"><v>0</v></c></row>)";
    const auto sheetOnly = [](const QByteArray &rows) {
        return zipArchive(
            {{"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}});
    };
    const QByteArray fiftyEightMegabytes(58 * 1024 * 1024, 'x');
    // An empty expected text means that the file has to be read without a refusal. Another kind of
    // exception would leave the message empty too, but expectBounded catches that by the exit
    // status.
    struct Row
    {
        const char *name;
        QByteArray bytes;
        QString expected;
    };
    // Small archives unpack to much more: twelve million empty strings of 5 bytes are 60,000,000
    // bytes, and 14.5 million attributes of 4 bytes are 58,000,000. The last row puts an
    // unnumbered row after the largest 64-bit number, where counting one further would overflow.
    const std::vector<Row> rows = {
        {"deflate bomb", bomb, tooLarge},
        {"parts declaring nothing", zipArchive(parts), QString()},
        {"two parts past the bound together", twoLargeParts, tooLarge},
        {"XLSX far cells", xlsxWithSheet(farSheet), tooLarge},
        {"XLS far cells", farXls, tooLarge},
        {"circular chain", circular, invalidXls},
        {"twelve million empty shared strings",
         xlsxWithSheet(usesOneString, QByteArray("<si/>").repeated(12000000)), tooLarge},
        {"six million nested shared strings",
         xlsxWithSheet(usesOneString,
                       QByteArray("<si>").repeated(6000000) + QByteArray("</si>").repeated(6000000)),
         tooLarge},
        {"one shared string of 58 MiB",
         xlsxWithSheet(usesOneString, "<si><t>" + fiftyEightMegabytes + "</t></si>"), QString()},
        {"one cell value of 58 MiB",
         sheetOnly("<row><c t=\"str\"><v>" + fiftyEightMegabytes + "</v></c></row>"), QString()},
        {"one tag of 14.5 million attributes",
         sheetOnly("<row><c " + QByteArray("a=''").repeated(14500000) + "/></row>"), invalidXlsx},
        {"five megabytes of line feeds", QByteArray(maxImportFileBytes, '\n'), QString()},
        {"2.6 million lines of semicolons", QByteArray(";\n").repeated(2600000), textTooLarge},
        {"a wide row reopened 3.58 million times", reopenedWideRowXlsx(3580000), tooLarge},
        {"a wide row reopened 100,000 times", reopenedWideRowXlsx(100000), QString()},
        {"rows at the integer extremes",
         sheetOnly(R"(<row r="9223372036854775807"><c><v>1</v></c></row><row><c><v>2</v></c></row>)"
                   R"(<row r="-9223372036854775808"><c><v>3</v></c></row>)"),
         QString()},
    };
    for (const Row &row : rows) {
        // Each file has to fit the import size limit; otherwise a refusal could come from its
        // length alone and say nothing about the content the row is meant to test.
        ASSERT_LE(row.bytes.size(), maxImportFileBytes) << row.name;
        const IsolatedRun run = runIsolated(row.bytes);
        expectBounded(run, QString::fromUtf8(row.name));
        EXPECT_EQ(run.message, row.expected) << row.name;
    }
}
