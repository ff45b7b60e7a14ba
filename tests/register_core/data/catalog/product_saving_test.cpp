/*
 * Checks how saving a product splits into events: a catalogue-wide productSaved event that keeps
 * the catalogue price, followed by a productBranchPrice event when what this branch sells at has
 * changed. A case builds a draft and an existing product, passes both to saveProduct with a
 * recorder and a projection, then compares the recorded events or reads the catalogue back. Some
 * cases use a recorder that makes events without the log, so payloads can be compared as text; the
 * last one uses the real log to cover storing and announcing. The fixture's second counter is
 * shared by seeding and saving, so a later event carries a later time.
 */
#include "data/catalog/product_saving.h"

#include "catalog_fixture.h"
#include "data/events/event_log.h"
#include "data/events/event_store_sqlite.h"
#include "domain/base/ulid.h"
#include "domain/catalog/product_draft.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"

#include <stdexcept>

namespace {

// A draft of the milk product "p1" as a form hands it over; each case changes what it needs.
ProductDraft milkDraft()
{
    ProductDraft draft;
    draft.id = QStringLiteral("p1");
    draft.code = QStringLiteral("7501");
    draft.description = QStringLiteral("Leche");
    draft.price = 1000;
    draft.cost = 600;
    return draft;
}

// The product as the catalogue holds it: catalogue prices and, optionally, this branch's own.
Product stored(qint64 catalogPrice, std::optional<qint64> catalogWholesale,
               std::optional<qint64> branchPrice = {}, std::optional<qint64> branchWholesale = {})
{
    // Code, description and cost come from milkDraft, so a draft and the stored product differ
    // only in the prices unless a case changes more.
    Product product = milkDraft().toProduct();
    product.basePrice = catalogPrice;
    product.baseWholesalePrice = catalogWholesale;
    product.price = branchPrice.value_or(catalogPrice);
    // A branch price brings its own wholesale price, even an empty one, and the catalogue's is not
    // used as a fallback. stored(1000, 500, 1200) therefore sells at 1200 with no wholesale price,
    // while stored(1000, 500) sells at 1000 with wholesale 500.
    product.wholesalePrice = branchPrice ? branchWholesale : catalogWholesale;
    return product;
}

// One event as the recorder in saveDraft saw it. The payload is kept as dumped text, so the
// comparison also covers which keys are absent and how numbers are written.
struct Recorded
{
    EventType type;
    std::string payload;
};

// Fixture that joins the catalogue of CatalogTest to a real event log on the same database. Member
// order matters: the id generator takes the clock and the random source, and the log takes the
// store, the clock and the ids, so each has to be declared after what it is built from.
class ProductSaving : public CatalogTest
{
protected:
    ProductSaving()
        : _ids(_clock, _random)
        , _store(_database, _clock)
        , _log(_store, _clock, _ids)
    {
        // Connected without a receiver object, so the lambda runs directly when the signal is
        // emitted and _announced can be checked right after a save returns.
        QObject::connect(&_log, &EventLog::recorded,
                         [this](const Event &event) { _announced.push_back(event.type()); });
    }

    // Saves through a recorder that bypasses the log: it makes the event, runs the projection, and
    // only then notes the event in _recorded. An event whose projection throws is thus never
    // listed. The log is still handed to saveProduct.
    Product saveDraft(const ProductDraft &draft, const std::optional<Product> &existing)
    {
        const EventRecorder record = [this](EventType type, Json payload, const EventProjection &project) {
            // The counter moves before each event, so the branch price event of a save is dated
            // one second after its product event.
            Event event = _events.make(type, std::move(payload), at(++_second));
            project(event);
            _recorded.push_back({type, dumpJson(event.payload())});
            return event;
        };
        return saveProduct(_log, draft, existing, record,
                           [this](const Event &event) { applyToCatalogue(event); });
    }

    // Routes an event to the catalogue method for its type. Whatever is not a branch price is
    // treated as a product event, so a new event type in saveProduct would need its own branch
    // here.
    void applyToCatalogue(const Event &event)
    {
        if (event.type() == EventType::productBranchPrice) {
            _catalog.applyBranchPriceEvent(event);
        } else {
            _catalog.applyProductEvent(event);
        }
    }

    // Puts the product in the catalogue as `existing` describes it.
    void seed(const Product &existing)
    {
        // Only the catalogue side goes into the product event. The base price is dereferenced, so
        // the product must have one, as those from stored() do.
        Json payload = productPayload(existing.id, existing.code, existing.description, *existing.basePrice);
        if (existing.baseWholesalePrice) {
            payload["wholesalePrice"] = *existing.baseWholesalePrice;
        }
        save(payload, ++_second);
        // A null price means the branch has no price of its own. The event is applied even then,
        // so a branch price left by an earlier row of the same test does not leak into the next.
        Json branch{{"productId", existing.id.toStdString()}, {"price", nullptr}};
        // A difference in either price makes a full branch price, as the two travel together.
        // stored(1000, 500, 1200, 450) gives price 1200 and wholesale 450; without a branch
        // wholesale price the key is left out, which means none at the branch, not the
        // catalogue's.
        if (existing.price != *existing.basePrice || existing.wholesalePrice != existing.baseWholesalePrice) {
            branch["price"] = existing.price;
            if (existing.wholesalePrice) {
                branch["wholesalePrice"] = *existing.wholesalePrice;
            }
        }
        _catalog.applyBranchPriceEvent(_events.make(EventType::productBranchPrice, branch, at(++_second)));
    }

    FakeClock _clock;
    FakeRandom _random;
    UlidGenerator _ids;
    EventStoreSqlite _store;
    EventLog _log;
    // Types of the events the log announced, in order. It is not cleared between saves, so a test
    // sees everything since it began.
    std::vector<EventType> _announced;
    qint64 _second = 0;
    std::vector<Recorded> _recorded;
};

// Goes through the kinds of edit and compares the exact events, in order. For an existing product
// the first event repeats the stored catalogue prices, whatever the draft says, and a branch event
// follows only if the draft differs from what the branch sells at now.
TEST_F(ProductSaving, recordsTheCataloguePriceAndTheBranchPriceApart)
{
    // The product event for an edit that touches only the price: it still says 1000 though the
    // draft asks for 1200 or 1300, because that new price goes into the branch event.
    const std::string saved1000 = R"({"productId":"p1","code":"7501","description":"Leche","unit":"unit",)"
                                  R"("price":1000,"cost":600,"minStock":0.0,"active":true})";
    struct Row
    {
        const char *name;
        std::optional<Product> existing;
        std::function<void(ProductDraft &)> change;
        // The events in the order they must be recorded. The payloads are compared as strings, so
        // key order and number format count too, such as 0.0 for minStock.
        std::vector<std::pair<EventType, std::string>> expected;
    };
    const std::vector<Row> rows = {
        {"new product",
         std::nullopt,
         [](ProductDraft &draft) { draft.price = 2500; },
         {{EventType::productSaved, R"({"productId":"p1","code":"7501","description":"Leche","unit":"unit",)"
                                    R"("price":2500,"cost":600,"minStock":0.0,"active":true})"}}},
        {"new product with a wholesale price",
         std::nullopt,
         [](ProductDraft &draft) {
             draft.wholesalePrice = 900;
             draft.wholesaleMinQuantity = 6;
         },
         {{EventType::productSaved, R"({"productId":"p1","code":"7501","description":"Leche","unit":"unit",)"
                                    R"("price":1000,"wholesalePrice":900,"cost":600,"minStock":0.0,)"
                                    R"("active":true,"wholesaleMinQuantity":6.0})"}}},
        {"edit of a product with a wholesale price, prices untouched",
         stored(1000, 500),
         [](ProductDraft &draft) {
             // The draft has to repeat the stored wholesale price, since milkDraft has none and an
             // empty one means removal, as the "wholesale removed" row shows.
             draft.wholesalePrice = 500;
             draft.department = QStringLiteral("Lácteos");
         },
         {{EventType::productSaved,
           R"({"productId":"p1","code":"7501","description":"Leche","department":"Lácteos","unit":"unit",)"
           R"("price":1000,"wholesalePrice":500,"cost":600,"minStock":0.0,"active":true})"}}},
        {"price change without a branch price",
         stored(1000, std::nullopt),
         [](ProductDraft &draft) { draft.price = 1200; },
         {{EventType::productSaved, saved1000},
          {EventType::productBranchPrice, R"({"productId":"p1","price":1200})"}}},
        {"edit without touching the branch price",
         stored(1000, std::nullopt, 1200),
         [](ProductDraft &draft) {
             // The draft carries the price the branch sells at, 1200, not the catalogue's 1000.
             // Left at 1000 it would mean a return to the catalogue price and would add a branch
             // event with a null price.
             draft.price = 1200;
             draft.description = QStringLiteral("Leche entera");
         },
         {{EventType::productSaved,
           R"({"productId":"p1","code":"7501","description":"Leche entera","unit":"unit",)"
           R"("price":1000,"cost":600,"minStock":0.0,"active":true})"}}},
        {"price change over a branch price",
         stored(1000, std::nullopt, 1200),
         [](ProductDraft &draft) { draft.price = 1300; },
         {{EventType::productSaved, saved1000},
          {EventType::productBranchPrice, R"({"productId":"p1","price":1300})"}}},
        {"back to the catalogue price clears the branch",
         stored(1000, 500, 1200, 500),
         [](ProductDraft &draft) { draft.wholesalePrice = 500; },
         {{EventType::productSaved,
           R"({"productId":"p1","code":"7501","description":"Leche","unit":"unit",)"
           R"("price":1000,"wholesalePrice":500,"cost":600,"minStock":0.0,"active":true})"},
          {EventType::productBranchPrice, R"({"productId":"p1","price":null})"}}},
        {"only the wholesale price changes",
         stored(1000, 500),
         [](ProductDraft &draft) { draft.wholesalePrice = 600; },
         {{EventType::productSaved,
           R"({"productId":"p1","code":"7501","description":"Leche","unit":"unit",)"
           R"("price":1000,"wholesalePrice":500,"cost":600,"minStock":0.0,"active":true})"},
          {EventType::productBranchPrice, R"({"productId":"p1","price":1000,"wholesalePrice":600})"}}},
        {"wholesale removed",
         stored(1000, 500),
         [](ProductDraft &) {},
         {{EventType::productSaved,
           R"({"productId":"p1","code":"7501","description":"Leche","unit":"unit",)"
           R"("price":1000,"wholesalePrice":500,"cost":600,"minStock":0.0,"active":true})"},
          {EventType::productBranchPrice, R"({"productId":"p1","price":1000})"}}},
        {"deactivation keeps the branch price",
         stored(1000, std::nullopt, 1200),
         [](ProductDraft &draft) {
             draft.price = 1200;
             draft.active = false;
         },
         {{EventType::productSaved, R"({"productId":"p1","code":"7501","description":"Leche","unit":"unit",)"
                                    R"("price":1000,"cost":600,"minStock":0.0,"active":false})"}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture lives through all rows, so events from the row before have to go or the
        // count would be wrong.
        _recorded.clear();
        ProductDraft draft = milkDraft();
        row.change(draft);
        const Product result = saveDraft(draft, row.existing);
        // The returned product matches the draft as entered, not the catalogue half that went into
        // the first event.
        EXPECT_EQ(result, draft.toProduct());
        // Stops the test on a wrong count, as the loop below indexes both lists with the same
        // number.
        ASSERT_EQ(_recorded.size(), row.expected.size());
        for (size_t index = 0; index < row.expected.size(); ++index) {
            EXPECT_EQ(_recorded[index].type, row.expected[index].first);
            EXPECT_EQ(_recorded[index].payload, row.expected[index].second);
        }
    }
}

// Follows a save through to the catalogue: seed, read, edit, save, read again. It covers what the
// payload test cannot, namely that applying the events in order leaves the branch selling at the
// draft's prices and the catalogue prices as they were.
TEST_F(ProductSaving, theCatalogueSellsAtWhatTheCounterSaved)
{
    struct Row
    {
        const char *name;
        Product existing;
        std::function<void(ProductDraft &)> change;
        // The first pair is what the branch sells at after the save, the second what the catalogue
        // still holds. For "new wholesale at the branch only" that is 1000 and 600 against 1000
        // and 500.
        qint64 price;
        std::optional<qint64> wholesale;
        qint64 catalogPrice;
        std::optional<qint64> catalogWholesale;
    };
    const Row rows[] = {
        {"untouched branch price stays a branch price", stored(1000, std::nullopt, 1200),
         [](ProductDraft &draft) { draft.price = 1200; }, 1200, std::nullopt, 1000, std::nullopt},
        {"removed wholesale is gone at the branch", stored(1000, 500), [](ProductDraft &) {}, 1000,
         std::nullopt, 1000, 500},
        {"new wholesale at the branch only", stored(1000, 500),
         [](ProductDraft &draft) { draft.wholesalePrice = 600; }, 1000, 600, 1000, 500},
        {"back to the catalogue", stored(1000, 500, 1200, 450),
         [](ProductDraft &draft) {
             draft.price = 1000;
             draft.wholesalePrice = 500;
         },
         1000, 500, 1000, 500},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        seed(row.existing);
        // The product read back, not the seeded one, is passed as the existing product, so
        // saveProduct compares the draft with what the catalogue really returns.
        const std::optional<Product> before = _catalog.findById(QStringLiteral("p1"));
        ASSERT_TRUE(before);
        ASSERT_EQ(before->price, row.existing.price);
        ProductDraft draft = milkDraft();
        draft.price = before->price;
        // The wholesale price starts empty whatever was stored, so a row that does not set it
        // again is asking for its removal.
        draft.wholesalePrice = std::nullopt;
        row.change(draft);
        saveDraft(draft, before);
        const Product after = *_catalog.findById(QStringLiteral("p1"));
        EXPECT_EQ(after.price, row.price);
        EXPECT_EQ(after.wholesalePrice, row.wholesale);
        EXPECT_EQ(after.basePrice, row.catalogPrice);
        EXPECT_EQ(after.baseWholesalePrice, row.catalogWholesale);
    }
}

TEST_F(ProductSaving, aDeactivatedProductKeepsItsBranchPriceForItsReturn)
{
    seed(stored(1000, std::nullopt, 1200));
    ProductDraft draft = milkDraft();
    draft.price = 1200;
    draft.active = false;
    // The draft repeats the branch price of 1200, so this save changes only the active flag and no
    // branch event is due.
    saveDraft(draft, _catalog.findById(QStringLiteral("p1")));
    // findById does not return an inactive product, so the kept branch price has to be read
    // straight from the table.
    EXPECT_FALSE(_catalog.findById(QStringLiteral("p1")));
    EXPECT_EQ(scalar("SELECT branch_price FROM products WHERE id = 'p1'"), 1200);
}

TEST_F(ProductSaving, aFailedRecordingReachesTheCallerAndAppliesNothing)
{
    // Throws before any event exists and without calling the projection. The caller must get the
    // same exception type, not a result that looks saved.
    const EventRecorder failing = [](EventType, const Json &, const EventProjection &) -> Event {
        throw std::runtime_error("disco lleno");
    };
    EXPECT_THROW(saveProduct(_log, milkDraft(), std::nullopt, failing, [](const Event &) {}),
                 std::runtime_error);
    EXPECT_FALSE(_catalog.findById(QStringLiteral("p1")));
}

// The catalogue-wide save and the branch price are one change: the branch price failing after
// the first event was recorded and applied takes both back.
TEST_F(ProductSaving, aBranchPriceThatFailsTakesTheWholeSaveBack)
{
    seed(stored(1000, 500));
    const std::optional<Product> before = _catalog.findById(QStringLiteral("p1"));
    ASSERT_TRUE(before);
    const EventRecorder failsOnTheBranchPrice = [this](EventType type, Json payload,
                                                       const EventProjection &project) -> Event {
        // The productSaved event goes first and is applied, so by the time this throws the new
        // description is already written. As this recorder stores nothing in the log, the test is
        // about the catalogue rows being undone.
        if (type == EventType::productBranchPrice) {
            throw std::runtime_error("disco lleno");
        }
        Event event = _events.make(type, std::move(payload), at(++_second));
        project(event);
        return event;
    };
    ProductDraft draft = milkDraft();
    draft.description = QStringLiteral("Leche deslactosada");
    draft.price = 1300;
    // Keeps the wholesale price as stored, so the move from 1000 to 1300 alone is what calls for
    // the branch event.
    draft.wholesalePrice = 500;
    EXPECT_THROW(saveProduct(_log, draft, before, failsOnTheBranchPrice,
                             [this](const Event &event) { applyToCatalogue(event); }),
                 std::runtime_error);
    const std::optional<Product> after = _catalog.findById(QStringLiteral("p1"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->description, QStringLiteral("Leche"));
    EXPECT_EQ(after->price, 1000);
    EXPECT_EQ(*after, *before);
}

// Through the real log: the product event recorded first is neither kept nor announced when the
// branch price after it fails, or the outbox and the screens would see a save that never was.
TEST_F(ProductSaving, aFailingBranchPriceLeavesNoEventAndNoAnnouncement)
{
    seed(stored(1000, 500));
    const std::optional<Product> before = _catalog.findById(QStringLiteral("p1"));
    ASSERT_TRUE(before);
    const Identity here{QStringLiteral("org-1"), QStringLiteral("branch-1"), QStringLiteral("register-1"),
                        QStringLiteral("user-1"), QStringLiteral("A1")};
    ProductDraft draft = milkDraft();
    draft.price = 1300;
    EXPECT_THROW(saveProduct(_log, draft, before, _log.recorderFor(here),
                             [this](const Event &event) {
                                 // Here the failure comes from the projection and not from the
                                 // recorder, after the product event has passed through the log
                                 // and been applied.
                                 if (event.type() == EventType::productBranchPrice) {
                                     throw std::runtime_error("disco lleno");
                                 }
                                 applyToCatalogue(event);
                             }),
                 std::runtime_error);
    // Seeding applies its events without storing them in this table, so zero means that nothing of
    // the failed save remains.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events"), 0);
    EXPECT_TRUE(_announced.empty());
    EXPECT_EQ(*_catalog.findById(QStringLiteral("p1")), *before);

    // The same save now succeeds, which shows that the failure left the log usable. _announced
    // must hold just these two events, so the failed attempt's product event is not delivered late
    // either.
    saveProduct(_log, draft, before, _log.recorderFor(here),
                [this](const Event &event) { applyToCatalogue(event); });
    EXPECT_EQ(_announced, (std::vector<EventType>{EventType::productSaved, EventType::productBranchPrice}));
}

} // namespace
