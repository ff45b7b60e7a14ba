#include "ui/shell/shell_screens.h"

#include "data/cashiers/cashier_repository.h"
#include "data/database/app_database.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/product_saving.h"
#include "data/events/event_store_sqlite.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/cart.h"
#include "domain/currency_catalog.h"
#include "domain/product_draft.h"
#include "domain/ulid.h"
#include "session/register.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/wait_for_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

// A register opened without a server, its business set up, an owner and one product: the shell
// with its real screens, as start-up hands it over.
struct ShellWiringTest : ::testing::Test
{
    ShellWiringTest()
        : ids(clock, random)
        , reg(Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                             Identity{QStringLiteral("org"), QStringLiteral("b1"), QStringLiteral("r1"),
                                      QStringLiteral("u"), QStringLiteral("A")},
                             RegisterContext{clock, ids, currencies, random}))
    {
        BusinessSettings settings = BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Abarrotes Lupita"));
        reg->settings().save(settings);
        reg->settings().markOnboardingDone();
        owner = waitForTask(reg->cashiers().create(QStringLiteral("Ana"), QStringLiteral("4821"), QStringLiteral("Ruiz")));
        ProductDraft milk;
        milk.id = QStringLiteral("p-leche");
        milk.code = QStringLiteral("7501");
        milk.description = QStringLiteral("Leche entera 1 L");
        milk.price = 2500;
        milk.cost = 1800;
        saveProduct(milk, std::nullopt, reg->recorder(),
                    [this](const Event &event) { reg->catalog().applyProductEvent(event); });
    }

    qint64 scalar(const char *sql)
    {
        SQLite::Statement query(reg->database().connection(), sql);
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    }

    void sheet(QWidget &window, const QString &name)
    {
        const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
        if (!folder.isEmpty())
            window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakeRandom random;
    CurrencyCatalog currencies;
    UlidGenerator ids;
    std::unique_ptr<Register> reg;
    Cashier owner;
    Cart cart;
};

TEST_F(ShellWiringTest, signInOpenAShiftScanAndChargeThroughTheRealScreens)
{
    QWidget window;
    window.resize(1280, 800);
    auto *wiring = new ShellWiring(ShellAccount{QStringLiteral("Abarrotes Lupita"), QStringLiteral("Mostrador"),
                                                QStringLiteral("Centro")},
                                   &window);
    auto *shell = new RegisterShell(ShellInputs{.reg = *reg, .cart = cart}, wiring->screens(), &window);
    shell->resize(window.size());
    window.show();
    QTest::qWait(50);
    EXPECT_EQ(shell->gate(), ShellGate::signIn);
    sheet(window, QStringLiteral("shell-1-sign-in"));

    shell->signIn(owner);
    EXPECT_EQ(shell->gate(), ShellGate::openShift);
    EXPECT_EQ(shell->currentScreen()->objectName(), QStringLiteral("open-shift-screen"));
    QTest::qWait(30);
    sheet(window, QStringLiteral("shell-2-open-shift"));

    reg->shifts().open(owner.id, owner.name, 50000);
    shell->refresh();
    ASSERT_EQ(shell->gate(), ShellGate::selling);
    QTest::qWait(50);
    auto *capture = shell->currentScreen()->findChild<QLineEdit *>(QStringLiteral("captura"));
    if (capture == nullptr) {
        if (QWidget *field = shell->currentScreen()->findChild<QWidget *>(QStringLiteral("captura")))
            capture = field->findChild<QLineEdit *>();
    }
    ASSERT_NE(capture, nullptr);
    capture->setFocus();
    QTest::keyClicks(capture, QStringLiteral("2*7501"));
    QTest::keyClick(capture, Qt::Key_Return);
    QTest::qWait(50);
    ASSERT_EQ(cart.lines().size(), 1u);
    EXPECT_DOUBLE_EQ(cart.lines().front().quantity, 2.0);
    sheet(window, QStringLiteral("shell-3-sale"));

    // A refresh from the outbox keeps the sale screen and its cart.
    QWidget *sale = shell->currentScreen();
    shell->refresh();
    EXPECT_EQ(shell->currentScreen(), sale);
}

// A register with nobody yet: the first person is typed on the sign-in screen and the shell goes
// on with that person, named and with the PIN as typed (not the surnames taken for the PIN).
TEST(ShellFirstPerson, theFirstPersonTypedAtTheRegisterSignsInWithTheirPin)
{
    QTemporaryDir dir;
    FakeClock clock;
    FakeRandom random;
    CurrencyCatalog currencies;
    UlidGenerator ids(clock, random);
    std::unique_ptr<Register> reg =
        Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                       Identity{QStringLiteral("org"), QStringLiteral("b1"), QStringLiteral("r1"), QStringLiteral("u"),
                                QStringLiteral("A")},
                       RegisterContext{clock, ids, currencies, random});
    reg->settings().save(BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Abarrotes Lupita")));
    reg->settings().markOnboardingDone();
    Cart cart;
    QWidget window;
    window.resize(1280, 800);
    auto *wiring = new ShellWiring(
        ShellAccount{QStringLiteral("Abarrotes Lupita"), QStringLiteral("Mostrador"), QStringLiteral("Centro")},
        &window);
    auto *shell = new RegisterShell(ShellInputs{.reg = *reg, .cart = cart}, wiring->screens(), &window);
    shell->resize(window.size());
    window.show();
    QTest::qWait(50);
    auto *link = window.findChild<QAbstractButton *>(QStringLiteral("login-alta-aqui"));
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link, Qt::LeftButton);
    QTest::qWait(50);
    const std::pair<const char *, const char *> typed[] = {
        {"alta-nombres", "Ana"}, {"alta-apellidos", "Paz"}, {"alta-pin", "4821"}, {"alta-pin-otra-vez", "4821"}};
    for (const auto &[key, text] : typed) {
        auto *field = window.findChild<QLineEdit *>(QString::fromLatin1(key));
        ASSERT_NE(field, nullptr) << key;
        QTest::keyClicks(field, QString::fromLatin1(text));
    }
    QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("alta-guardar")), Qt::LeftButton);
    const bool created = QTest::qWaitFor([&] { return !reg->cashiers().list(IncludeInactive::no).empty(); }, 5000);
    ASSERT_TRUE(created) << "the first person is stored";
    const std::vector<Cashier> people = reg->cashiers().list(IncludeInactive::no);
    ASSERT_EQ(people.size(), 1u);
    QTest::qWait(200);
    // The opening amount takes the typing at once: the cashier counts the drawer and types it.
    ASSERT_EQ(shell->currentScreen()->objectName(), QStringLiteral("open-shift-screen"));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("fondo-MXN"));
    EXPECT_EQ(people.front().name, QStringLiteral("Ana Paz"));
    const PinLookup found = waitForTask(reg->cashiers().lookUpPin(QStringLiteral("4821")));
    ASSERT_TRUE(found.cashier.has_value()) << "the PIN typed is the person's PIN";
    EXPECT_EQ(found.cashier->id, people.front().id);
}

} // namespace
