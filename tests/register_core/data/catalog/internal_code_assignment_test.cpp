#include "data/catalog/internal_code_assignment.h"

#include "catalog_fixture.h"
#include "data/catalog/internal_barcodes.h"
#include "data/events/event_log.h"
#include "data/events/event_store_sqlite.h"
#include "domain/base/ean13.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"

#include <stdexcept>

namespace {

// Three products without a scannable code, one of them sold at a branch price, and an internal
// code of the register's block already taken.
class InternalCodeAssignment : public CatalogTest
{
protected:
    InternalCodeAssignment()
        : _ids(_clock, _random)
        , _store(_database, _clock)
        , _log(_store, _clock, _ids)
    {
        save(productPayload(QStringLiteral("p-taken"), QStringLiteral("2900000000018"),
                            QStringLiteral("Tortillas"), 2200),
             1);
        save(productPayload(QStringLiteral("p-queso"), QStringLiteral("QS-1"), QStringLiteral("Queso Oaxaca"),
                            1000),
             2);
        _catalog.applyBranchPriceEvent(_events.make(EventType::productBranchPrice,
                                                    Json{{"productId", "p-queso"}, {"price", 1250}}, at(3)));
        save(productPayload(QStringLiteral("p-pan"), QStringLiteral("123"), QStringLiteral("Pan de caja"),
                            4500),
             4);
        save(productPayload(QStringLiteral("p-crema"), QString(), QStringLiteral("Crema"), 3800), 5);
        // The codes are given after the catalogue was written.
        _clock.set(at(60));
    }

    std::vector<Product> uncoded() const
    {
        return {*_catalog.findById(QStringLiteral("p-queso")), *_catalog.findById(QStringLiteral("p-pan")),
                *_catalog.findById(QStringLiteral("p-crema"))};
    }

    std::vector<Product> assign(const std::vector<Product> &products, const EventRecorder &record,
                                int block = 0)
    {
        return assignInternalCodes(InternalBarcodes(db(), block), products, _log, _catalog, record);
    }

    QString codeOf(const char *id) const { return _catalog.findById(QString::fromLatin1(id))->code; }

    QStringList recordedCodes()
    {
        SQLite::Statement query(db(),
                                "SELECT json_extract(payload, '$.productId') || '=' || "
                                "json_extract(payload, '$.code') FROM events WHERE type = 'product.saved' "
                                "ORDER BY sequence");
        QStringList codes;
        while (query.executeStep()) {
            codes.append(QString::fromStdString(query.getColumn(0).getString()));
        }
        return codes;
    }

    const Identity _here{QStringLiteral("org-1"), QStringLiteral("branch-1"), QStringLiteral("register-1"),
                         QStringLiteral("user-1"), QStringLiteral("A1")};
    FakeClock _clock;
    FakeRandom _random;
    UlidGenerator _ids;
    EventStoreSqlite _store;
    EventLog _log;
};

TEST_F(InternalCodeAssignment, savesEachProductWithTheNextCodeAndKeepsEverythingElse)
{
    const std::vector<Product> before = uncoded();
    // The screen's copy of a product may be older than the catalogue's: the catalogue's wins.
    std::vector<Product> given = before;
    given[1].description = QStringLiteral("Pan viejo");

    const std::vector<Product> saved = assign(given, _log.recorderFor(_here));

    const QStringList expected{QStringLiteral("2900000000025"), QStringLiteral("2900000000032"),
                               QStringLiteral("2900000000049")};
    ASSERT_EQ(saved.size(), 3u);
    for (std::size_t at = 0; at < saved.size(); ++at) {
        SCOPED_TRACE(before[at].id.toStdString());
        const QString &code = expected.at(static_cast<qsizetype>(at));
        EXPECT_TRUE(isValidEan13(code));
        Product wanted = before[at];
        wanted.code = code;
        EXPECT_EQ(saved[at], wanted) << "returned as the catalogue now holds it";
        EXPECT_EQ(*_catalog.findById(before[at].id), wanted);
        const std::optional<Product> scanned = _catalog.findByCode(code);
        ASSERT_TRUE(scanned) << "a scan finds it";
        EXPECT_EQ(scanned->id, before[at].id);
    }
    EXPECT_EQ(saved[0].price, 1250) << "the branch price stays";
    EXPECT_EQ(saved[0].basePrice, 1000);
    EXPECT_EQ(recordedCodes(),
              (QStringList{QStringLiteral("p-queso=2900000000025"), QStringLiteral("p-pan=2900000000032"),
                           QStringLiteral("p-crema=2900000000049")}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events"), 3) << "a new code is no price change";
}

// Each product is saved before the next: when one fails, those before it keep their new codes,
// it and those after it keep their old ones, and the failure reaches the caller.
TEST_F(InternalCodeAssignment, aFailureHalfWayKeepsTheProductsSavedBeforeIt)
{
    const EventRecorder real = _log.recorderFor(_here);
    const EventRecorder failingForPan = [&real](EventType type, Json payload,
                                                const EventProjection &project) {
        if (payload.value("productId", "") == "p-pan") {
            throw std::runtime_error("disco lleno");
        }
        return real(type, std::move(payload), project);
    };

    EXPECT_THROW(assign(uncoded(), failingForPan), std::runtime_error);

    EXPECT_EQ(codeOf("p-queso"), QStringLiteral("2900000000025"));
    EXPECT_EQ(codeOf("p-pan"), QStringLiteral("123"));
    EXPECT_EQ(codeOf("p-crema"), QString());
    EXPECT_EQ(recordedCodes(), QStringList{QStringLiteral("p-queso=2900000000025")});

    // Asked again for the two left, the register goes on after the code it already gave.
    const std::vector<Product> rest{*_catalog.findById(QStringLiteral("p-pan")),
                                    *_catalog.findById(QStringLiteral("p-crema"))};
    assign(rest, real);
    EXPECT_EQ(codeOf("p-pan"), QStringLiteral("2900000000032"));
    EXPECT_EQ(codeOf("p-crema"), QStringLiteral("2900000000049"));
}

// A save stamped no later than the product's own time is not kept by the catalogue: nothing of it
// is recorded, the products before it keep their new codes, and the code not kept is given again.
TEST_F(InternalCodeAssignment, aSaveTheCatalogueDoesNotKeepIsNeitherRecordedNorReported)
{
    // The register's clock stands at the bread's own time.
    _clock.set(at(4));

    EXPECT_THROW(assign(uncoded(), _log.recorderFor(_here)), StateError);

    EXPECT_EQ(codeOf("p-queso"), QStringLiteral("2900000000025"));
    EXPECT_EQ(codeOf("p-pan"), QStringLiteral("123"));
    EXPECT_EQ(codeOf("p-crema"), QString());
    EXPECT_EQ(recordedCodes(), QStringList{QStringLiteral("p-queso=2900000000025")})
        << "no event names a code the catalogue does not hold";

    _clock.set(at(60));
    const std::vector<Product> saved =
        assign({*_catalog.findById(QStringLiteral("p-pan"))}, _log.recorderFor(_here));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].code, QStringLiteral("2900000000032"));
    EXPECT_EQ(codeOf("p-pan"), QStringLiteral("2900000000032"));
}

TEST_F(InternalCodeAssignment, noCodesLeftSavesNothing)
{
    const QString last = QStringLiteral("299999999999");
    save(productPayload(QStringLiteral("p-last"), last + QString::number(ean13CheckDigit(last)),
                        QStringLiteral("Último"), 100),
         6);
    const qint64 eventsBefore = scalar("SELECT COUNT(*) FROM events");

    EXPECT_THROW(assign(uncoded(), _log.recorderFor(_here), InternalBarcodes::blockCount - 1), StateError);

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events"), eventsBefore);
    EXPECT_EQ(codeOf("p-queso"), QStringLiteral("QS-1"));
    EXPECT_EQ(codeOf("p-pan"), QStringLiteral("123"));
}

} // namespace
