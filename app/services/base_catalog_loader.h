#pragma once

#include "data/starter_catalog/base_catalog.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class CatalogSqlite;
class DataLocation;
class TimerFactory;

// How many usable entries of the starter catalogue the shop's catalogue already has.
struct BaseCatalogPresence
{
    int total = 0;
    int present = 0;

    bool complete() const { return total >= 1 && present >= total; }
    bool partial() const { return present > 0 && present < total; }
};

// The entries whose trimmed code and description are both there, in file order.
std::vector<BaseCatalogEntry> usableEntries(const BaseCatalog &catalog);
// The entries a seeding brings: every one when nothing is left out.
std::vector<BaseCatalogEntry> entriesToSeed(const BaseCatalog &catalog, const QSet<QString> &leaveOut);

// Downloads the starter catalogue from the public web into the data folder, keeps it there and
// hands every caller the same catalogue in memory; one load runs however many screens ask. No
// operation reports a network failure: a failed download answers false, a failed load the empty
// catalogue. Without a public web address it serves the file already in the data folder only.
// One loader per process.
class BaseCatalogLoader final : public QObject
{
    Q_OBJECT

public:
    BaseCatalogLoader(QUrl publicBase, const DataLocation &location, TimerFactory &timers,
                      QObject *parent = nullptr);
    ~BaseCatalogLoader() override;

    // The shared catalogue: the local file's, else a fresh download's, else the empty one (and
    // then the next load tries again).
    QCoro::Task<std::shared_ptr<const BaseCatalog>> load();
    // A new catalogue downloaded, checked, stored and shared.
    QCoro::Task<bool> download();

    // The entries whose trimmed code and description are both there, in file order.
    QCoro::Task<std::vector<BaseCatalogEntry>> defaultSetEntries();
    QCoro::Task<BaseCatalogSummary> defaultSetSummary(int samples = 6);
    // The number of lines; none when there are none or the load failed.
    QCoro::Task<std::optional<qsizetype>> defaultSetCount();
    // The shop's catalogue must outlive the call.
    QCoro::Task<BaseCatalogPresence> defaultSetPresence(CatalogSqlite &catalog);
    // Adds the entries whose code is not left out (all of them when none is) as unpriced
    // products; how many were added. The shop's catalogue must outlive the call.
    QCoro::Task<int> seedDefaultSet(CatalogSqlite &catalog, QSet<QString> leaveOut);

    QString localFile() const;
    // Whether a public web address is set, so that a download is tried at all.
    bool canDownload() const { return !_publicBase.isEmpty(); }

signals:
    void loadFinished();

private:
    std::shared_ptr<const BaseCatalog> readLocal() const;
    std::shared_ptr<const BaseCatalog> decode(const QByteArray &compressed) const;
    QCoro::Task<std::shared_ptr<const BaseCatalog>> loadOnce();

    QUrl _publicBase;
    const DataLocation &_location;
    TimerFactory &_timers;
    std::shared_ptr<const BaseCatalog> _shared;
    bool _loading = false;
};
