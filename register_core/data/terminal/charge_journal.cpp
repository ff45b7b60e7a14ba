/*
 * Holds the card charges in memory and mirrors them to a JSON file. entries() loads the file on
 * first use and the lookups and changes go through it; add() and updateAll() alter the list and
 * then call write(), which drops surplus resolved entries and replaces the file. The constructor
 * claims the path in a process-wide set and the destructor frees it. A damaged file leaves the
 * list unloaded, so later calls throw again until moveAside() has renamed it.
 */
#include "data/terminal/charge_journal.h"

#include "domain/base/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// The files that have a journal in this process: a second journal on one of them would lose the
// first one's changes at its next write.
struct OpenJournals
{
    std::mutex mutex;
    std::set<QString> paths;
};

OpenJournals &openJournals()
{
    static OpenJournals journals;
    return journals;
}

// Different spellings of one path must give one key: "a/../b.json" and "b.json" both become the
// same absolute path.
QString journalKey(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// flush() only hands Qt's buffer to the system; the second call makes the system write it to the
// disk. Without the first, buffered bytes would be missed.
bool syncToDisk(QFile &file)
{
    if (!file.flush()) {
        return false;
    }
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

QString unwritable(const QString &path, const QString &detail)
{
    return QStringLiteral("No se pudo guardar la bitácora de cobros en %1: %2").arg(path, detail);
}

} // namespace

DamagedChargeJournal::DamagedChargeJournal(const QString &reason)
    : FormatError(QStringLiteral("La bitácora de cobros está dañada (%1). No se cobra con terminal hasta "
                                 "revisar sus cobros en el panel del proveedor y apartarla en "
                                 "Terminal bancaria.")
                      .arg(reason))
    , _reason(reason)
{
}

ChargeJournal::ChargeJournal(QString path)
    : _path(std::move(path))
{
    OpenJournals &journals = openJournals();
    const std::lock_guard lock(journals.mutex);
    // insert() reports false for a path already claimed. Throwing here means the destructor does
    // not run, so the first journal's claim stays in place.
    if (!journals.paths.insert(journalKey(_path)).second) {
        throw StateError(QStringLiteral("La bitácora de cobros ya está abierta: ") + _path);
    }
}

ChargeJournal::~ChargeJournal()
{
    OpenJournals &journals = openJournals();
    const std::lock_guard lock(journals.mutex);
    journals.paths.erase(journalKey(_path));
}

std::vector<ChargeJournalEntry> &ChargeJournal::entries()
{
    if (_entries) {
        return *_entries;
    }
    QFile file(_path);
    // A missing file is an empty journal, as on the first run, and not a damaged one.
    if (!file.exists()) {
        return _entries.emplace();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw UserError(
            QStringLiteral("No se pudo leer la bitácora de cobros %1: %2").arg(_path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    Json json;
    try {
        json = parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception &) {
        throw DamagedChargeJournal(QStringLiteral("bitácora de cobros que no es JSON"));
    }
    if (!json.is_array()) {
        throw DamagedChargeJournal(QStringLiteral("bitácora de cobros con formato inesperado"));
    }
    // Filled apart from _entries, so one bad element rejects the whole file. A partly loaded list
    // would lose the remaining charges at the next write.
    std::vector<ChargeJournalEntry> loaded;
    loaded.reserve(json.size());
    for (const Json &element : json) {
        try {
            loaded.push_back(ChargeJournalEntry::fromJson(element));
        } catch (const FormatError &error) {
            throw DamagedChargeJournal(error.userMessage());
        }
    }
    return _entries.emplace(std::move(loaded));
}

void ChargeJournal::add(const ChargeJournalEntry &entry)
{
    std::vector<ChargeJournalEntry> &list = entries();
    const bool present = std::any_of(list.begin(), list.end(), [&](const ChargeJournalEntry &held) {
        return held.chargeId == entry.chargeId;
    });
    // Checked before the list is touched, so a repeated id changes neither memory nor file.
    if (present) {
        throw StateError(QStringLiteral("chargeId repetido en la bitácora: ") + entry.chargeId);
    }
    list.push_back(entry);
    write();
}

void ChargeJournal::update(const ChargeJournalEntry &entry)
{
    updateAll({entry});
}

void ChargeJournal::updateAll(const std::vector<ChargeJournalEntry> &changed)
{
    if (changed.empty()) {
        return;
    }
    std::vector<ChargeJournalEntry> &list = entries();
    // All entries are located before one is replaced: if the second of three ids is missing, the
    // first is still unchanged when this throws. The iterators stay valid because the list is not
    // resized in between.
    std::vector<std::vector<ChargeJournalEntry>::iterator> held;
    for (const ChargeJournalEntry &entry : changed) {
        const auto found = std::find_if(list.begin(), list.end(), [&](const ChargeJournalEntry &candidate) {
            return candidate.chargeId == entry.chargeId;
        });
        if (found == list.end()) {
            throw StateError(QStringLiteral("no está en la bitácora: ") + entry.chargeId);
        }
        held.push_back(found);
    }
    for (std::size_t index = 0; index < changed.size(); ++index) {
        *held[index] = changed[index];
    }
    write();
}

std::optional<ChargeJournalEntry> ChargeJournal::find(const QString &chargeId)
{
    for (const ChargeJournalEntry &entry : entries()) {
        if (entry.chargeId == chargeId) {
            return entry;
        }
    }
    return std::nullopt;
}

// Answers copies, so a change to one reaches the journal only through update() or updateAll().
std::vector<ChargeJournalEntry> ChargeJournal::unresolved()
{
    std::vector<ChargeJournalEntry> open;
    for (const ChargeJournalEntry &entry : entries()) {
        if (entry.isUnresolved()) {
            open.push_back(entry);
        }
    }
    return open;
}

QString ChargeJournal::moveAside(Timestamp at)
{
    try {
        // Loading serves as the test: only damage leads to the renaming. A file that cannot be
        // opened throws its UserError out of here and stays where it is.
        entries();
    } catch (const DamagedChargeJournal &) {
        // The stamp is in UTC and goes after the full name, so "cobros.json" becomes
        // "cobros.json.danada-" followed by date and time.
        const QString stamp = at.toDateTime().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = _path + QStringLiteral(".danada-") + stamp;
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(_path).toStdString(),
                                QFile::encodeName(aside).toStdString(), error);
        if (error) {
            throw UserError(QStringLiteral("No se pudo apartar la bitácora de cobros: ")
                            + QString::fromStdString(error.message()));
        }
        // The path is free now; the empty list takes effect in memory, and a new file appears at
        // the next write.
        _entries.emplace();
        return aside;
    }
    throw StateError(
        QStringLiteral("La bitácora de cobros se lee bien: sus cobros siguen contando y no se aparta."));
}

// Reads _entries directly, so a caller must have gone through entries() first.
void ChargeJournal::write()
{
    std::vector<ChargeJournalEntry> &list = *_entries;
    const auto resolvedCount = std::count_if(
        list.begin(), list.end(), [](const ChargeJournalEntry &entry) { return !entry.isUnresolved(); });
    // With 203 resolved entries the excess is 3, and the three nearest the start of the list, the
    // earliest added, are dropped. Unresolved entries are passed over without being counted.
    auto excess = resolvedCount - resolvedKept;
    if (excess > 0) {
        std::erase_if(list, [&excess](const ChargeJournalEntry &entry) {
            if (excess > 0 && !entry.isUnresolved()) {
                --excess;
                return true;
            }
            return false;
        });
    }
    if (!QDir().mkpath(QFileInfo(_path).absolutePath())) {
        throw UserError(unwritable(_path, QStringLiteral("no se pudo crear la carpeta.")));
    }
    Json array = Json::array();
    for (const ChargeJournalEntry &entry : list) {
        array.push_back(entry.toJson());
    }
    // Encoded into a buffer kept between writes: a whole journal is past the size from which each
    // fresh buffer is mapped and unmapped, and unmapping stalls every processor, which cost more
    // than the flush to the disk. The text is the one dump(1) gives.
    _encoded.clear();
    // The arguments ask for indented output, non-ASCII characters kept as UTF-8 and one space per
    // level.
    nlohmann::detail::serializer<Json>(nlohmann::detail::output_adapter<char, std::string>(_encoded), ' ')
        .dump(array, true, false, 1);
    const auto size = static_cast<qint64>(_encoded.size());
    // Beside the journal, so the rename stays within one file system and the old content remains
    // until the new one is complete.
    const QString temporary = _path + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(_encoded.data(), size) != size
        || !syncToDisk(file)) {
        // Read before closing, which clears the error text.
        const QString detail = file.errorString();
        file.close();
        QFile::remove(temporary);
        throw UserError(unwritable(_path, detail));
    }
    // Closed before the rename, because Windows refuses to rename a file that is open this way.
    file.close();
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(temporary).toStdString(),
                            QFile::encodeName(_path).toStdString(), error);
    if (error) {
        // The journal on disk is still the previous one; only the temporary file goes.
        QFile::remove(temporary);
        throw UserError(unwritable(_path, QString::fromStdString(error.message())));
    }
}
