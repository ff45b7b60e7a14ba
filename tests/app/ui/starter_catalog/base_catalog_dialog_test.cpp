/*
 * Takes the starter-catalogue dialog through its views while an HTTP server inside the test
 * delivers the catalogue as a gzipped file. openDialog() starts the dialog's task and waits for
 * the loading view to end; the tests then click, read labels and wait for the boolean that the
 * task writes into result. answer() sets what the server replies and so has to be called before
 * the dialog asks for the file. The last test does without a window and checks the counts and
 * wording in BaseCatalogDialogLogic.
 */
#include "ui/starter_catalog/base_catalog_dialog.h"

#include "app/ui/settings/settings_fixture.h"
#include "data/catalog/catalog_sqlite.h"
#include "services/base_catalog_loader.h"
#include "services/data_location.h"
#include "support/fake_platform.h"
#include "support/fake_timers.h"
#include "support/gzip_bytes.h"
#include "support/local_http_server.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/starter_catalog/base_catalog_picker.h"
#include "ui/starter_catalog/base_catalog_preview.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <mutex>

namespace {

constexpr int starterSize = 4000;
// Also the index where the groceries end, so seeding entries 0 to 1499 puts exactly that
// department in the register and leaves the drinks and sweets missing.
constexpr int alreadyThere = 1500;
constexpr int sweetsFrom = 3880; // the last 120 entries are sweets

QString dialogCode(int index)
{
    // The index is padded to six digits, which gives 13-digit codes with no duplicates: 3880
    // becomes 7500000003880.
    return QStringLiteral("7500000%1").arg(index, 6, 10, QLatin1Char('0'));
}

QString dialogDepartment(int index)
{
    // Index 1499 is the last of Abarrotes, 1500 to 3879 are Bebidas, and 3880 onwards are Dulces.
    if (index < alreadyThere) {
        return QStringLiteral("Abarrotes");
    }
    return index < sweetsFrom ? QStringLiteral("Bebidas") : QStringLiteral("Dulces");
}

// 4,000 entries: 1,500 groceries, 2,380 drinks and 120 sweets.
QByteArray dialogCatalogText()
{
    QByteArray text;
    for (int index = 0; index < starterSize; ++index) {
        // One line per entry, with code, description, department and presentation separated by
        // tabs.
        text += (dialogCode(index) + QLatin1Char('\t') + QStringLiteral("Producto %1 600 ml").arg(index)
                 + QLatin1Char('\t') + dialogDepartment(index) + QStringLiteral("\t600 ml\n"))
                    .toUtf8();
    }
    return text;
}

std::vector<BaseCatalogEntry> dialogEntries(int from, int to)
{
    std::vector<BaseCatalogEntry> entries;
    // The range leaves out its end. Descriptions are shorter than in the served text, so the
    // dialog can recognise these products as present by their code but not by their description.
    for (int index = from; index < to; ++index) {
        entries.push_back({dialogCode(index), QStringLiteral("Producto %1").arg(index),
                           dialogDepartment(index), QString()});
    }
    return entries;
}

class BaseCatalogDialogTest : public ::testing::Test
{
protected:
    BaseCatalogDialogTest()
        : folders(data.path())
        , location(folders)
    {
        server.server().Get("/web/datos/abarrotes-mx.tsv.gz",
                            [this](const httplib::Request &, httplib::Response &response) {
                                // The handler runs on a thread of the server while the test
                                // changes the reply from its own, hence the lock.
                                std::lock_guard lock(mutex);
                                response.status = status;
                                response.set_content(body, "application/gzip");
                            });
        server.start();
        // Unless a test says otherwise, the full catalogue is served.
        answer(200, gzipBytes(dialogCatalogText()));
    }

    // A dialog a test leaves open answers once its window goes, a turn of the event loop later:
    // it must answer here, while the result it writes to stands, not during the next test (it
    // wrote into the freed fixture and the heap broke a few tests on).
    ~BaseCatalogDialogTest() override
    {
        window.reset();
        // pending stays set after the task has finished, but then result has its value and the
        // wait ends at once.
        if (pending) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return result.has_value(); }, 5000));
        }
    }

    void answer(int newStatus, const QByteArray &newBody)
    {
        // Status and body change under one lock, so a request cannot get the new status with the
        // old body.
        std::lock_guard lock(mutex);
        status = newStatus;
        body = newBody.toStdString();
    }

    CatalogSqlite &catalog() { return open.reg().catalog(); }

    // Opens the dialog over the window and waits until it left its loading view.
    void openDialog(QSize size = {1280, 800})
    {
        window = std::make_unique<TestWindow>(size);
        auto *content = new QWidget;
        window->show(content);
        // Without this, waitForResult() would be satisfied by the answer of an earlier dialog in
        // the same test.
        result.reset();
        runResult(showBaseCatalogDialog(content, loader, catalog()));
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                // The object name of the dialog tells which view it shows; this one is the loading
                // view.
                return dialog() && dialog()->objectName() != QStringLiteral("base-catalog-preparando");
            },
            10000));
    }

    void runResult(QCoro::Task<bool> task)
    {
        // The task and the target pointer are passed as parameters because those are kept in the
        // coroutine's own frame. Captures would live in the lambda object, which is gone at the
        // end of this statement while the coroutine is still suspended.
        pending = [](QCoro::Task<bool> running, std::optional<bool> *into) -> QCoro::Task<> {
            *into = co_await std::move(running);
        }(std::move(task), &result);
    }

    LDialog *dialog() const
    {
        // A closed dialog can linger as a hidden child, so the first visible one is taken.
        for (LDialog *found : window->window.findChildren<LDialog *>()) {
            if (found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    }
    QString text(const QString &key) const
    {
        auto *label = child<LTextLabel>(window->window, key);
        // The marker tells a missing label from an empty one; a test below waits for a message to
        // appear by comparing with it.
        return label ? label->text() : QStringLiteral("<none>");
    }
    LPrimaryButton *bring() const
    {
        return child<LPrimaryButton>(window->window, QStringLiteral("base-catalog-traer"));
    }
    void waitForView(const char *key)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [this, key] { return dialog() && dialog()->objectName() == QString::fromLatin1(key); }, 10000))
            << "still on " << (dialog() ? dialog()->objectName() : QStringLiteral("nothing")).toStdString();
    }
    // Waits until the missing list replaced the preview in the offer.
    void waitForPicker()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return child<BaseCatalogPicker>(window->window, QStringLiteral("catalog-picker")) != nullptr;
            },
            10000));
    }
    bool waitForResult()
    {
        // Returns the outcome rather than asserting, so that the caller's ASSERT ends the test
        // itself.
        return QTest::qWaitFor([this] { return result.has_value(); }, 10000);
    }
    qint64 activeProducts() { return open.scalar("SELECT COUNT(*) FROM products WHERE active = 1"); }

    // The order of these members matters, as they are built from top to bottom: folders needs the
    // path of data, location needs folders, and loader needs server, location and timers.
    OpenRegister open;
    QTemporaryDir data;
    FakePlatformFolders folders;
    DataLocation location;
    FakeTimerFactory timers;
    LocalHttpServer server;
    BaseCatalogLoader loader{server.url(QStringLiteral("/web/")), location, timers};
    std::mutex mutex;
    int status = 404;
    std::string body;
    std::unique_ptr<TestWindow> window;
    std::optional<bool> result;
    std::optional<QCoro::Task<>> pending;
};

} // namespace

TEST_F(BaseCatalogDialogTest, offersWhatIsMissingAndLeavingADepartmentOutLowersBothCounts)
{
    const qint64 before = activeProducts();
    // Of 4,000 entries 1,500 are now present, which leaves 2,380 drinks and 120 sweets, 2,500 in
    // all.
    catalog().seedUnpriced(dialogEntries(0, alreadyThere));
    openDialog();
    waitForView("base-catalog-ofrecer");
    waitForPicker();
    EXPECT_EQ(
        text(QStringLiteral("dialog-subtitle")),
        QStringLiteral("Lo tienes a medias: ya están 1,500 de 4,000. Se traen los 2,500 que faltan, sin "
                       "tocar lo que ya diste de alta."));
    ASSERT_NE(bring(), nullptr);
    EXPECT_EQ(bring()->spec().label, QStringLiteral("Traer los 2,500 que faltan"));
    window->sheet(QStringLiteral("base-catalog-offer-1280"));

    // Unticking the sweets takes 120 off the 2,500, and subtitle and button must both follow.
    click(child<QWidget>(window->window, QStringLiteral("catalog-dept-check-Dulces")));
    EXPECT_EQ(
        text(QStringLiteral("dialog-subtitle")),
        QStringLiteral("Lo tienes a medias: ya están 1,500 de 4,000. Se traen los 2,380 que faltan, sin "
                       "tocar lo que ya diste de alta."));
    EXPECT_EQ(bring()->spec().label, QStringLiteral("Traer los 2,380 que faltan"));

    click(bring());
    waitForView("base-catalog-listo");
    EXPECT_EQ(
        text(QStringLiteral("dialog-subtitle")),
        QStringLiteral("Entraron 2,380 productos, sin precio. Cada uno te pregunta su precio la primera vez "
                       "que lo pasas por la caja."));
    // The 1,500 seeded and the 2,380 brought in make 3,880, the same as 4,000 less the 120 sweets.
    EXPECT_EQ(activeProducts(), before + starterSize - 120);
    EXPECT_FALSE(catalog().findByCode(dialogCode(sweetsFrom)).has_value()) << "the sweets were left out";
    window->sheet(QStringLiteral("base-catalog-done-1280"));

    click(child<QWidget>(window->window, QStringLiteral("base-catalog-entendido")));
    ASSERT_TRUE(waitForResult());
    EXPECT_TRUE(*result);
}

TEST_F(BaseCatalogDialogTest, leavingEverythingOutDisablesTheButton)
{
    openDialog();
    waitForPicker();
    // Nothing was seeded beforehand, so the label speaks of the products and not of those that are
    // missing.
    EXPECT_EQ(bring()->spec().label, QStringLiteral("Traer los 4,000 productos"));
    for (const char *department : {"Bebidas", "Abarrotes", "Dulces"}) {
        click(child<QWidget>(window->window,
                             QStringLiteral("catalog-dept-check-") + QString::fromLatin1(department)));
    }
    EXPECT_EQ(bring()->spec().label, QStringLiteral("Traer los 0 productos"));
    EXPECT_FALSE(bring()->isEnabled());
    // The link takes every department back in with one click and makes the button usable again.
    click(child<QWidget>(window->window, QStringLiteral("catalog-picker-all")));
    EXPECT_TRUE(bring()->isEnabled());
    EXPECT_EQ(bring()->spec().label, QStringLiteral("Traer los 4,000 productos"));
}

TEST_F(BaseCatalogDialogTest, withEverythingThereItSaysSoWithThePreview)
{
    catalog().seedUnpriced(dialogEntries(0, starterSize));
    openDialog();
    waitForView("base-catalog-ya-esta");
    EXPECT_EQ(text(QStringLiteral("dialog-subtitle")),
              QStringLiteral("Los 4,000 productos ya están en esta caja. No hay nada que traer."));
    EXPECT_NE(child<BaseCatalogPreview>(window->window, QStringLiteral("vista-previa-catalogo")), nullptr);
    EXPECT_EQ(child<BaseCatalogPicker>(window->window, QStringLiteral("catalog-picker")), nullptr);
    // A key click needs a receiving widget, so the window stands in when nothing has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window->window,
                    Qt::Key_Escape);
    ASSERT_TRUE(waitForResult());
    EXPECT_FALSE(*result);
}

TEST_F(BaseCatalogDialogTest, aRunClosedWithEscStillBringsTheProductsAndAnswersFalse)
{
    // Just entry 3999 is missing, so finding its code later proves that the run has finished.
    catalog().seedUnpriced(dialogEntries(0, starterSize - 1));
    openDialog();
    waitForPicker();
    click(bring());
    // Esc follows the click with no wait between, and the answer must be false even though the
    // products are on their way.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window->window,
                    Qt::Key_Escape);
    ASSERT_TRUE(waitForResult());
    EXPECT_FALSE(*result);
    // The seeding outlives its dialog, so the product may turn up some time after the answer.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return catalog().findByCode(dialogCode(starterSize - 1)).has_value(); }, 10000));
}

TEST_F(BaseCatalogDialogTest, failuresAreShown)
{
    // A row without a message expects the view that asks for internet, and its title is checked
    // instead.
    struct Row
    {
        const char *name;
        int status;
        bool storedCopy;
        const char *view;
        const char *message;
    };
    const Row rows[] = {
        {"no network and no stored copy", 503, false, "base-catalog-sin-internet", nullptr},
        {"no network with a stored copy", 503, true, "base-catalog-ofrecer",
         "No se pudo bajar el catálogo más reciente; se muestra el que ya tenías."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The copy a previous row stored must go first, or the row without one would find it.
        QFile::remove(loader.localFile());
        if (row.storedCopy) {
            QFile file(loader.localFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The file is closed at the end of this block, which puts its bytes on disk before the
            // loader looks for them.
            file.write(gzipBytes(dialogCatalogText()));
        }
        answer(row.status, QByteArray());
        // A new loader for each row keeps anything an earlier one may have remembered out of the
        // outcome.
        BaseCatalogLoader fresh(server.url(QStringLiteral("/web/")), location, timers);
        window = std::make_unique<TestWindow>();
        auto *content = new QWidget;
        window->show(content);
        runResult(showBaseCatalogDialog(content, fresh, catalog()));
        waitForView(row.view);
        if (row.message != nullptr) {
            EXPECT_EQ(text(QStringLiteral("base-catalog-problema")), QString::fromUtf8(row.message));
        } else {
            EXPECT_EQ(text(QStringLiteral("dialog-title")), QStringLiteral("Necesitas internet"));
        }
        window->sheet(QStringLiteral("base-catalog-failure-") + QString::fromLatin1(row.view));
        // The offer is declined with its own button, while the view without internet has just an
        // acknowledgement.
        click(child<QWidget>(window->window, row.storedCopy ? QStringLiteral("base-catalog-ahora-no")
                                                            : QStringLiteral("base-catalog-entendido")));
        ASSERT_TRUE(waitForResult());
        EXPECT_FALSE(*result);
    }
}

TEST_F(BaseCatalogDialogTest, aFailedSeedingIsToldAndAddsNothing)
{
    const qint64 before = activeProducts();
    // The trigger makes each insert into products fail. Being temporary, it exists on this
    // connection alone, so the seeding has to use the same one to run into it.
    open.db().exec("CREATE TEMP TRIGGER fail_seed BEFORE INSERT ON products "
                   "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    openDialog();
    waitForPicker();
    click(bring());
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return text(QStringLiteral("base-catalog-problema")) != QStringLiteral("<none>"); }, 10000));
    EXPECT_EQ(
        text(QStringLiteral("base-catalog-problema")),
        QStringLiteral("No se pudieron traer los productos; no se agregó ninguno. Vuelve a intentarlo."));
    // The offer is still complete and its button enabled, so the user can try again.
    EXPECT_EQ(bring()->spec().label, QStringLiteral("Traer los 4,000 productos"));
    EXPECT_TRUE(bring()->isEnabled());
    EXPECT_EQ(activeProducts(), before);
}

TEST_F(BaseCatalogDialogTest, drawsAtEveryWidth)
{
    catalog().seedUnpriced(dialogEntries(0, alreadyThere));
    for (const QSize size : {QSize(1280, 800), QSize(800, 700), QSize(500, 800)}) {
        openDialog(size);
        waitForPicker();
        // This opens the department's list; its check, a separate widget, is left as it was.
        click(child<QWidget>(window->window, QStringLiteral("catalog-dept-Dulces")));
        EXPECT_NE(bring(), nullptr);
        window->sheet(QStringLiteral("base-catalog-offer-%1").arg(size.width()));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window->window,
                        Qt::Key_Escape);
        // Each dialog has to answer before the next openDialog() replaces the window and clears
        // result.
        ASSERT_TRUE(waitForResult());
    }
}

TEST(BaseCatalogDialogLogic, countsAndWordsFollowWhatIsKnown)
{
    BaseCatalogDialogLogic logic;
    EXPECT_EQ(logic.view(), BaseCatalogView::loading);
    BaseCatalogSummary summary;
    summary.entryCount = 3;
    logic.loaded(summary, BaseCatalogPresence{.total = 3, .present = 0});
    EXPECT_EQ(logic.subtitle(),
              QStringLiteral("Se agregan 3 productos mexicanos con su código de barras, sin precio."));
    EXPECT_EQ(logic.bringLabel(), QStringLiteral("Traer los 3 productos"));

    // An entry whose code belongs to a deactivated product is offered; the run skips it.
    logic.missing = dialogEntries(0, 3);
    // One of the three offered was added. The sentence reports that number and not the offer, and
    // takes the singular.
    logic.seeded(1);
    EXPECT_EQ(logic.view(), BaseCatalogView::done);
    EXPECT_EQ(
        logic.subtitle(),
        QStringLiteral("Entraron 1 producto, sin precio. Cada uno te pregunta su precio la primera vez que "
                       "lo pasas por la caja."));
    // The view is worked out from this count, so setting it to zero is enough to turn the finished
    // view into the one that says nothing was needed.
    logic.added = 0;
    EXPECT_EQ(logic.view(), BaseCatalogView::nothingNeeded);
    EXPECT_FALSE(logic.broughtIn());
}
