#include "ui/customers/customers_screen.h"

#include "data/customers/customer_repository.h"
#include "data/customers/customer_service.h"
#include "support/sale_test_register.h"
#include "ui/design/l_data_table.h"
#include "ui/design/l_overlay.h"
#include "ui/design/l_signal_button.h"
#include "ui/design/l_signal_field.h"
#include "ui/design/l_text.h"
#include "ui/design/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

void settleCustomers()
{
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Three credit customers: Ana owes since 40 days ago, Beto since yesterday, Carla paid everything.
class CustomersPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        save("c-ana", "Ana Ruiz", Json{{"phone", "55 1111 2222"}, {"creditLimit", 100000}});
        save("c-beto", "Beto Lara");
        save("c-carla", "Carla Peña");
        creditSale("c-ana", "A-1", 5000);
        creditSale("c-carla", "A-2", 2000);
        pay("c-carla", 2000);
        shop.clock.advanceSeconds(39 * 24 * 3600);
        creditSale("c-beto", "A-3", 1000);
        shop.clock.advanceSeconds(24 * 3600);
    }

    void apply(EventType type, const Json &payload)
    {
        shop.clock.advanceSeconds(60);
        CustomerRepository &ledger = customerServiceFor(*shop.reg).repository();
        shop.reg->record(type, payload, [&ledger](const Event &event) { ledger.applyEvent(event); });
    }
    void save(const char *id, const char *name, Json extra = Json::object())
    {
        Json payload{{"customerId", id}, {"name", name}};
        payload.update(extra);
        apply(EventType::customerSaved, payload);
    }
    void creditSale(const char *customerId, const char *receipt, qint64 amount)
    {
        apply(EventType::saleRecorded,
              Json{{"customerId", customerId},
                   {"receiptNumber", receipt},
                   {"total", amount},
                   {"payments", Json::array({Json{{"method", "credit"}, {"amount", amount}}})}});
    }
    void pay(const char *customerId, qint64 amount)
    {
        apply(EventType::creditPayment, Json{{"customerId", customerId}, {"amount", amount}, {"method", "cash"}});
    }

    CustomersScreen *open(int width)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 760);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = customersModulePage(window.get(), *shop.reg);
        layout->addWidget(page);
        LOverlay::install(window.get());
        window->show();
        settleCustomers();
        screen = static_cast<CustomersModuleScreen *>(page)->screen();
        return screen;
    }

    QStringList listed() const
    {
        QStringList names;
        for (const Customer &customer : screen->listing().customers)
            names << customer.name;
        return names;
    }

    QStringList columns() const
    {
        QStringList labels;
        for (const LDataColumn &column : table()->spec().columns)
            labels << column.label;
        return labels;
    }

    LDataTable *table() const { return screen->findChild<LDataTable *>(QStringLiteral("tabla-clientes")); }

    void search(const QString &text)
    {
        QLineEdit *input = screen->findChild<SField *>(QStringLiteral("tabla-buscar"))->input();
        input->selectAll();
        if (text.isEmpty())
            QTest::keyClick(input, Qt::Key_Backspace);
        QTest::keyClicks(input, text);
        settleCustomers();
    }

    void sheet(const QString &name)
    {
        const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    SaleTestRegister shop;
    std::unique_ptr<QWidget> window;
    CustomersScreen *screen = nullptr;
};

TEST_F(CustomersPage, eachFilterListsItsCustomersAndASearchOverridesTheFilter)
{
    open(1280);
    struct Row { const char *segment; const char *search; QStringList shown; };
    const Row rows[] = {
        {"filtro-all", "", {QStringLiteral("Ana Ruiz"), QStringLiteral("Beto Lara"), QStringLiteral("Carla Peña")}},
        {"filtro-owing", "", {QStringLiteral("Ana Ruiz"), QStringLiteral("Beto Lara")}},
        {"filtro-overdue", "", {QStringLiteral("Ana Ruiz")}},
        {"filtro-settled", "", {QStringLiteral("Carla Peña")}},
        {"filtro-settled", "  beto ", {QStringLiteral("Beto Lara")}},
        {"filtro-owing", "1111", {QStringLiteral("Ana Ruiz")}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.segment) + " / " + row.search);
        search(QString::fromUtf8(row.search));
        QTest::mouseClick(screen->findChild<QWidget *>(QString::fromUtf8(row.segment)), Qt::LeftButton);
        settleCustomers();
        EXPECT_EQ(listed(), row.shown);
    }
}

TEST_F(CustomersPage, showsWhoOwesHowMuchAndSinceWhen)
{
    open(1280);
    EXPECT_EQ(screen->findChild<LTextLabel *>(QStringLiteral("resumen-te-deben"))->text(),
              QStringLiteral("Por cobrar $60.00 MXN"));
    struct Row { QString name; QString below; QString balance; QString status; STagTone tone; };
    const Row rows[] = {
        {QStringLiteral("Ana Ruiz"), QStringLiteral("55 1111 2222"), QStringLiteral("$50.00"),
         QStringLiteral("Vencido"), STagTone::red},
        {QStringLiteral("Beto Lara"), QStringLiteral("Con saldo"), QStringLiteral("$10.00"),
         QStringLiteral("Por vencer"), STagTone::amber},
        {QStringLiteral("Carla Peña"), QStringLiteral("Sin saldo"), QStringLiteral("$0.00"), QStringLiteral("Al día"),
         STagTone::green}};
    ASSERT_EQ(listed().size(), 3);
    for (int index = 0; index < 3; ++index) {
        const Row &row = rows[index];
        SCOPED_TRACE(row.name.toStdString());
        const QList<QWidget *> cells = table()->spec().buildRow(index);
        const QList<LTextLabel *> lines = cells[0]->findChildren<LTextLabel *>();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0]->text(), row.name);
        EXPECT_EQ(lines[1]->text(), row.below);
        EXPECT_EQ(qobject_cast<LTextLabel *>(cells[1])->text(), row.balance);
        auto *tag = qobject_cast<STag *>(cells[2]);
        ASSERT_TRUE(tag);
        EXPECT_EQ(tag->tone(), row.tone);
        EXPECT_EQ(customerStatus(screen->listing().customers[std::size_t(index)],
                                 screen->listing().overdueIds.contains(screen->listing().customers[std::size_t(index)].id)),
                  row.status);
        qDeleteAll(cells);
    }
    EXPECT_EQ(table()->spec().rowKeys, (QStringList{QStringLiteral("cliente-c-ana"), QStringLiteral("cliente-c-beto"),
                                                     QStringLiteral("cliente-c-carla")}));
    sheet(QStringLiteral("clientes-1280"));
}

TEST_F(CustomersPage, showsItsColumnsByWindowWidth)
{
    struct Row { int width; QStringList columns; qreal balanceWidth; };
    const Row rows[] = {
        {500, {QStringLiteral("Cliente"), QStringLiteral("Saldo")}, 120},
        {501, {QStringLiteral("Cliente"), QStringLiteral("Saldo"), QStringLiteral("Estado")}, 150},
        {900, {QStringLiteral("Cliente"), QStringLiteral("Saldo"), QStringLiteral("Estado")}, 150},
        {901, {QStringLiteral("Cliente"), QStringLiteral("Saldo"), QStringLiteral("Estado"), QStringLiteral("Límite")},
         150}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.width);
        open(row.width);
        EXPECT_EQ(columns(), row.columns);
        EXPECT_EQ(table()->spec().columns[1].width, std::optional<qreal>(row.balanceWidth));
        sheet(QStringLiteral("clientes-%1").arg(row.width));
    }
}

TEST_F(CustomersPage, saysWhyTheTableIsEmpty)
{
    open(800);
    search(QStringLiteral("zeta"));
    EXPECT_EQ(table()->spec().emptyText, QStringLiteral("Ningún cliente coincide con «zeta»."));
    search(QString());
    QTest::mouseClick(screen->findChild<QWidget *>(QStringLiteral("filtro-overdue")), Qt::LeftButton);
    settleCustomers();
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Ana Ruiz")});
    pay("c-ana", 5000);
    screen->rebuild();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(table()->spec().emptyText, QStringLiteral("Ningún cliente en este filtro."));
}

TEST(CustomersPageWithNobody, invitesToTheFirstCustomer)
{
    SaleTestRegister shop;
    QWidget window;
    window.resize(800, 600);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(customersModulePage(&window, *shop.reg));
    window.show();
    settleCustomers();
    auto *empty = window.findChild<LEmpty *>(QStringLiteral("clientes-vacio"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->findChild<LTextLabel *>(QStringLiteral("empty-title"))->text(),
              QStringLiteral("Todavía no hay clientes con cuenta"));
    EXPECT_FALSE(window.findChild<LDataTable *>(QStringLiteral("tabla-clientes")));
}

} // namespace
