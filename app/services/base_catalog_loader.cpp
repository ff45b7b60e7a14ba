/*
 * Serves the starter catalogue from memory, else from the gzip file in the data folder, else from
 * a download that is decoded before it replaces that file. The defaultSet calls all start from
 * load, which lets one loadOnce run while other callers wait for loadFinished. A download called
 * directly also replaces the shared catalogue. Where members are needed after a wait, a QPointer
 * first tells whether the loader still exists.
 */
#include "base_catalog_loader.h"

#include "data/catalog/catalog_sqlite.h"
#include "net/http_exchange.h"
#include "services/data_location.h"

#include <QDir>
#include <QFile>
#include <QNetworkRequest>
#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace {

constexpr std::chrono::seconds openLimit{20};
constexpr std::chrono::seconds headLimit{60};
constexpr std::chrono::seconds stallLimit{60};
// Limits the compressed bytes, for the download and the local file alike.
constexpr qint64 maxDownload = 41943040; // 40 MiB

const QString fileName = QStringLiteral("catalogo-abarrotes-mx.tsv.gz");

bool isUsable(const BaseCatalogEntry &entry)
{
    return !entry.code.trimmed().isEmpty() && !entry.description.trimmed().isEmpty();
}

} // namespace

std::vector<BaseCatalogEntry> usableEntries(const BaseCatalog &catalog)
{
    std::vector<BaseCatalogEntry> usable;
    try {
        for (const BaseCatalogEntry &entry : catalog.entries()) {
            if (isUsable(entry)) {
                usable.push_back(entry);
            }
        }
    } catch (const std::exception &) {
        // A line that is not text ends the list where it stands.
    }
    return usable;
}

std::vector<BaseCatalogEntry> entriesToSeed(const BaseCatalog &catalog, const QSet<QString> &leaveOut)
{
    std::vector<BaseCatalogEntry> chosen;
    for (const BaseCatalogEntry &entry : catalog.entries()) {
        // Codes are matched untrimmed, exactly as the entry holds them. Entries lacking a code or
        // description are not dropped here.
        if (leaveOut.isEmpty() || !leaveOut.contains(entry.code)) {
            chosen.push_back(entry);
        }
    }
    return chosen;
}

BaseCatalogLoader::BaseCatalogLoader(QUrl publicBase, const DataLocation &location, TimerFactory &timers,
                                     QObject *parent)
    : QObject(parent)
    , _publicBase(std::move(publicBase))
    , _location(location)
    , _timers(timers)
{
}

BaseCatalogLoader::~BaseCatalogLoader() = default;

QString BaseCatalogLoader::localFile() const
{
    return _location.archivo(fileName);
}

std::shared_ptr<const BaseCatalog> BaseCatalogLoader::decode(const QByteArray &compressed) const
{
    try {
        // The reader caps what the bytes may grow to: a small hostile file cannot fill memory.
        auto catalog = std::make_shared<const BaseCatalog>(BaseCatalog::fromGzip(compressed));
        const BaseCatalog::Entries entries = catalog->entries();
        // No entries counts as a failure: such a local file leads to a download, and such a
        // download is not stored.
        return entries.begin() == entries.end() ? nullptr : catalog;
    } catch (const std::exception &) {
        return nullptr;
    }
}

std::shared_ptr<const BaseCatalog> BaseCatalogLoader::readLocal() const
{
    try {
        QFile file(localFile());
        // The size is checked before readAll, so an oversized file is not pulled into memory; null
        // sends loadOnce on to the download.
        if (!file.exists() || file.size() > maxDownload || !file.open(QIODevice::ReadOnly)) {
            return nullptr;
        }
        return decode(file.readAll());
    } catch (const std::exception &) {
        return nullptr;
    }
}

QCoro::Task<std::shared_ptr<const BaseCatalog>> BaseCatalogLoader::load()
{
    if (_shared) {
        co_return _shared;
    }
    // A waiter does not retry when the load it waited for fails; it gets the empty catalogue, and
    // a later call starts afresh.
    if (_loading) {
        QPointer<BaseCatalogLoader> alive(this);
        co_await qCoro(this, &BaseCatalogLoader::loadFinished);
        if (alive && _shared) {
            co_return _shared;
        }
        co_return std::make_shared<const BaseCatalog>(BaseCatalog::empty());
    }
    co_return co_await loadOnce();
}

QCoro::Task<std::shared_ptr<const BaseCatalog>> BaseCatalogLoader::loadOnce()
{
    QPointer<BaseCatalogLoader> alive(this);
    // Set before the first wait, so that a load asked for during the download waits instead of
    // starting another.
    _loading = true;
    std::shared_ptr<const BaseCatalog> result = readLocal();
    if (!result) {
        co_await download();
        if (!alive) {
            co_return std::make_shared<const BaseCatalog>(BaseCatalog::empty());
        }
        // The answer of download is not needed: success has already set _shared, and otherwise the
        // file is looked at once more.
        result = _shared ? _shared : readLocal();
    }
    // An empty result is not kept: the next load tries the file and the download again.
    _shared = result;
    // Both members are settled before the signal: waiters read _shared when they resume, and a new
    // load that still saw _loading set would wait for a signal already sent.
    _loading = false;
    emit loadFinished();
    co_return result ? result : std::make_shared<const BaseCatalog>(BaseCatalog::empty());
}

QCoro::Task<bool> BaseCatalogLoader::download()
{
    if (_publicBase.isEmpty()) {
        co_return false;
    }
    QPointer<BaseCatalogLoader> alive(this);
    try {
        QString base = _publicBase.toString(QUrl::FullyEncoded);
        // Strips every trailing slash, so a base ending in "//" still joins the path with a single
        // one.
        while (base.endsWith(QLatin1Char('/'))) {
            base.chop(1);
        }
        QNetworkRequest request(QUrl(base + QStringLiteral("/datos/abarrotes-mx.tsv.gz")));
        // Redirects are followed, but not from https down to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        // Declared before the exchange, so it is destroyed after the exchange that was sent
        // through it.
        const RequestNetwork network = makeRequestNetwork();
        const std::unique_ptr<HttpExchange> exchange = HttpExchange::send(
            *network, request, "GET", {}, HttpLimits{openLimit, headLimit, stallLimit}, _timers);
        const int status = co_await exchange->head();
        if (status != 200) {
            co_await exchange->discard();
            co_return false;
        }
        const std::optional<QByteArray> body = co_await exchange->readAtMost(maxDownload);
        // The loader may have gone during the waits; decode, localFile and _shared below all need
        // it.
        if (!alive || !body) {
            co_return false;
        }
        // Decoded before the disk is touched, so an unreadable download leaves the stored file as
        // it was.
        std::shared_ptr<const BaseCatalog> catalog = decode(*body);
        if (!catalog) {
            co_return false;
        }
        const QString path = localFile();
        // Written under another name first, so a write cut short does not leave half a file under
        // the real one.
        const QString partial = path + QStringLiteral(".parcial");
        QFile file(partial);
        // Writes are buffered, so a full disk may show only at the flush.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(*body) != body->size()
            || !file.flush()) {
            file.close();
            QFile::remove(partial);
            co_return false;
        }
        file.close();
        // QFile::rename does not overwrite, so the old file has to go first.
        if (QFile::exists(path) && !QFile::remove(path)) {
            QFile::remove(partial);
            co_return false;
        }
        if (!QFile::rename(partial, path)) {
            co_return false;
        }
        // Callers holding the earlier catalogue keep it alive through their own pointer; only
        // later loads see this one.
        _shared = std::move(catalog);
        co_return true;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<std::vector<BaseCatalogEntry>> BaseCatalogLoader::defaultSetEntries()
{
    const std::shared_ptr<const BaseCatalog> catalog = co_await load();
    co_return usableEntries(*catalog);
}

QCoro::Task<BaseCatalogSummary> BaseCatalogLoader::defaultSetSummary(int samples)
{
    const std::shared_ptr<const BaseCatalog> catalog = co_await load();
    co_return catalog->summarize(samples);
}

QCoro::Task<std::optional<qsizetype>> BaseCatalogLoader::defaultSetCount()
{
    const std::shared_ptr<const BaseCatalog> catalog = co_await load();
    const qsizetype length = catalog->length();
    if (length == 0) {
        co_return std::nullopt;
    }
    co_return length;
}

QCoro::Task<BaseCatalogPresence> BaseCatalogLoader::defaultSetPresence(CatalogSqlite &catalog)
{
    const std::vector<BaseCatalogEntry> usable = co_await defaultSetEntries();
    BaseCatalogPresence presence;
    // Only usable entries count: with 3 usable and 2 found by trimmed code, total is 3 and present
    // 2, which is partial. With none usable, complete() stays false.
    for (const BaseCatalogEntry &entry : usable) {
        ++presence.total;
        if (catalog.findByCode(entry.code.trimmed())) {
            ++presence.present;
        }
    }
    co_return presence;
}

// The set is taken by value because the coroutine uses it after a wait, when a caller's temporary
// would be gone.
QCoro::Task<int> BaseCatalogLoader::seedDefaultSet(CatalogSqlite &catalog, QSet<QString> leaveOut)
{
    const std::shared_ptr<const BaseCatalog> starter = co_await load();
    co_return catalog.seedUnpriced(entriesToSeed(*starter, leaveOut));
}
