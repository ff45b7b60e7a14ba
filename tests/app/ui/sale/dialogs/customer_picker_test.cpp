/*
 * Checks how a customer is chosen for a ticket: the standing shown for a balance, the search
 * behind the list, and the picker dialog itself. Customers are saved as events in a test database
 * and applied to the repository, and the picker searches that repository through a callback. The
 * dialog's task has three outcomes: nothing when it is cancelled, a choice with a customer, and a
 * choice without one, which makes the ticket a general sale.
 */
#include "ui/sale/dialogs/customer_picker.h"

#include "app/ui/design/design_fixture.h"
#include "data/customers/customer_repository.h"
#include "domain/cash/currency_catalog.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/table/l_row.h"
#include "ui/design/tokens/l_text_label.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace {

// Names are decoded as UTF-8 because they may carry accents, while ids are plain Latin-1.
Customer customer(const char *id, const char *name, qint64 balance = 0, qint64 limit = 0)
{
    Customer made;
    made.id = QString::fromLatin1(id);
    made.name = QString::fromUtf8(name);
    made.balance = balance;
    made.creditLimit = limit;
    return made;
}

TEST(CustomerStanding, followsBalanceAndLimit)
{
    struct Row
    {
        qint64 balance, limit;
        CustomerStanding expected;
    };
    // A balance of zero or below is up to date. Above zero it is owing as long as it does not
    // exceed the limit, so 100000 against 100000 is still owing. With a limit of 0, a single cent
    // is already over.
    const Row rows[] = {{0, 100000, CustomerStanding::upToDate},
                        {-500, 100000, CustomerStanding::upToDate},
                        {150000, 100000, CustomerStanding::overLimit},
                        {100000, 100000, CustomerStanding::owing},
                        {1, 0, CustomerStanding::overLimit}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.balance);
        EXPECT_EQ(standingOf(customer("k", "Ana", row.balance, row.limit)), row.expected);
    }
}

// The picker over a real customer ledger, so matching and the limit are the repository's own.
class CustomerPickerTest : public DesignFixture
{
protected:
    CustomerPickerTest()
        : customers(data.database)
    {
        // The tables must exist before the first save() applies its event to them.
        customers.migrate();
        save("k1", "Zoe Paz", "5551234567");
        save("k2", "José Núñez", "5559876543");
        save("k3", "Ana López", "");
    }

    // Records the event and applies it to the repository in one step, so the customer can be found
    // at once. The phone must not be null; an empty one is left out of the payload altogether.
    void save(const char *id, const char *name, const char *phone)
    {
        // Moves the clock on so that successive events don't share a time.
        data.clock.advanceSeconds(1);
        Json payload{{"customerId", id}, {"name", name}};
        if (*phone != '\0') {
            payload["phone"] = phone;
        }
        data.record(EventType::customerSaved, payload,
                    [this](const Event &event) { customers.applyEvent(event); });
    }

    CustomerSearch search()
    {
        // The picker passes the query first and the limit second, while the repository takes them
        // the other way round.
        return [this](const QString &query, int limit) { return customers.list(limit, query); };
    }

    // Pass the id of the ticket's customer, or nullopt for a ticket without one; the dialog offers
    // different buttons for each. The window is activated so that the search field can receive
    // focus.
    QCoro::Task<std::optional<CustomerChoice>> open(std::optional<QString> current, QSize size = {1280, 800})
    {
        QWidget *window = makeWindow(size);
        QApplication::setActiveWindow(window);
        CustomerPickerInputs inputs{
            .search = search(),
            .currentId = std::move(current),
            .currencies = &currencies,
            .quickAdd = [this](QWidget *, QString name) { return add(std::move(name)); }};
        QCoro::Task<std::optional<CustomerChoice>> shown = CustomerPicker::show(window, std::move(inputs));
        settle();
        return shown;
    }

    // Stands in for the form that adds a customer: it notes the name it was given, saves it and
    // returns the stored record without ever suspending. The id is fixed, so a test can add only
    // one distinct customer this way.
    QCoro::Task<std::optional<Customer>> add(QString name)
    {
        addedNames << name;
        save("k9", name.toUtf8().constData(), "");
        co_return customers.findById(QStringLiteral("k9"));
    }

    QLineEdit *searchInput() const
    {
        return _window->findChild<QLineEdit *>(QStringLiteral("cliente-buscar"));
    }

    void picture(const QString &name)
    {
        const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            _window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    }

    TestRegisterDatabase data;
    // Built from data.database, so it has to stay declared after data.
    CustomerRepository customers;
    CurrencyCatalog currencies;
    QStringList addedNames;
};

TEST_F(CustomerPickerTest, searchMatchesFoldedNamesAndPartsOfPhones)
{
    CustomerPickerLogic logic(search(), std::nullopt);
    struct Row
    {
        const char *query;
        QStringList ids;
    };
    // Matching ignores accents, case and outer blanks, and digits match anywhere in a phone:
    // "1234" is found inside 5551234567. The empty query lists everyone by name: Ana, José, Zoe.
    // One logic object serves all rows, so each query must replace the results of the one before.
    const Row rows[] = {{"", {QStringLiteral("k3"), QStringLiteral("k2"), QStringLiteral("k1")}},
                        {"jose", {QStringLiteral("k2")}},
                        {"  NUÑEZ ", {QStringLiteral("k2")}},
                        {"1234", {QStringLiteral("k1")}},
                        {"Pedro", {}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.query);
        logic.setQuery(QString::fromUtf8(row.query));
        QStringList ids;
        for (const Customer &found : logic.results()) {
            ids << found.id;
        }
        EXPECT_EQ(ids, row.ids);
    }
}

TEST_F(CustomerPickerTest, listsAtMostThirtyByName)
{
    for (int index = 0; index < 35; ++index) {
        // Two-digit padding makes alphabetical order equal numeric order, so the first thirty by
        // name are exactly 00 to 29. They are saved in that order too, so a list with the newest
        // first would fail.
        save(QStringLiteral("m%1").arg(index, 2, 10, QLatin1Char('0')).toLatin1().constData(),
             QStringLiteral("Mario %1").arg(index, 2, 10, QLatin1Char('0')).toUtf8().constData(), "");
    }
    CustomerPickerLogic logic(search(), std::nullopt);
    logic.setQuery(QStringLiteral("mario"));
    ASSERT_EQ(logic.results().size(), 30U);
    EXPECT_EQ(logic.results().front().name, QStringLiteral("Mario 00"));
    EXPECT_EQ(logic.results().back().name, QStringLiteral("Mario 29"));
}

// Nothing is typed, so the list holds all three customers and Enter takes the first by name, Ana,
// who was saved last.
TEST_F(CustomerPickerTest, enterOnAnEmptySearchChoosesTheFirstByName)
{
    QCoro::Task<std::optional<CustomerChoice>> shown = open(std::nullopt);
    ASSERT_EQ(QApplication::focusWidget(), searchInput());
    picture(QStringLiteral("customer-picker"));
    QTest::keyClick(searchInput(), Qt::Key_Return);
    const std::optional<CustomerChoice> choice = waitForTask(std::move(shown));
    ASSERT_TRUE(choice && choice->customer);
    EXPECT_EQ(choice->customer->id, QStringLiteral("k3"));
}

TEST_F(CustomerPickerTest, enterWithoutMatchesAddsTheTypedNameAndChoosesIt)
{
    QCoro::Task<std::optional<CustomerChoice>> shown = open(std::nullopt);
    // The blanks around the name must not reach the quick add, which is expected to receive "Pedro
    // Ruiz".
    QTest::keyClicks(searchInput(), QStringLiteral(" Pedro Ruiz "));
    settle();
    auto *empty = _window->findChild<QWidget *>(QStringLiteral("cliente-vacio"));
    ASSERT_TRUE(empty);
    // With the empty state on view, Enter has no row to choose and goes to the quick add instead.
    // The customer it returns becomes the choice, with no second confirmation.
    QTest::keyClick(searchInput(), Qt::Key_Return);
    const std::optional<CustomerChoice> choice = waitForTask(std::move(shown));
    EXPECT_EQ(addedNames, QStringList{QStringLiteral("Pedro Ruiz")});
    ASSERT_TRUE(choice && choice->customer);
    EXPECT_EQ(choice->customer->name, QStringLiteral("Pedro Ruiz"));
}

TEST_F(CustomerPickerTest, aTicketWithACustomerOffersAGeneralSaleAndKeepsItOnEscape)
{
    {
        QCoro::Task<std::optional<CustomerChoice>> shown = open(QStringLiteral("k2"));
        EXPECT_TRUE(_window->findChild<QWidget *>(QStringLiteral("cliente-actual")));
        EXPECT_FALSE(_window->findChild<QWidget *>(QStringLiteral("cliente-cancelar")));
        picture(QStringLiteral("customer-picker-current"));
        QTest::keyClick(searchInput(), Qt::Key_Escape);
        // Escape gives no choice at all, which leaves the ticket's customer as it was. Contrast
        // the removal below, where there is a choice but its customer is empty.
        EXPECT_FALSE(waitForTask(std::move(shown)));
        // Closes the first picker's window before another one is opened for the same ticket.
        _window.reset();
    }
    QCoro::Task<std::optional<CustomerChoice>> shown = open(QStringLiteral("k2"));
    QTest::mouseClick(_window->findChild<LButtonBase *>(QStringLiteral("cliente-quitar")), Qt::LeftButton);
    const std::optional<CustomerChoice> choice = waitForTask(std::move(shown));
    ASSERT_TRUE(choice);
    EXPECT_FALSE(choice->customer);
}

TEST_F(CustomerPickerTest, withoutACustomerCancelChoosesNothing)
{
    // A narrow window, so the picture and the click also cover the phone layout.
    QCoro::Task<std::optional<CustomerChoice>> shown = open(std::nullopt, {420, 720});
    picture(QStringLiteral("customer-picker-phone"));
    QTest::mouseClick(_window->findChild<LButtonBase *>(QStringLiteral("cliente-cancelar")), Qt::LeftButton);
    EXPECT_FALSE(waitForTask(std::move(shown)));
}

} // namespace
