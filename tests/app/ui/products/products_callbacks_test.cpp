/*
 * Checks the products screen's callbacks against a real register on a temporary SQLite file, with
 * clock, random source, timers and platform folders faked. The first fixture calls the callbacks
 * directly and then looks in three places: the catalogue, the event log and the photo store. The
 * second puts the screen in a window and works it with clicks and keys, so that the same effects
 * are reached through the forms. Failures are provoked with SQL triggers or a printer link that
 * throws. Tests that open a dialog start the task, drive the dialog while the task is suspended,
 * and only then look at the result.
 */
#include "ui/products/products_callbacks.h"

#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "data/stock/stock_sqlite.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/format_error.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "domain/catalog/product_draft.h"
#include "domain/suppliers/purchase_order.h"
#include "domain/suppliers/supplier.h"
#include "services/data_location.h"
#include "services/product_image_store.h"
#include "services/product_photo_catalog.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "support/chosen_file_selector.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/fake_random.h"
#include "support/fake_timers.h"
#include "support/screen_sheet.h"
#include "support/wait_for_task.h"
#include "ticket/printer_transport.h"
#include "ticket/thermal_printer.h"
#include "ui/access/permission_gate.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/products/order_from_supplier.h"
#include "ui/products/product_insights.h"
#include "ui/products/product_save_flow.h"
#include "ui/products/products_module.h"
#include "ui/shell/purchasing_pages.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sstream>

namespace {

// Makes a small PNG in memory and passes it through the real encoder, so the digest belongs to the
// bytes that are stored. The result is dereferenced unchecked, which relies on a freshly written
// PNG being readable.
EncodedProductImage photo()
{
    QImage image(90, 60, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return *encodeProductImage(bytes);
}

// The code is fixed, so a test that saves a second product gives it another code. Prices are in
// cents, and a test changes just the fields it is about.
ProductDraft breadDraft(const QString &id)
{
    ProductDraft draft;
    draft.id = id;
    draft.code = QStringLiteral("7501000111");
    draft.description = QStringLiteral("Pan de caja");
    draft.price = 4500;
    draft.cost = 3000;
    return draft;
}

// An open register over a file, with its photo store in a data folder, bound as the module binds it.
class ProductsCallbacks : public ::testing::Test
{
protected:
    // Members are built in the order they are declared, not the order written here, and each step
    // uses earlier ones: the ids need the clock and random source, the register needs the ids, and
    // the store needs the register's catalogue. Moving a declaration can hand over an object that
    // does not exist yet.
    ProductsCallbacks()
        : ids(clock, random)
        , folders(root.path() + QStringLiteral("/support"))
        , location(folders)
        , open(Register::open(root.filePath(QStringLiteral("caja.db")),
                              std::make_unique<NoServerSyncClient>(), identity,
                              RegisterContext{clock, ids, currencies, random}))
        , photoCatalog(open->catalog())
        , store(photoCatalog, std::nullopt, QUrl(QStringLiteral("http://127.0.0.1:9/api")),
                QUrl(QStringLiteral("http://127.0.0.1:9/public/")), location, missing, timers)
        , inputs(productsScreenInputs(productsStoresOf(*open), nullptr, &store, nullptr))
    {
    }

    // For queries that yield one row with one number, such as COUNT(*). It reads the register's
    // own connection.
    qint64 count(const std::string &sql)
    {
        SQLite::Statement query(open->database().connection(), sql);
        query.executeStep();
        return query.getColumn(0).getInt64();
    }

    // Asks the store by id for a file on disk, whatever the catalogue says about the product.
    bool hasOwnPhoto(const QString &id) { return store.localFile(id).has_value(); }

    // Declared first so that it is destroyed last: the folder is removed after the register has
    // let go of its database file.
    QTemporaryDir root;
    FakeClock clock;
    FakeRandom random;
    UlidGenerator ids;
    CurrencyCatalog currencies;
    Identity identity{QStringLiteral("org"), QStringLiteral("branch"), QStringLiteral("register"),
                      QStringLiteral("user"), QStringLiteral("A")};
    FakePlatformFolders folders;
    DataLocation location;
    std::unique_ptr<Register> open;
    CatalogSqlitePhotos photoCatalog;
    MissingCatalogPhotos missing;
    FakeTimerFactory timers;
    ProductImageStore store;
    // Last, because the callbacks reach into the register and the store above and must not outlive
    // them.
    ProductsScreenInputs inputs;
};

TEST_F(ProductsCallbacks, aPickedPhotoIsKeptWithTheProductItNames)
{
    const QString id = newProductId(ids);
    ProductDraft draft = breadDraft(id);
    const EncodedProductImage picked = photo();
    // The draft names the digest and the image travels beside it. Both are given here, as a save
    // with a new photo needs the event and the file to agree.
    draft.imageSha256 = picked.digest;
    const Product saved = inputs.save({draft, picked});
    EXPECT_EQ(saved.id, id);
    const std::optional<Product> stored = open->catalog().findById(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->imageSha256, picked.digest);
    EXPECT_TRUE(store.fileFor(*stored)) << "the digest the event names is the photo on disk";
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE type = 'product.saved'"), 1);
}

TEST_F(ProductsCallbacks, aFailedSaveKeepsNoPhoto)
{
    struct Row
    {
        const char *name;
        QString id;
        std::function<void()> breakIt;
    };
    // The order matters. The trigger of the second row stays in the database, so if it came first
    // it could also be what stops the bad id, and the id check would go untested.
    const Row rows[] = {
        {"an id that would name a file elsewhere", QStringLiteral("../fuera"), [] {}},
        {"a database that refuses the event", newProductId(ids),
         [this] {
             open->database().connection().exec("CREATE TRIGGER no_events BEFORE INSERT ON events "
                                                "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The fault is in place before the save, so the photo and the catalogue are both checked
        // after a failure inside that one call.
        row.breakIt();
        ProductDraft draft = breadDraft(row.id);
        const EncodedProductImage picked = photo();
        draft.imageSha256 = picked.digest;
        // Any exception will do; what counts is that neither half of the save survives it.
        EXPECT_ANY_THROW(inputs.save({draft, picked}));
        EXPECT_FALSE(hasOwnPhoto(row.id));
        EXPECT_FALSE(open->catalog().findById(row.id));
    }
}

// A price change is two events; the database refusing the second leaves the first unrecorded and
// the catalogue as it was, so the change can simply be saved again.
TEST_F(ProductsCallbacks, aPriceChangeTheDatabaseRefusesHalfWayLeavesNothingBehind)
{
    const QString id = newProductId(ids);
    inputs.save({breadDraft(id), std::nullopt});
    // The WHEN clause lets the product.saved event through and stops just the branch price that
    // follows, so the failure falls between the two inserts.
    open->database().connection().exec(
        "CREATE TRIGGER no_branch_prices BEFORE INSERT ON events WHEN NEW.type = 'product.branch_price'"
        " BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    ProductDraft repriced = breadDraft(id);
    repriced.description = QStringLiteral("Pan de caja grande");
    repriced.price = 5200;
    // The fake clock stands still unless moved, so this gives the second save a later instant than
    // the first.
    clock.advanceSeconds(1);
    EXPECT_ANY_THROW(inputs.save({repriced, std::nullopt}));
    // The one event left is from the first save. Had the changes not been undone together, there
    // would be two, and the new description would be in the catalogue with the old price.
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE type = 'product.saved'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE type = 'product.branch_price'"), 0);
    const std::optional<Product> kept = open->catalog().findById(id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->price, 4500);
    EXPECT_EQ(kept->description, QStringLiteral("Pan de caja"));

    // The same draft is saved again unchanged, which shows that the failed attempt left nothing
    // that would block it.
    open->database().connection().exec("DROP TRIGGER no_branch_prices");
    inputs.save({repriced, std::nullopt});
    EXPECT_EQ(open->catalog().findById(id)->price, 5200);
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE type = 'product.branch_price'"), 1);
}

TEST_F(ProductsCallbacks, aRemovedPhotoGoesOnlyWhenTheProductIsSaved)
{
    const QString id = newProductId(ids);
    ProductDraft draft = breadDraft(id);
    const EncodedProductImage picked = photo();
    draft.imageSha256 = picked.digest;
    inputs.save({draft, picked});
    ASSERT_TRUE(hasOwnPhoto(id));

    // An empty digest with no image asks for the photo to be removed. Up to the save below this is
    // only a change to the draft, and the file is still there.
    draft.imageSha256 = QString();
    clock.advanceSeconds(1);
    inputs.save({draft, std::nullopt});
    EXPECT_FALSE(hasOwnPhoto(id));
    // The catalogue keeps no value at all, not an empty string, so a reader has one case to test
    // for.
    EXPECT_EQ(open->catalog().findById(id)->imageSha256, std::nullopt);
}

TEST_F(ProductsCallbacks, withoutBusinessSettingsEverythingIsOffered)
{
    EXPECT_TRUE(inputs.bulkAllowed);
    EXPECT_TRUE(inputs.wholesaleEnabled);
    EXPECT_TRUE(inputs.inventoryEnabled);
    // The callback itself is unset, which is how the screen learns that there is no margin to
    // suggest; it is not a callback that returns nothing.
    EXPECT_FALSE(inputs.marginFor);
    EXPECT_FALSE(inputs.findByCode(QString()));
    // The code handed over here is expected to be waiting in the form of a new product.
    const ProductFormInputs form = productFormInputs(inputs, std::nullopt, QStringLiteral("123"));
    EXPECT_TRUE(form.allUnits);
    EXPECT_EQ(form.initialCode, QStringLiteral("123"));
    EXPECT_FALSE(form.starterEntry);
}

TEST_F(ProductsCallbacks, createsADepartmentOnTheSpot)
{
    EXPECT_EQ(waitForTask(inputs.createDepartment(QStringLiteral("Bebidas"))), QStringLiteral("Bebidas"));
    // A name of spaces creates nothing and answers with no value, so the caller can tell it from a
    // department that was made.
    EXPECT_EQ(waitForTask(inputs.createDepartment(QStringLiteral("   "))), std::nullopt);
    EXPECT_TRUE(open->departmentNames().contains(QStringLiteral("Bebidas")));
}

// The shown price of 1200 differs from the base price of 1000, so the rows can tell which of the
// two a draft is compared with.
TEST(ProductSaveFlow, asksForThePriceRightOnlyWhenAShownPriceChanges)
{
    Product shown;
    shown.id = QStringLiteral("p1");
    shown.price = 1200;
    shown.basePrice = 1000;
    shown.wholesalePrice = 900;
    struct Row
    {
        const char *name;
        bool existing;
        qint64 price;
        std::optional<qint64> wholesale;
        bool active;
        CashierPermission needed;
    };
    // A draft at 1200 and 900 changes nothing and needs the ordinary right; 1300, or a wholesale
    // price taken away, needs the price right. The last row differs from both shown prices, yet
    // the ordinary right is enough, because it deactivates the product and carries its base price.
    const Row rows[] = {
        {"new product", false, 1, std::nullopt, true, CashierPermission::createProduct},
        {"prices as shown", true, 1200, 900, true, CashierPermission::createProduct},
        {"new price", true, 1300, 900, true, CashierPermission::changePrice},
        {"wholesale removed", true, 1200, std::nullopt, true, CashierPermission::changePrice},
        {"deactivated with catalogue prices", true, 1000, std::nullopt, false,
         CashierPermission::createProduct},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ProductDraft draft = breadDraft(QStringLiteral("p1"));
        draft.price = row.price;
        draft.wholesalePrice = row.wholesale;
        draft.active = row.active;
        // A new product is passed as no value, since there is then no shown price to compare with.
        EXPECT_EQ(permissionForSaving(row.existing ? std::optional(shown) : std::nullopt, draft), row.needed);
    }
}

TEST_F(ProductsCallbacks, savesOnlyWithTheActingCashiersPermission)
{
    struct Row
    {
        const char *name;
        CashierRole role;
        bool saved;
    };
    const Row rows[] = {{"owner", CashierRole::owner, true}, {"plain cashier", CashierRole::cashier, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QWidget place;
        place.resize(800, 600);
        place.show();
        Cashier cashier;
        cashier.id = QStringLiteral("c-") + QString::fromUtf8(row.name);
        cashier.role = row.role;
        // The acting cashier is tied to this widget, which is also the one given to the save
        // below, so the permission is looked up for the role of the row.
        ActingCashier::install(&place, cashier, open->cashiers());
        const QString id = newProductId(ids);
        // Whoever may allow it does not come: the authorisation prompt is dismissed.
        QTimer dismiss;
        // The test is held in waitForTask() while the prompt is open, so the dismissal has to come
        // from a timer. It repeats because the prompt may not be there at the first tick.
        QObject::connect(&dismiss, &QTimer::timeout, [] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (QWidget *pin = top->findChild<QWidget *>(QStringLiteral("authorization-pin"))) {
                    // Escape goes to whatever has the focus, as a real key would, and to the PIN
                    // field when nothing has it.
                    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                                           : pin,
                                    Qt::Key_Escape);
                }
            }
        });
        dismiss.start(50);
        // For the owner this finishes with no prompt. For the plain cashier it finishes once the
        // prompt is dismissed, answers false and leaves the product out of the catalogue.
        const bool done = waitForTask(saveWithPermission(QPointer<QWidget>(&place), inputs.save, std::nullopt,
                                                         {breadDraft(id), std::nullopt}));
        EXPECT_EQ(done, row.saved);
        EXPECT_EQ(open->catalog().findById(id).has_value(), row.saved);
    }
}

TEST_F(ProductsCallbacks, listsWhatRunsOutAndWhatExpiresOnceByDescription)
{
    // Gives each product its own id and code, so that several can be saved side by side. The
    // minimum stock decides whether one can count as running out.
    const auto saveProductNamed = [this](const QString &code, const QString &description, double minStock) {
        ProductDraft draft = breadDraft(newProductId(ids));
        draft.code = code;
        draft.description = description;
        draft.minStock = minStock;
        return inputs.save({draft, std::nullopt});
    };
    const Product oil = saveProductNamed(QStringLiteral("111"), QStringLiteral("Aceite 1 L"), 5);
    const Product coded = saveProductNamed(QStringLiteral("ACE-9"), QStringLiteral("Vinagre"), 5);
    const Product milk = saveProductNamed(QStringLiteral("222"), QStringLiteral("Leche"), 0);
    // With 1 in stock against a minimum of 5, both products are running out, so the search text
    // alone separates them below. The milk has a minimum of 0 and stays out of that list.
    open->stock().record(oil.id, InventoryMovementType::inbound, 1);
    open->stock().record(coded.id, InventoryMovementType::inbound, 1);
    // Expiry is counted in local calendar days from the fake clock, so the lots keep their
    // distance from today whenever the test runs.
    const QDate today = clock.now().toDateTime().toLocalTime().date();
    for (const int days : {3, 5, 9}) {
        open->stock().record(milk.id, InventoryMovementType::inbound, 2,
                             {.expiresAt = today.addDays(days), .lotCode = QStringLiteral("L%1").arg(days)});
    }
    const ProductInsights insights = productInsights(productsStoresOf(*open));

    std::vector<QString> running;
    // The search ignores case: "ACE" finds "Aceite 1 L". The vinegar has it just in its code,
    // "ACE-9", and is left out.
    for (const Product &product : insights.runningOut(QStringLiteral("ACE"))) {
        running.push_back(product.id);
    }
    EXPECT_EQ(running, std::vector<QString>{oil.id}) << "the description counts, the code never";
    const std::vector<Product> expiring = insights.expiring(QString());
    ASSERT_EQ(expiring.size(), 1u) << "three lots, one product";
    EXPECT_EQ(expiring.front().id, milk.id);
    // The milk is expiring but does not match the text, so the filter applies to this list too.
    EXPECT_TRUE(insights.expiring(QStringLiteral("aceite")).empty());
    // The expiring list folds the lots into one product, while this call still returns all three.
    EXPECT_EQ(insights.lotsOf(milk).size(), 3u);
    EXPECT_TRUE(insights.promotionLabels(milk).isEmpty());
}

TEST_F(ProductsCallbacks, bindsTheStockCardAndTheSuppliersOfAProduct)
{
    const Product bread = inputs.save({breadDraft(newProductId(ids)), std::nullopt});
    // An entry of 6 and an exit of 1 give balances of 6 and 5, so the larger of the two is 6 in
    // whichever order the lines are listed.
    open->stock().record(bread.id, InventoryMovementType::inbound, 6, {.reason = InventoryReason::purchase});
    open->stock().record(bread.id, InventoryMovementType::outbound, 1, {.reason = InventoryReason::ownUse});
    const ProductInsights insights = productInsights(productsStoresOf(*open), {.suppliersOn = true});

    const std::vector<ProductMovementLine> card = insights.kardex(bread);
    ASSERT_EQ(card.size(), 2u);
    // Both movements share the fake clock's instant, so their order is not part of the check.
    const auto received =
        std::find_if(card.begin(), card.end(), [](const auto &line) { return line.delta == 6; });
    ASSERT_NE(received, card.end());
    EXPECT_EQ(received->what, QStringLiteral("Recibido")) << "no delivery of this product lies near it";
    EXPECT_EQ(std::max(card.front().balance, card.back().balance), 6);

    Supplier north;
    north.id = QStringLiteral("s1");
    north.name = QStringLiteral("Abarrotera del Norte");
    open->suppliers().save(north);
    // Saving a supplier does not tie it to a product; that takes the link made in the next step.
    EXPECT_TRUE(insights.suppliersOf(bread).empty());
    waitForTask(insights.linkSupplier(bread, QStringLiteral("s1"), true));
    const std::vector<SupplierOfProduct> linked = insights.suppliersOf(bread);
    ASSERT_EQ(linked.size(), 1u);
    // Linked but with no delivery yet, the supplier is listed with a sentence saying so.
    EXPECT_EQ(linked.front().detail, QStringLiteral("Todavía no se le ha recibido"));
    // The same callback takes the link away when its flag is false, and the supplier itself stays
    // in the list.
    waitForTask(insights.linkSupplier(bread, QStringLiteral("s1"), false));
    EXPECT_TRUE(insights.suppliersOf(bread).empty());
    waitForTask(insights.linkSupplier(bread, QStringLiteral("nadie"), true));
    EXPECT_EQ(insights.suppliers().size(), 1u) << "an unknown supplier changes nothing";

    // With the module off the callback is unset, so a caller has to test it before using it.
    EXPECT_FALSE(productInsights(productsStoresOf(*open), {.suppliersOn = false}).suppliersOf)
        << "the suppliers module is off";
}

// A network label printer that keeps each job and fails while `failing` is set.
class LabelLink final : public PrinterTransport
{
public:
    // The job is kept before the failure is raised, so a failed label is counted like a printed
    // one and a silent second attempt would show.
    QCoro::Task<> send(QString, QByteArray bytes) override
    {
        jobs.push_back(bytes);
        if (failing) {
            throw PrinterException(QStringLiteral("Sin papel."));
        }
        co_return;
    }
    // Finds no printers; the test names its device in the settings and does not search.
    QCoro::Task<std::vector<DiscoveredPrinter>> discover() override { co_return {}; }

    std::vector<QByteArray> jobs;
    bool failing = false;
};

TEST_F(ProductsCallbacks, printsOneShelfLabelOfTheProductAndSaysWhenItDidNot)
{
    const Product bread = inputs.save({breadDraft(newProductId(ids)), std::nullopt});
    EXPECT_FALSE(productInsights(productsStoresOf(*open)).printLabel) << "no printer, no label";

    auto owned = std::make_unique<LabelLink>();
    // Ownership goes to the printer a few lines down, so this plain pointer is the test's only way
    // to the link. It is valid until the printer is destroyed.
    LabelLink *link = owned.get();
    PrinterTransports transports;
    transports.emplace(PrinterLinkKind::network, std::move(owned));
    PrinterSettings settings;
    settings.link = PrinterLinkKind::network;
    settings.deviceId = QStringLiteral("10.0.0.9");
    std::ostringstream console;
    auto printer =
        std::make_unique<ThermalPrinter>(std::move(transports), timers, currencies, console, settings);
    // The insights get a plain pointer to the printer, which the test goes on owning. The end of
    // the test relies on that.
    const ProductInsights insights =
        productInsights(productsStoresOf(*open),
                        {.printer = printer.get(), .businessName = QStringLiteral("Abarrotes Lupita")});
    ASSERT_TRUE(insights.printLabel);

    struct Row
    {
        bool failing;
        QString message;
        bool error;
    };
    const Row rows[] = {
        {false, QStringLiteral("Etiqueta de Pan de caja impresa."), false},
        {true, QStringLiteral("No se imprimió la etiqueta: Sin papel."), true},
    };
    for (const Row &row : rows) {
        // The link is switched between calls while the printer and the insights stay the same, so
        // the second row shows one printer failing after it has worked.
        link->failing = row.failing;
        const std::size_t before = link->jobs.size();
        // The answer is the message to show and whether it is an error. The link's exception does
        // not reach the caller: its text becomes the end of the message.
        const std::pair<QString, bool> outcome = waitForTask(insights.printLabel(bread));
        EXPECT_EQ(outcome.first, row.message);
        EXPECT_EQ(outcome.second, row.error) << row.message.toStdString();
        ASSERT_EQ(link->jobs.size(), before + 1) << "one label, sent once";
        EXPECT_TRUE(link->jobs.back().contains("Pan de caja"));
    }
    EXPECT_TRUE(printer->incidents().empty()) << "a label that did not print is no ticket incident";

    // With no link set, the label is written to this stream. That counts as a success, and the
    // message says where the label went.
    std::ostringstream unsetConsole;
    auto unset = std::make_unique<ThermalPrinter>(PrinterTransports{}, timers, currencies, unsetConsole,
                                                  PrinterSettings{});
    const ProductInsights withoutPrinter =
        productInsights(productsStoresOf(*open), {.printer = unset.get(), .businessName = QString()});
    EXPECT_EQ(waitForTask(withoutPrinter.printLabel(bread)),
              std::pair(QStringLiteral("Sin impresora: la etiqueta se escribió en la consola."), false));
    EXPECT_NE(unsetConsole.str().find("Pan de caja"), std::string::npos);

    // Comes last because it also destroys the link. The callback made earlier is still there and
    // has to notice that its printer is gone, answering with an error that gives no reason.
    printer.reset();
    const std::pair<QString, bool> gone = waitForTask(insights.printLabel(bread));
    EXPECT_EQ(gone, std::pair(QStringLiteral("No se imprimió la etiqueta."), true))
        << "the printer went away";
}

// A plain function, not a coroutine lambda: its parameters are kept in the coroutine's own frame,
// whereas captures would live only as long as the lambda object. The target has to outlive the
// task.
QCoro::Task<> noteReceiving(std::optional<Product> *into, Product product)
{
    *into = std::move(product);
    co_return;
}

// The F4 screen over the register, with the owner acting on it.
class ProductsModule : public ProductsCallbacks
{
protected:
    ProductsModule()
    {
        QImage image(200, 160, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        // The fake file chooser answers with this path, so a real image has to be there before a
        // test picks the photo.
        files.chosen = root.filePath(QStringLiteral("foto.png"));
        image.save(*files.chosen, "PNG");
        // Set before the screen is built from these inputs, as it is the chooser the photo button
        // will use.
        inputs.files = &files;
        window.resize(1100, 760);
        // The window owns the screen. The lambda returns the task of noteReceiving(), so what the
        // screen hands on to receiving ends up in a field the tests can wait for.
        screen = new ProductsModuleScreen(
            inputs, [this](Product product) { return noteReceiving(&receiving, std::move(product)); },
            &window);
        screen->resize(window.size());
        Cashier owner;
        owner.id = QStringLiteral("duena");
        owner.role = CashierRole::owner;
        // Installed on the window, above the screen, so that the actions inside it run with the
        // owner's rights and ask for no PIN.
        ActingCashier::install(&window, owner, open->cashiers());
        window.show();
    }

    // Widgets waiting for deletion are flushed first; otherwise a form that has just closed could
    // still be found under its name. Null means that none is visible, which tests use to check
    // that something is gone.
    QWidget *shown(const QString &key)
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *found : window.findChildren<QWidget *>(key)) {
            if (found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    }

    // A fatal assertion leaves only this helper, so after a missing field the test goes on and
    // later checks may fail too.
    void typeInto(const QString &key, const QString &text)
    {
        auto *field = qobject_cast<QLineEdit *>(shown(key));
        ASSERT_NE(field, nullptr) << key.toStdString();
        QTest::keyClicks(field, text);
    }

    void click(const QString &key)
    {
        QWidget *button = shown(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The photo may not be ready when the click returns, so this waits up to 5 seconds for the
    // remove button, which is there once a photo is held.
    void pickThePhoto()
    {
        click(QStringLiteral("foto-elegir"));
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return shown(QStringLiteral("foto-quitar")) != nullptr; }, 5000));
    }

    // Lists the store's folder itself, so a file that no product refers to is seen as well.
    QStringList photoFiles() { return QDir(store.directory()).entryList(QDir::Files); }

    ChosenFileSelector files;
    // Destroyed before the base fixture's members, so the screen is gone before the register and
    // the store it works on.
    QWidget window;
    ProductsModuleScreen *screen = nullptr;
    std::optional<Product> receiving;
};

TEST_F(ProductsModule, aNewProductIsSavedWithItsPhotoAndGoesOnToReceiving)
{
    click(QStringLiteral("products-new"));
    // The photo is picked before anything is typed, so the form has to hold it until the product
    // is saved.
    pickThePhoto();
    typeInto(QStringLiteral("product-form-code"), QStringLiteral("7501234"));
    typeInto(QStringLiteral("product-form-description"), QStringLiteral("Refresco 2 L"));
    // Typed in pesos and stored in cents: "35" becomes 3500.
    typeInto(QStringLiteral("product-form-price"), QStringLiteral("35"));
    QCoreApplication::processEvents();
    saveSheet(window, QStringLiteral("products_module_form"));
    click(QStringLiteral("product-form-continue"));
    // Receiving starts after the save, so once a product has arrived here the catalogue can be
    // read without a further wait.
    ASSERT_TRUE(QTest::qWaitFor([this] { return receiving.has_value(); }, 5000));
    const std::optional<Product> saved = open->catalog().findByCode(QStringLiteral("7501234"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->id, receiving->id);
    EXPECT_EQ(saved->price, 3500);
    ASSERT_TRUE(saved->imageSha256);
    EXPECT_TRUE(store.fileFor(*saved));
    // The list behind the form has to count the new product on its own, as the test does not
    // reload it.
    auto *count = qobject_cast<LTextLabel *>(shown(QStringLiteral("products-count")));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("1 producto"));
    saveSheet(window, QStringLiteral("products_module"));
}

TEST_F(ProductsModule, aPhotoPickedInACancelledFormIsNeitherStoredNorQueued)
{
    click(QStringLiteral("products-new"));
    pickThePhoto();
    click(QStringLiteral("product-form-cancel"));
    // Waits for the form to be gone, so the checks below see the state after the cancel has
    // finished.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return shown(QStringLiteral("product-form-cancel")) == nullptr; }, 5000));
    EXPECT_TRUE(photoFiles().isEmpty()) << photoFiles().join(QLatin1Char(' ')).toStdString();
    // An empty log also means that nothing is waiting to be sent about the photo.
    EXPECT_EQ(count("SELECT COUNT(*) FROM events"), 0);
}

} // namespace

namespace {

TEST(RemoveUnpricedQuestion, countsTheProductsInItsTitle)
{
    // One product and several take different wordings, so both forms are checked.
    EXPECT_EQ(removeUnpricedQuestion(1).title, QStringLiteral("¿Quitar 1 producto sin precio?"));
    EXPECT_EQ(removeUnpricedQuestion(3).title, QStringLiteral("¿Quitar 3 productos sin precio?"));
    EXPECT_EQ(removeUnpricedQuestion(3).confirmKey, QStringLiteral("confirmar-quitar-sin-precio"));
}

// Matches the whole text of a visible label, not a part of it. Events are processed first, so that
// a message just posted has its label.
bool showsText(QWidget &window, const QString &text)
{
    QCoreApplication::processEvents();
    for (const LTextLabel *label : window.findChildren<LTextLabel *>()) {
        if (label->text() == text && label->isVisible()) {
            return true;
        }
    }
    return false;
}

TEST_F(ProductsModule, removingUnpricedStarterProductsDeletesTheUnsavedAndDeactivatesTheRest)
{
    EXPECT_FALSE(inputs.removeUnpriced) << "nothing unpriced when the screen was built";
    open->catalog().seedUnpriced(
        {{QStringLiteral("7501"), QStringLiteral("Arroz 1 kg"), QStringLiteral("Abarrotes"), {}},
         {QStringLiteral("7502"), QStringLiteral("Frijol 1 kg"), QStringLiteral("Abarrotes"), {}},
         {QStringLiteral("7503"), QStringLiteral("Sal 1 kg"), QStringLiteral("Abarrotes"), {}}});
    const std::vector<Product> seeded = open->catalog().unpricedBase();
    // Stops here on any other number, because the front element is read next and the totals below
    // assume three.
    ASSERT_EQ(seeded.size(), 3u);
    // One of them was named by a saved product once: it stays in the log and is deactivated instead.
    open->recorder()(EventType::productSaved, Json{{"productId", seeded.front().id.toStdString()}},
                     [](const Event &) {});
    // The inputs are built again because the removal callback is offered according to what the
    // catalogue held at the time. The fixture's own inputs were made while it was empty.
    const ProductsScreenInputs rebuilt =
        productsScreenInputs(productsStoresOf(*open), nullptr, &store, nullptr);
    ASSERT_TRUE(rebuilt.removeUnpriced);

    // The task is kept in a variable while the test answers the question; waiting for it here
    // would never end, as the click comes later.
    QCoro::Task<> removing = rebuilt.removeUnpriced(&window);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return shown(QStringLiteral("confirmar-quitar-sin-precio")) != nullptr; }, 3000));
    EXPECT_TRUE(showsText(window, QStringLiteral("¿Quitar 3 productos sin precio?")));
    click(QStringLiteral("confirmar-quitar-sin-precio"));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return showsText(window, QStringLiteral("Listo: se quitaron 3 productos sin precio.")); },
        3000));
    // Three were seeded: the two without an event are deleted, and the one named in the log
    // remains as an inactive row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE id LIKE 'base-%'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE id LIKE 'base-%' AND active = 0"), 1);
    // The event recorded by hand has no "active" field, so json_extract gives NULL and it is not
    // counted. The one left is the deactivation.
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE type = 'product.saved'"
                    " AND json_extract(payload, '$.active') = 0"),
              1);
}

TEST_F(ProductsModule, orderingFromASupplierCreatesTheOrderWithTheTypedQuantity)
{
    const Product bread = inputs.save({breadDraft(newProductId(ids)), std::nullopt});
    Supplier north;
    north.id = QStringLiteral("s1");
    north.name = QStringLiteral("Abarrotera del Norte");
    open->suppliers().save(north);
    const ProductInsights insights = productInsights(productsStoresOf(*open), {.suppliersOn = true});
    ASSERT_TRUE(insights.orderFrom);

    // Waiting directly is fine here, since an unknown supplier opens no dialog that would need an
    // answer.
    waitForTask(insights.orderFrom(&window, bread, QStringLiteral("nadie")));
    EXPECT_EQ(shown(QStringLiteral("orden-cantidad")), nullptr) << "an unknown supplier asks nothing";

    // Held, not awaited, so the dialog can be filled in while the task is suspended.
    QCoro::Task<> ordering = insights.orderFrom(&window, bread, QStringLiteral("s1"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return shown(QStringLiteral("orden-cantidad")) != nullptr; }, 3000));
    auto *quantity = qobject_cast<QLineEdit *>(shown(QStringLiteral("orden-cantidad")));
    ASSERT_NE(quantity, nullptr);
    // The bread was saved with no minimum and has no stock, so there is no shortfall and the
    // proposal falls back to 1.
    EXPECT_EQ(quantity->text(), QStringLiteral("1")) << "no minimum: at least one";
    // The field already holds the proposal. Selecting it first makes the typed key replace it;
    // otherwise "0" would turn 1 into 10.
    quantity->selectAll();
    QTest::keyClicks(quantity, QStringLiteral("0"));
    click(QStringLiteral("crear-orden"));
    // Zero is refused inside the dialog, which stays open with the same field, so the second
    // quantity is typed without starting over.
    EXPECT_TRUE(showsText(window, QStringLiteral("Escribe una cantidad mayor que cero.")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE type = 'purchase_order.saved'"), 0);
    quantity->selectAll();
    QTest::keyClicks(quantity, QStringLiteral("12"));
    click(QStringLiteral("crear-orden"));
    // The dialog closing marks the end of the order's creation, and the orders are read after
    // that.
    ASSERT_TRUE(QTest::qWaitFor([this] { return shown(QStringLiteral("orden-cantidad")) == nullptr; }, 3000));
    const std::vector<PurchaseOrder> orders = open->purchaseOrders().list();
    ASSERT_EQ(orders.size(), 1u);
    ASSERT_EQ(orders.front().lines.size(), 1u);
    EXPECT_EQ(orders.front().lines.front().productId, bread.id);
    EXPECT_EQ(orders.front().lines.front().quantity, 12);
    // The number is taken from the stored order, so the message has to name the very order that
    // was made.
    EXPECT_TRUE(showsText(window, QStringLiteral("Orden ") + orders.front().number
                                      + QStringLiteral(" creada para Abarrotera del Norte")));
}

TEST_F(ProductsModule, aNewSupplierFromTheDrawerBringsTheProductAndACancelledOneRecordsNothing)
{
    const Product bread = inputs.save({breadDraft(newProductId(ids)), std::nullopt});
    // The supplier form is passed in from the purchasing pages. Without it the new supplier
    // callback stays unset, even with the suppliers module on.
    const ProductInsights insights = productInsights(
        productsStoresOf(*open), {.suppliersOn = true, .supplierForm = drawerSupplierForm(*open)});
    ASSERT_TRUE(insights.newSupplier);
    EXPECT_FALSE(productInsights(productsStoresOf(*open), {.suppliersOn = true}).newSupplier)
        << "without the purchasing form the drawer offers no new supplier";
    // Counts afresh at each call, so the same check serves before and after the save.
    const auto saved = [this] { return count("SELECT COUNT(*) FROM events WHERE type = 'supplier.saved'"); };

    QCoro::Task<> dismissed = insights.newSupplier(&window, bread);
    ASSERT_TRUE(QTest::qWaitFor([this] { return shown(QStringLiteral("supplier-name")) != nullptr; }, 3000));
    EXPECT_NE(shown(QStringLiteral("supplied-") + bread.id), nullptr) << "the product is already listed";
    // A name is typed before cancelling, so the form could have been saved and the empty log comes
    // from the cancel alone.
    typeInto(QStringLiteral("supplier-name"), QStringLiteral("Cremeria Sierra"));
    click(QStringLiteral("cancel-supplier"));
    // The cancel has closed the form, so the task can run to its end here. Waiting for it also
    // keeps it from overlapping the second form.
    waitForTask(std::move(dismissed));
    EXPECT_EQ(saved(), 0);
    EXPECT_TRUE(open->suppliers().list().empty());

    QCoro::Task<> adding = insights.newSupplier(&window, bread);
    ASSERT_TRUE(QTest::qWaitFor([this] { return shown(QStringLiteral("supplier-name")) != nullptr; }, 3000));
    // Pressed with the name still empty: the form must neither close nor record anything, and the
    // same form is then filled in.
    click(QStringLiteral("save-supplier"));
    EXPECT_NE(shown(QStringLiteral("supplier-name")), nullptr) << "no name: the form stays open";
    EXPECT_EQ(saved(), 0);
    typeInto(QStringLiteral("supplier-name"), QStringLiteral("Cremeria Sierra"));
    typeInto(QStringLiteral("supplier-phone"), QStringLiteral("5512345678"));
    typeInto(QStringLiteral("supplier-contact"), QStringLiteral("Rosa"));
    QCoreApplication::processEvents();
    saveSheet(window, QStringLiteral("products_new_supplier_form"));
    click(QStringLiteral("save-supplier"));
    waitForTask(std::move(adding));
    EXPECT_EQ(shown(QStringLiteral("supplier-name")), nullptr);
    EXPECT_EQ(saved(), 1);
    // The product was not linked by hand. It comes from the form, which started with the bread
    // already listed.
    const std::vector<SupplierOfProduct> suppliers = insights.suppliersOf(bread);
    ASSERT_EQ(suppliers.size(), 1u);
    EXPECT_EQ(suppliers.front().name, QStringLiteral("Cremeria Sierra"));
    const std::optional<Supplier> stored = open->suppliers().findById(suppliers.front().id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->contact, QStringLiteral("Rosa"));
    ASSERT_TRUE(stored->phone);
    // The stored number may be grouped with spaces or carry a prefix, so spaces are removed and
    // just the ending is compared.
    EXPECT_TRUE(QString(*stored->phone).remove(QLatin1Char(' ')).endsWith(QStringLiteral("5512345678")));
    EXPECT_EQ(stored->productIds, QStringList{bread.id});
}

TEST(ProposedOrderQuantity, isTheShortfallRoundedUpAndAtLeastOne)
{
    // The arguments are the stock and the minimum: 10 - 2 is 8, 10 - 2.5 is 7.5 and rounds up to
    // 8, and 10 - 12 is negative and becomes 1.
    EXPECT_EQ(proposedOrderQuantity(2, 10), 8);
    EXPECT_EQ(proposedOrderQuantity(2.5, 10), 8);
    EXPECT_EQ(proposedOrderQuantity(12, 10), 1);
    // A comma is read as the decimal mark. Negative numbers and "NaN" give no value, so they
    // cannot get into an order.
    EXPECT_EQ(readOrderQuantity(QStringLiteral("2,5")), 2.5);
    EXPECT_EQ(readOrderQuantity(QStringLiteral("-1")), std::nullopt);
    EXPECT_EQ(readOrderQuantity(QStringLiteral("NaN")), std::nullopt);
}

} // namespace

namespace {

// Turns a ready answer into a task. The flag is a parameter, so the task keeps its own copy and
// does not depend on the lambda that called it.
QCoro::Task<bool> starterDialogAnswer(bool brought)
{
    co_return brought;
}

} // namespace

TEST(OffersStarterCatalog, onlyWhereTheCountryIsMexicoOrNotKnown)
{
    struct Row
    {
        const char *name;
        bool withSettings;
        std::optional<QString> country;
        bool offered;
    };
    // Having no settings and having settings without a country are separate cases with the same
    // answer. The name is matched with its accent, so "Mexico" counts as another country.
    const Row rows[] = {{"no settings", false, std::nullopt, true},
                        {"no country", true, std::nullopt, true},
                        {"México", true, QStringLiteral("México"), true},
                        {"without the accent", true, QStringLiteral("Mexico"), false},
                        {"another country", true, QStringLiteral("Colombia"), false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<BusinessSettings> settings;
        if (row.withSettings) {
            settings = BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Abarrotes Luz"));
            settings->country = row.country;
        }
        EXPECT_EQ(offersStarterCatalog(settings), row.offered);
    }
}

TEST_F(ProductsModule, theStarterCatalogueToolRebuildsTheCountOnlyWhenProductsCameIn)
{
    screen->hide(); // the fixture's screen offers no starter catalogue
    for (const bool brought : {false, true}) {
        SCOPED_TRACE(brought ? "products came in" : "nothing came in");
        // A copy, so the replaced callback lasts one round while the inner save still uses the
        // fixture's own inputs.
        ProductsScreenInputs given = inputs;
        int opened = 0;
        given.loadBaseCatalog = [this, &opened, brought](QPointer<QWidget>) {
            ++opened;
            // A product comes in either way; only the answer tells the screen to count again.
            ProductDraft draft = breadDraft(newProductId(ids));
            // The two rounds share one database, so the ending keeps their product codes apart.
            draft.code += brought ? QStringLiteral("1") : QStringLiteral("2");
            inputs.save({draft, std::nullopt});
            return starterDialogAnswer(brought);
        };
        // Built in each round, so its count starts from what the catalogue holds by then: the
        // second screen already includes the product of the first round.
        auto *tool = new ProductsModuleScreen(given, {}, &window);
        tool->resize(window.size());
        tool->show();
        tool->raise();
        const QString before = qobject_cast<LTextLabel *>(shown(QStringLiteral("products-count")))->text();
        click(QStringLiteral("herramientas-products"));
        click(QStringLiteral("herramienta-products-base-catalog"));
        // Confirms that the callback ran, and ran once. Without this, the round that expects no
        // change would also pass if the click had missed.
        ASSERT_TRUE(QTest::qWaitFor([&opened] { return opened == 1; }, 3000));
        QCoreApplication::processEvents();
        const QString after = qobject_cast<LTextLabel *>(shown(QStringLiteral("products-count")))->text();
        EXPECT_EQ(after != before, brought) << before.toStdString() << " → " << after.toStdString();
        // Removed before the next round, so the search by name finds the new screen's widgets. It
        // also goes before the counter that its callback refers to.
        delete tool;
    }
}

// Enter on a row opens that product in the drawer. Opening redraws the list, which freed the row's
// product while it was being read, and the register closed; freed memory is scribbled over here so
// that such a read shows.
TEST_F(ProductsModule, enterOnARowOpensThatProductInTheDrawer)
{
    // A second product in the list gives Enter a wrong row to open, so the text checked at the end
    // tells the two apart.
    inputs.save({breadDraft(newProductId(ids)), std::nullopt});
    ProductDraft milk = breadDraft(newProductId(ids));
    milk.code = QStringLiteral("7501000222");
    milk.description = QStringLiteral("Leche entera 1 L");
    const Product saved = inputs.save({milk, std::nullopt});
    // The fixture's screen was built while the catalogue was empty; a new one is made so that its
    // list has both rows from the start.
    delete screen;
    screen = new ProductsModuleScreen(inputs, {}, &window);
    screen->resize(window.size());
    screen->show();
    QWidget *row = shown(QStringLiteral("producto-") + saved.id);
    ASSERT_NE(row, nullptr);
    // The key press acts on the focused row, and the reason given is the one Qt uses when a row is
    // reached with Tab.
    row->setFocus(Qt::TabFocusReason);

    // A glibc setting that fills memory as it is freed. It is on for the key press alone, so the
    // rest of the test runs with the usual allocator behaviour.
    mallopt(M_PERTURB, 0xA5);
    QTest::keyClick(row, Qt::Key_Return);
    mallopt(M_PERTURB, 0);
    QCoreApplication::processEvents();
    ASSERT_NE(screen->drawer(), nullptr);
    // The drawer being open is not enough: the milk's name must be readable, which a product read
    // from overwritten memory would not give.
    EXPECT_TRUE(showsText(window, QStringLiteral("Leche entera 1 L")));
}
