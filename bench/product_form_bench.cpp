// The product form over a catalogue of 100,000 products: opening it over the window (binding the
// register, building the dialog, the starter look-up of its code) and saving a new product with
// a picked photo (events, catalogue rows and the photo kept and queued for upload).
#include "data/catalog/catalog_sqlite.h"
#include "data/starter_catalog/base_catalog_types.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "domain/catalog/product_draft.h"
#include "services/data_location.h"
#include "services/product_image_store.h"
#include "services/product_photo_catalog.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "support/fake_platform.h"
#include "support/fake_timers.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/products/products_callbacks.h"
#include "widget_bench_application.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

// It sizes the seeded catalogue and the range of seeded codes, 7500000000000 to 7500000099999.
// saveProduct starts its own codes at 7600000000000 so that the two never meet.
constexpr int productCount = 100000;

// An open register whose catalogue holds 100,000 products, with its photo store.
struct Shop
{
    // Members are initialised in the order they are declared, not the order of this list, so each
    // must stay declared after what it is built from: random before ids, folders before location,
    // open before photoCatalog, store last. Destruction runs the other way, which lets the
    // register go before the temporary directory that holds its database file.
    Shop()
        : ids(clock, random)
        , folders(dir.path() + QStringLiteral("/support"))
        , location(folders)
        , open(Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                              Identity{QStringLiteral("org"), QStringLiteral("branch"),
                                       QStringLiteral("register"), QStringLiteral("user"),
                                       QStringLiteral("A")},
                              RegisterContext{clock, ids, currencies, random}))
        , photoCatalog(open->catalog())
        , store(photoCatalog, std::nullopt, QUrl(QStringLiteral("http://127.0.0.1:9/api")),
                QUrl(QStringLiteral("http://127.0.0.1:9/public/")), location, missing, timers)
    {
        std::vector<BaseCatalogEntry> entries;
        entries.reserve(productCount);
        for (int index = 0; index < productCount; ++index) {
            BaseCatalogEntry entry;
            entry.code = QString::number(7500000000000LL + index);
            entry.description = QStringLiteral("Producto %1 de prueba 600 ml").arg(index);
            entry.department = QStringLiteral("Abarrotes");
            entries.push_back(entry);
        }
        open->catalog().seedUnpriced(entries);
    }

    QTemporaryDir dir;
    SystemClock clock;
    SecureRandomSource random;
    UlidGenerator ids;
    CurrencyCatalog currencies;
    FakePlatformFolders folders;
    DataLocation location;
    std::unique_ptr<Register> open;
    CatalogSqlitePhotos photoCatalog;
    MissingCatalogPhotos missing;
    FakeTimerFactory timers;
    ProductImageStore store;
};

Shop &shop()
{
    return keptForTheRun<Shop>();
}

EncodedProductImage pickedPhoto()
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The result is dereferenced at once, so the picture drawn here must be one the encoder
    // accepts.
    return *encodeProductImage(bytes);
}

// Binding the register into the screens' functions, as the module does at each build.
void bindInputs(benchmark::State &state)
{
    Shop &at = shop();
    for (auto _ : state) {
        // The bound functions are not called here. DoNotOptimize keeps the compiler from dropping
        // a result that nothing uses.
        benchmark::DoNotOptimize(
            productsScreenInputs(productsStoresOf(*at.open), nullptr, &at.store, nullptr));
    }
}
BENCHMARK(bindInputs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

void openForm(benchmark::State &state)
{
    Shop &at = shop();
    QWidget window;
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // The inputs are bound again on each pass, so that binding counts as part of opening the
        // form.
        const ProductsScreenInputs inputs =
            productsScreenInputs(productsStoresOf(*at.open), nullptr, &at.store, nullptr);
        // This code belongs to the seeded product with index 54321, so the look-up meets a code
        // that the catalogue already holds.
        ProductFormInputs form = productFormInputs(inputs, std::nullopt, QStringLiteral("7500000054321"));
        const ProductFormExtras extras = productFormExtras(inputs);
        // The builder captures form and extras by reference. Both live for one pass of the loop,
        // so it must have run before the pass ends.
        LRoute *route = showLDialog(&window, [&](LRoute &) -> QWidget * {
            auto *view = new ProductFormView(form, extras, [](const std::optional<ProductFormResult> &) {});
            LDialogSpec spec;
            spec.title = view->title();
            spec.maxWidth = 880;
            spec.sideBySide = true;
            spec.body = {view->general()};
            spec.side = {view->prices()};
            spec.actions = view->actions();
            return new LDialog(spec);
        });
        // Showing a widget only queues much of its layout and painting. Draining the queue while
        // the clock runs puts that work in the measured time.
        QApplication::processEvents();
        state.PauseTiming();
        route->close();
        QApplication::processEvents();
        // processEvents leaves deferred deletions pending when no event loop is running. Without
        // this call closed dialogs could pile up and weigh on later passes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(openForm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

void saveProduct(benchmark::State &state)
{
    Shop &at = shop();
    const ProductsScreenInputs inputs =
        productsScreenInputs(productsStoresOf(*at.open), nullptr, &at.store, nullptr);
    // The photo is encoded once before the loop, so a pass times the save and not the encoding.
    // Every saved product therefore carries the same digest.
    const EncodedProductImage photo = pickedPhoto();
    int index = 0;
    for (auto _ : state) {
        ProductDraft draft;
        // A new id and a new code on each pass make every save a new product and not an edit of
        // the last one.
        draft.id = newProductId(at.ids);
        draft.code = QString::number(7600000000000LL + index++);
        draft.description = QStringLiteral("Refresco de cola 600 ml");
        draft.price = 1800;
        draft.cost = 1200;
        draft.imageSha256 = photo.digest;
        benchmark::DoNotOptimize(inputs.save({draft, photo}));
    }
}
// The fixed count also bounds how far the catalogue grows: 200 products on top of 100,000.
BENCHMARK(saveProduct)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

} // namespace
