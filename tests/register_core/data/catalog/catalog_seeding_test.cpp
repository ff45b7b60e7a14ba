/*
 * Fills an empty or nearly empty catalogue with starter products that have no price, and takes
 * them out again. Tests call the catalogue and then read back both through its finders and with
 * raw SQL, which reaches the stamp, the source and the search words that a Product does not show.
 * A seeded row has "base-" plus its code as id, so tests can name rows without keeping what was
 * returned. Where announcements are counted, the spy is made before the action and the event loop
 * runs before the count.
 */
#include "catalog_fixture.h"
#include "data/events/event_store_sqlite.h"
#include "data/starter_catalog/base_catalog_types.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

class CatalogSeeding : public CatalogTest
{
protected:
    // The literals hold accents, so they are converted as UTF-8. The last field stays empty in
    // every entry.
    static BaseCatalogEntry entry(const char *code, const char *description, const char *department = "")
    {
        return {QString::fromUtf8(code), QString::fromUtf8(description), QString::fromUtf8(department),
                QString()};
    }

    FakeClock _clock;
};

TEST_F(CatalogSeeding, seedsUnpricedProductsOnceAndSkipsWhatIsTakenOrBlank)
{
    // Takes code 7503 before the seed does, so the entry with that code has to give way.
    save(productPayload(QStringLiteral("mio"), QStringLiteral("7503"), QStringLiteral("Mi atún")), 0);
    const std::vector<BaseCatalogEntry> entries{
        entry(" 7501 ", "  Leche entera ", "Lácteos"), entry("7502", "Pan blanco", ""),
        entry("7503", "Atún en agua"), entry("7504", "   "), entry("   ", "Sin código")};
    // Two of five go in: 7501, once trimmed, and 7502. 7503 is taken, 7504 has a blank description
    // and the last entry a blank code.
    EXPECT_EQ(_catalog.seedUnpriced(entries), 2);

    const Product leche = *_catalog.findById(QStringLiteral("base-7501"));
    EXPECT_EQ(leche.code, QStringLiteral("7501"));
    EXPECT_EQ(leche.description, QStringLiteral("Leche entera"));
    EXPECT_EQ(leche.price, 0);
    EXPECT_EQ(leche.department, QString::fromUtf8("Lácteos"));
    // An empty department is stored as none at all, not as an empty text.
    EXPECT_EQ(_catalog.findById(QStringLiteral("base-7502"))->department, std::nullopt);
    EXPECT_EQ(_catalog.findByCode(QStringLiteral("7503"))->id, QStringLiteral("mio"));
    EXPECT_EQ(text("SELECT updated_at FROM products WHERE id = ?", "base-7501"), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(text("SELECT source FROM products WHERE id = ?", "base-7501"), "base");
    // Seeding also writes the search words: the unfinished "bla" finds "blanco".
    EXPECT_EQ(idsOf(_catalog.findByDescription(QStringLiteral("pan bla"), 5)), QStringList{"base-7502"});

    // On a second run 7501 and 7502 are taken as well, so nothing is added. The three rows are
    // those two and "mio".
    EXPECT_EQ(_catalog.seedUnpriced(entries), 0);
    EXPECT_EQ(_catalog.count(), 3);
}

TEST_F(CatalogSeeding, aFailedSeedLeavesTheCatalogueAsItWasAndAnnouncesNothing)
{
    QSignalSpy spy(&_changes, &CatalogChanges::changed);
    // Entries 1 and 2 are accepted before 3 aborts, so the failure comes half way and the rows
    // already written must be rolled back.
    db().exec("CREATE TRIGGER refuse_third BEFORE INSERT ON products WHEN NEW.code = '3'"
              " BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    EXPECT_THROW(_catalog.seedUnpriced({entry("1", "Uno"), entry("2", "Dos"), entry("3", "Tres")}),
                 SQLite::Exception);
    // Delivers whatever may be queued; without it a wrongly sent announcement could be missed by
    // the count of zero.
    QCoreApplication::processEvents();
    EXPECT_EQ(_catalog.count(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM product_word"), 0);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(CatalogSeeding, laterProductEventsWinOverSeededRows)
{
    _catalog.seedUnpriced({entry("7501", "Leche"), entry("7502", "Pan")});
    // Same id: the epoch stamp loses to any event. Other id, same code: the seeded row goes.
    save(productPayload(QStringLiteral("base-7501"), QStringLiteral("7501"), QStringLiteral("Leche Lala"),
                        2500),
         0);
    save(productPayload(QStringLiteral("nuevo"), QStringLiteral("7502"), QStringLiteral("Pan Bimbo"), 4000),
         0);
    EXPECT_EQ(_catalog.findByCode(QStringLiteral("7501"))->price, 2500);
    EXPECT_EQ(_catalog.findByCode(QStringLiteral("7502"))->id, QStringLiteral("nuevo"));
    // The search words must go with the replaced row, or a search could still lead to an id that
    // is gone.
    EXPECT_TRUE(wordsOf(QStringLiteral("base-7502")).isEmpty());
}

TEST_F(CatalogSeeding, removingUnpricedSeededProductsKeepsThoseTheLogNames)
{
    _catalog.seedUnpriced({entry("1", "Uno"), entry("2", "Dos"), entry("3", "Tres"), entry("4", "Cuatro")});
    // "2" was saved here (still unpriced) and "3" got a branch price; a sale naming "1" is no save,
    // and a product of our own without a price is not seeded.
    EventStoreSqlite store(_database, _clock);
    // Only the event store gets this save; the catalogue row stays as seeded, so the log alone is
    // what protects it.
    store.enqueue(
        saved(productPayload(QStringLiteral("base-2"), QStringLiteral("2"), QStringLiteral("Dos"), 0)));
    store.enqueue(_events.make(EventType::saleRecorded, Json{{"productId", "base-1"}}, at(1)));
    db().exec("UPDATE products SET branch_price = 500 WHERE id = 'base-3'");
    save(productPayload(QStringLiteral("propio"), QStringLiteral("9"), QStringLiteral("Propio"), 0), 1);

    EXPECT_EQ(idsOf(_catalog.unpricedBase()), (QStringList{"base-1", "base-2", "base-4"}));
    EXPECT_EQ(_catalog.unpricedBaseCount(), 3);
    EXPECT_TRUE(_catalog.hasUnpricedBase());
    QSignalSpy spy(&_changes, &CatalogChanges::changed);
    // The ids returned are those left in place, not those deleted: base-1 and base-4 go, base-2
    // stays.
    EXPECT_EQ(idsOf(_catalog.removeUnpricedBase()), QStringList{"base-2"});
    QCoreApplication::processEvents();
    // Two rows were deleted, yet one announcement covers them both.
    EXPECT_EQ(spy.count(), 1);

    EXPECT_EQ(_catalog.findById(QStringLiteral("base-1")), std::nullopt);
    EXPECT_EQ(_catalog.findById(QStringLiteral("base-4")), std::nullopt);
    EXPECT_TRUE(wordsOf(QStringLiteral("base-1")).isEmpty());
    EXPECT_EQ(idsOf(_catalog.list()), (QStringList{"base-3", "base-2", "propio"}));
    // "base-2" stays unpriced and active until the screen records its deactivation.
    EXPECT_EQ(_catalog.unpricedBaseCount(), 1);
    // Inactive rows do not count as unpriced, so deactivating the last one brings the count to
    // zero.
    db().exec("UPDATE products SET active = 0 WHERE id = 'base-2'");
    EXPECT_FALSE(_catalog.hasUnpricedBase());
    EXPECT_EQ(_catalog.unpricedBaseCount(), 0);
}

} // namespace
