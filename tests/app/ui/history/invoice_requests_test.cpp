/*
 * Writes invoice requests to a test register's database, shows the invoice list built on that
 * register's stores, and checks its rows, columns, search texts, counts and empty message. The
 * cases that use open() write their requests first; it builds a fresh window and list and lets
 * pending events run before the checks. The last case goes through the whole module page instead.
 * When an environment variable names a folder, pictures of the list are saved there as well.
 */
#include "data/invoices/invoice_request_log.h"
#include "session/register_groups.h"
#include "support/sale_test_register.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/history/invoice_requests_list.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// processEvents() leaves out deferred deletions, so they are sent explicitly. Handling one event
// may post another, hence several passes.
void settleInvoices()
{
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

Timestamp at(const char *iso)
{
    return Timestamp::parseIso(QString::fromLatin1(iso));
}

class InvoiceRequests : public ::testing::Test
{
protected:
    void request(const char *sale, const char *receipt, const char *taxId, const char *name, const char *when)
    {
        request(sale, receipt, taxId, name, at(when));
    }
    void request(const char *sale, const char *receipt, const char *taxId, const char *name, Timestamp when)
    {
        // The log is made anew for each request over the same database, so what a list shows later
        // has to come from the database. The texts are read as UTF-8 because the names carry
        // accents.
        InvoiceRequestLog(shop.reg->database())
            .add({.saleEventId = QString::fromUtf8(sale),
                  .receiptNumber = QString::fromUtf8(receipt),
                  .taxId = QString::fromUtf8(taxId),
                  .name = QString::fromUtf8(name),
                  .requestedAt = when},
                 SecondRequest::confirmed);
    }

    // A second call destroys the previous window together with the list inside it, so pointers
    // taken from an earlier list or table must not be used afterwards.
    InvoiceRequestsList *open(int width)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 600);
        auto *layout = new QVBoxLayout(window.get());
        list = new InvoiceRequestsList(invoicesStoresOf(*shop.reg));
        layout->addWidget(list);
        window->show();
        settleInvoices();
        return list;
    }

    // Needs open() first: until then list is null.
    LDataTable *table() const { return list->findChild<LDataTable *>(QStringLiteral("facturas")); }

    QStringList receipts() const
    {
        QStringList shown;
        for (const InvoiceRequestRow &row : list->rows()) {
            shown << row.receiptNumber;
        }
        return shown;
    }

    // Declared before window so that it is destroyed after it: members go in reverse order, and
    // the list was built on this register's stores.
    SaleTestRegister shop;
    std::unique_ptr<QWidget> window;
    InvoiceRequestsList *list = nullptr;
};

TEST_F(InvoiceRequests, listsTheNewestFirstAndASecondRequestReplacesTheFirst)
{
    // Requests are entered out of date order, so the order of insertion cannot pass for sorting by
    // time.
    request("e1", "A-101", "XEXX010101000", "Ferretería Sol", "2026-03-02T18:00:00.000Z");
    request("e4", "A-104", "ROCJ700101AB1", "Juana Rocha", "2026-03-02T18:00:00.000Z");
    request("e2", "A-102", "LOPM800101AB1", "María López", "2026-03-03T06:05:00.000Z");
    // 400 µs after A-104: its stored time has more digits, and must still sort as the later one.
    request("e3", "A-103", "ABC010101AB1", "Abarrotes Tere", at("2026-03-02T18:00:00.000Z").plusMicros(400));
    // The same sale again with a later time and other details. It must leave one row for e1, with
    // the new tax id, moved from among the oldest to the head.
    request("e1", "A-101", "SOL900101AA1", "Ferretería Sol SA", "2026-03-04T10:00:00.000Z");
    open(1280);
    EXPECT_EQ(receipts(), (QStringList{QStringLiteral("A-101"), QStringLiteral("A-102"),
                                       QStringLiteral("A-103"), QStringLiteral("A-104")}));
    EXPECT_EQ(list->rows().front().taxId, QStringLiteral("SOL900101AA1"));
    EXPECT_EQ(InvoiceRequestLog(shop.reg->database()).saleIds(),
              (QSet<QString>{QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3"),
                             QStringLiteral("e4")}));
    // Receipt, tax id and name joined in one text, so a search can match any of them. The front
    // entry belongs to the newest row and carries the replaced details.
    EXPECT_EQ(table()->spec().searchTexts->front(), QStringLiteral("A-101 SOL900101AA1 Ferretería Sol SA"));
    EXPECT_EQ(table()->spec().countLabel(1), QStringLiteral("1 factura"));
    EXPECT_EQ(table()->spec().countLabel(4), QStringLiteral("4 facturas"));
    const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        window->grab().save(folder + QStringLiteral("/facturas-1280.png"));
    }
}

TEST_F(InvoiceRequests, showsTaxIdAndStatusFromSevenHundredPixels)
{
    request("e1", "A-101", "XEXX010101000", "Ferretería Sol", "2026-03-02T18:00:00.000Z");
    struct Row
    {
        int width;
        QStringList columns;
        int cells;
    };
    // The two sides of the limit: at 699 the tax id and status columns are left out, at 700 both
    // are there.
    const Row rows[] = {
        {699, {QStringLiteral("Fecha"), QStringLiteral("Ticket"), QStringLiteral("Razón social")}, 3},
        {700,
         {QStringLiteral("Fecha"), QStringLiteral("Ticket"), QStringLiteral("RFC"),
          QStringLiteral("Razón social"), QStringLiteral("Estado")},
         5}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.width);
        open(row.width);
        QStringList labels;
        for (const LDataColumn &column : table()->spec().columns) {
            labels << column.label;
        }
        EXPECT_EQ(labels, row.columns);
        const QList<QWidget *> cells = table()->spec().buildRow(0);
        EXPECT_EQ(cells.size(), row.cells);
        // With five cells the status is the last one; with three there is no status to check.
        if (row.cells == 5) {
            auto *tag = qobject_cast<STag *>(cells.back());
            ASSERT_TRUE(tag);
            EXPECT_EQ(tag->tone(), STagTone::blue);
        }
        // These cells were built for the test and put in no table, so they are deleted here.
        qDeleteAll(cells);
        const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
        if (!folder.isEmpty() && QDir().mkpath(folder)) {
            window->grab().save(folder + QStringLiteral("/facturas-%1.png").arg(row.width));
        }
    }
}

TEST_F(InvoiceRequests, aRegisterWithoutRequestsSaysWhereTheyAreAskedFor)
{
    // Goes further than an empty table: the list must come up with no rows and its usual message
    // even when the table does not exist.
    shop.reg->database().connection().exec("DROP TABLE IF EXISTS invoice_requests");
    QWidget *page = makeInvoicesModule(invoicesStoresOf(*shop.reg));
    page->resize(900, 600);
    page->show();
    settleInvoices();
    auto *shown = page->findChild<InvoiceRequestsList *>();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->rows().empty());
    EXPECT_EQ(
        shown->findChild<LDataTable *>(QStringLiteral("facturas"))->spec().emptyText,
        QStringLiteral("Todavía no se ha pedido ninguna factura. Se piden desde el ticket, en Historial."));
    // The page has no parent and the fixture does not hold it. It is deleted here, while the
    // register it was built on still exists.
    delete page;
}

} // namespace
