#pragma once

#include "data/events/events_types.h"
#include "intelligence/si_insight.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AppDatabase;
class CatalogSqlite;
class Clock;
class CurrencyCatalog;
class EventLog;
class PromotionRepository;
class PurchaseOrderRepository;
class SalesIntelligenceStore;
class SiDecisionRepository;
class SiPendingMemo;
class StockSqlite;
class SupplierRepository;

// What a source of findings is told when the pending suggestions are gathered.
struct SiGathering
{
    // Local time of the register.
    QDateTime now;
    // The findings of the sources before this one, in order.
    const std::vector<SiInsight> &sofar;
    // The description of an active catalogue product, or the id itself.
    const std::function<std::string(const std::string &productId)> &nameOf;
    // What one set of sources hands on from one of its members to the next within this gathering;
    // empty at its start and dropped at its end, so two gatherings never share it.
    std::shared_ptr<void> &scratch;
    // Set by a source that has more to do: it is asked again before the next source, so that a long
    // one is gathered in slices too.
    bool &unfinished;
};

// One producer of findings: the engine, the store's detectors, the operational and network ones.
using SiInsightSource = std::function<std::vector<SiInsight>(const SiGathering &gathering)>;

// Everything the suggestion actions read and write on the open register; the session fills it.
struct SiActionStores
{
    AppDatabase &database;
    EventLog &log;
    const EventRecorder &record;
    CatalogSqlite &catalog;
    StockSqlite &stock;
    PromotionRepository &promotions;
    PurchaseOrderRepository &orders;
    SupplierRepository &suppliers;
    SiDecisionRepository &decisions;
    SalesIntelligenceStore &intelligence;
    const CurrencyCatalog &currencies;
    // The register's one memo of pending suggestions, shared by every `SiActions` over it.
    SiPendingMemo &memo;
    // Asked in order for their findings.
    const std::vector<SiInsightSource> &sources;
    const Clock &clock;
};
