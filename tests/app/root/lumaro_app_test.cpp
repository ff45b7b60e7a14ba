/*
 * Runs the whole application against a temporary data folder and works it through its widgets,
 * found by object name. Starting leads to enrolment, to the open register or to an error screen,
 * depending on what the folder already holds. The tests press the visible controls, wait where a
 * step finishes later, and then check both the screen and what was left on disk or in the
 * register. Tests that start twice on one folder check what the first run leaves for the second.
 */
#include "lumaro_app.h"

#include "data/settings/business_settings_repository.h"
#include "domain/cash/currency_catalog.h"
#include "domain/sale/cart.h"
#include "services/backup_scheduler.h"
#include "services/data_location.h"
#include "session/register.h"
#include "startup/background_tasks.h"
#include "startup/startup_state.h"
#include "support/fixed_platform_folders.h"
#include "support/screen_sheet.h"
#include "support/wait_for_task.h"
#include "ticket/ticket.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/tokens/l_text_label.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

// The application over a data folder of the test's own, as the host would start it.
struct AppUnderTest
{
    // The application is a child widget of the window, which is declared first: the window exists
    // when the application is built, and the application is destroyed first, taking itself off its
    // parent before the window deletes its remaining children.
    explicit AppUnderTest(const QString &dataFolder)
        : app(QStringLiteral("0.6.1"), std::make_unique<FixedPlatformFolders>(dataFolder), &window)
    {
        window.resize(1200, 800);
        app.resize(1200, 800);
        window.show();
        // Blocks until the start has finished, so a test can look for the resulting screen right
        // after construction.
        QCoro::waitFor(app.startup().bootstrap());
    }

    // Returns the first widget of that type and name that is really on screen, since hidden pages
    // may hold widgets of the same name. A widget counts as visible only when its ancestors are
    // shown too, which is why the window is shown first. The result is null when there is none,
    // which several tests expect.
    template <typename T> T *visible(const QString &key) const
    {
        for (T *found : app.findChildren<T *>(key)) {
            if (found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    }

    QWidget window;
    LumaroApp app;
};

QString dataFile(const QString &support, const QString &name)
{
    const FixedPlatformFolders folders(support);
    return DataLocation(folders).archivo(name);
}

int tableCount(const QString &path)
{
    // Opened read-only, so a missing database throws and is not created empty and counted as zero
    // tables.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    query.executeStep();
    return query.getColumn(0).getInt();
}

} // namespace

TEST(LumaroApp, aFreshDataFolderReachesEnrolmentAndWorkingWithoutAServerOpensTheRegister)
{
    QTemporaryDir dir;
    // Only a path: the temporary directory exists, but this folder inside it does not yet.
    const QString data = dir.filePath(QStringLiteral("datos"));
    {
        // Lives in its own block so that the application is gone before a second one opens the
        // same folder.
        AppUnderTest first(data);
        ASSERT_NE(first.visible<QWidget>(QStringLiteral("enrolamiento")), nullptr);
        auto *option = first.visible<LBootOption>(QStringLiteral("trabajar-sin-servidor"));
        ASSERT_NE(option, nullptr);
        auto *next = first.visible<LBootButton>(QStringLiteral("enrolamiento-continuar"));
        ASSERT_NE(next, nullptr);
        // The option is looked up but not clicked: working without a server is what the button
        // does when no other choice was made.
        QTest::mouseClick(next, Qt::LeftButton);
        ASSERT_NE(first.visible<QWidget>(QStringLiteral("caja-abierta")), nullptr);
        // A new business starts with its first questions inside the register's shell.
        EXPECT_NE(first.visible<QWidget>(QStringLiteral("register-shell")), nullptr);
    }
    // The full schema is there, the core tables and those of the stores opened with the register.
    EXPECT_GE(tableCount(dataFile(data, QStringLiteral("caja.db"))), 14);

    AppUnderTest second(data);
    // The first run's choice was stored, so the second start skips enrolment and goes straight to
    // the register.
    EXPECT_EQ(second.visible<QWidget>(QStringLiteral("enrolamiento")), nullptr);
    EXPECT_NE(second.visible<QWidget>(QStringLiteral("caja-abierta")), nullptr);
}

TEST(LumaroApp, theOpenRegisterBacksUpAtOnceAndClosingTheWindowWaitsForTheClosingBackup)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("datos"));
    AppUnderTest app(data);
    QTest::mouseClick(app.visible<LBootButton>(QStringLiteral("enrolamiento-continuar")), Qt::LeftButton);
    ASSERT_NE(app.visible<QWidget>(QStringLiteral("caja-abierta")), nullptr);
    BackupScheduler *backups = app.app.background().backups();
    ASSERT_NE(backups, nullptr);
    // The start's backup is under way; asking again waits for the same one.
    const std::optional<BackupInfo> first = waitForTask(backups->runIfDue());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->reason, BackupReason::automatic);
    EXPECT_EQ(QFileInfo(first->file).absolutePath(),
              QFileInfo(dataFile(data, QStringLiteral("respaldos"))).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(dataFile(data, QStringLiteral("respaldos.llave"))));

    // A closing backup is skipped when a recent one exists. With the file gone, the close below
    // has a backup to write.
    QFile::remove(first->file);
    // The close is refused while the backup runs, so the window stays up; it goes away by itself
    // once the run has ended, as the last check shows.
    EXPECT_FALSE(app.window.close());
    EXPECT_TRUE(app.window.isVisible());
    // The window's close started the closing backup; this waits for that same run.
    const std::optional<BackupInfo> closing = waitForTask(backups->runOnClose());
    ASSERT_TRUE(closing.has_value());
    EXPECT_EQ(closing->reason, BackupReason::closing);
    EXPECT_TRUE(QFileInfo::exists(closing->file));
    EXPECT_FALSE(app.window.isVisible());
}

// Without a server no account names the shop: the wizard asks for its name, and that name is the
// one the tickets print.
TEST(LumaroApp, aShopWithoutAServerTypesItsOwnNameAndItsTicketsPrintIt)
{
    QTemporaryDir dir;
    AppUnderTest app(dir.filePath(QStringLiteral("datos")));
    QTest::mouseClick(app.visible<LBootButton>(QStringLiteral("enrolamiento-continuar")), Qt::LeftButton);
    ASSERT_NE(app.visible<QWidget>(QStringLiteral("caja-abierta")), nullptr);
    EXPECT_EQ(app.visible<QWidget>(QStringLiteral("asistente-de-la-cuenta")), nullptr);
    auto *name = app.visible<QLineEdit>(QStringLiteral("asistente-nombre"));
    ASSERT_NE(name, nullptr) << "the wizard asks for the shop's name";
    EXPECT_EQ(name->text(), QString());
    // Pictures are saved only when the variable names a folder; an ordinary run skips this block.
    if (!qEnvironmentVariableIsEmpty("LUMARO_SHEETS_DIR")) {
        for (const int width : {1280, 500}) {
            app.window.resize(width, 800);
            app.app.resize(width, 800);
            // Lets the pending resize and layout events run before the picture is taken.
            QCoreApplication::processEvents();
            saveSheet(app.app, QStringLiteral("wizard-shop-name-%1").arg(width));
        }
    }
    QTest::keyClicks(name, QStringLiteral("Abarrotes Lupita"));
    QTest::keyClick(name, Qt::Key_Return);
    // The type and the modules complete the business the checkout reads; each step is a new page.
    const auto pressWhenShown = [&app](const char *key) {
        QWidget *control = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] { return (control = app.visible<QWidget>(QString::fromLatin1(key))) != nullptr; });
        if (shown) {
            QTest::mouseClick(control, Qt::LeftButton);
        }
        return shown;
    };
    ASSERT_TRUE(pressWhenShown("giro-grocery"));
    ASSERT_TRUE(pressWhenShown("siguiente-paso"));
    // Two successive pages use the same name for their next button. Waiting for something found on
    // the modules page keeps the second press from hitting the button of the page before.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app.visible<QWidget>(QStringLiteral("modulo-fiado")) != nullptr; }));
    ASSERT_TRUE(pressWhenShown("siguiente-paso"));
    Register &reg = *app.app.startup().handedOver();
    const std::optional<BusinessSettings> settings = reg.settings().read();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->businessName, QStringLiteral("Abarrotes Lupita"));
    Product milk;
    milk.id = QStringLiteral("p-leche");
    milk.description = QStringLiteral("Leche entera 1 L");
    milk.price = 2500;
    Cart cart;
    cart.add(milk, 1);
    // Kept in a variable because the ticket input holds a pointer to it; it must live until the
    // ticket is rendered.
    const CartPricing pricing = cart.pricing();
    SaleTicketInput sale;
    sale.businessName = settings->businessName;
    sale.pricing = &pricing;
    sale.folio = QStringLiteral("A-000001");
    const QString ticket = Ticket::fromSale(sale).render(32, reg.currencyCatalog());
    EXPECT_EQ(ticket.section(QLatin1Char('\n'), 0, 0).trimmed(), QStringLiteral("Abarrotes Lupita"))
        << ticket.toStdString();
}

TEST(LumaroApp, connectingToAServerAsksForTheMissingDataBeforeItOpens)
{
    QTemporaryDir dir;
    AppUnderTest app(dir.filePath(QStringLiteral("datos")));
    QTest::mouseClick(app.visible<LBootOption>(QStringLiteral("conectar-servidor")), Qt::LeftButton);
    auto *address = app.visible<QLineEdit>(QStringLiteral("servidor-direccion"));
    ASSERT_NE(address, nullptr);
    // A closed port of this machine: once open, the register really starts synchronising.
    address->setText(QStringLiteral("https://127.0.0.1:9"));
    QTest::mouseClick(app.visible<LBootButton>(QStringLiteral("enrolamiento-continuar")), Qt::LeftButton);
    // With only the address filled in, the notice names the missing token and the register does
    // not open.
    EXPECT_TRUE(app.visible<LTextLabel>(QStringLiteral("enrolamiento-aviso"))
                    ->text()
                    .contains(QStringLiteral("token")));
    EXPECT_EQ(app.visible<QWidget>(QStringLiteral("caja-abierta")), nullptr);

    const QStringList keys{QStringLiteral("servidor-token"),    QStringLiteral("servidor-organizacion"),
                           QStringLiteral("servidor-sucursal"), QStringLiteral("servidor-caja"),
                           QStringLiteral("servidor-usuario"),  QStringLiteral("servidor-prefijo")};
    for (const QString &key : keys) {
        // Each field gets the part of its own name after the first hyphen, so "servidor-token"
        // receives "token". The credentials check at the end relies on that value.
        app.visible<QLineEdit>(key)->setText(key.section(QLatin1Char('-'), 1));
    }
    QTest::mouseClick(app.visible<LBootButton>(QStringLiteral("enrolamiento-continuar")), Qt::LeftButton);
    // The register's history is asked of the server first; the dead one refuses at once and the
    // register stays closed with the reason and a retry: opened without it, it could number a
    // ticket another time.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app.visible<QWidget>(QStringLiteral("arranque-reintentar-historial")) != nullptr; }));
    EXPECT_EQ(app.visible<QWidget>(QStringLiteral("caja-abierta")), nullptr);
    // The credentials are held although the history could not be fetched, so a retry need not ask
    // for them again.
    EXPECT_EQ(app.app.startup().credentials()->token, QStringLiteral("token"));
}

TEST(LumaroApp, anUnreadableDatabaseShowsTheErrorScreenAtItsStage)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("datos"));
    {
        AppUnderTest first(data);
        QTest::mouseClick(first.visible<LBootButton>(QStringLiteral("enrolamiento-continuar")),
                          Qt::LeftButton);
    }
    QFile database(dataFile(data, QStringLiteral("caja.db")));
    ASSERT_TRUE(database.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file keeps its name but no longer begins with SQLite's header, so opening it as a
    // database fails.
    database.write(QByteArray(8192, '\x7f'));
    database.close();
    // The write-ahead log and its shared memory go too, leaving SQLite nothing but the overwritten
    // main file.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile::remove(dataFile(data, QStringLiteral("caja.db")) + suffix);
    }

    AppUnderTest second(data);
    auto *title = second.visible<LTextLabel>(QStringLiteral("arranque-error-titulo"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("No se pudo iniciar la caja"));
    auto *detail = second.visible<QLabel>(QStringLiteral("arranque-error-detalle"));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->text().startsWith(QStringLiteral("Etapa: abrir la base de datos local\n\n")));
    EXPECT_TRUE(detail->text().contains(QStringLiteral("file is not a database")));
    // 26 is SQLITE_NOTADB, the code that belongs to the message checked above.
    EXPECT_TRUE(detail->text().contains(QStringLiteral("Código de SQLite: 26")));
    // No backups exist yet to recover from: the buttons would do nothing.
    EXPECT_EQ(second.visible<LBootButton>(QStringLiteral("recuperar-nube")), nullptr);
    EXPECT_EQ(second.visible<LBootButton>(QStringLiteral("restaurar-respaldo")), nullptr);
}

TEST(LumaroApp, theVersionReachesTheBootFrames)
{
    QTemporaryDir dir;
    AppUnderTest app(dir.filePath(QStringLiteral("datos")));
    EXPECT_EQ(app.app.bootVersionText(), QStringLiteral("0.6.1"));
    bool shown = false;
    // Looks at hidden labels as well; one with the exact text is enough.
    for (LTextLabel *label : app.app.findChildren<LTextLabel *>()) {
        shown = shown || label->text() == QStringLiteral("Versión 0.6.1");
    }
    EXPECT_TRUE(shown);
}
