#include "ui/purchasing/purchase_orders_logic.h"

#include "ui/purchasing/purchase_orders_document.h"

#include <gtest/gtest.h>

namespace {

PurchaseOrder orderOf(PurchaseOrderStatus status, std::vector<std::pair<double, double>> orderedAndReceived,
                      QString number = QStringLiteral("OC-A-0001"),
                      QString supplierId = QStringLiteral("s-1"))
{
    PurchaseOrder order;
    order.id = number;
    order.number = std::move(number);
    order.supplierId = std::move(supplierId);
    order.status = status;
    for (const auto &[ordered, received] : orderedAndReceived) {
        order.lines.push_back({QStringLiteral("p"), QStringLiteral("Azúcar"), ordered, 1000, received});
    }
    return order;
}

} // namespace

TEST(PurchaseOrdersLogic, statusAndToneFollowCancellationThenArrivalThenSending)
{
    using S = PurchaseOrderStatus;
    struct Row
    {
        const char *name;
        PurchaseOrder order;
        const char *label;
        OrderTone tone;
    };
    const Row rows[] = {
        {"draft, nothing arrived", orderOf(S::draft, {{2, 0}}), "Borrador", OrderTone::amber},
        {"sent, nothing arrived", orderOf(S::sent, {{2, 0}}), "Enviada", OrderTone::blue},
        {"sent, one of two lines arrived", orderOf(S::sent, {{2, 2}, {3, 0}}), "Recibida en parte",
         OrderTone::blue},
        {"draft, partly arrived", orderOf(S::draft, {{2, 1}}), "Recibida en parte", OrderTone::amber},
        {"draft, all arrived", orderOf(S::draft, {{2, 2}}), "Recibida", OrderTone::green},
        {"sent, all arrived", orderOf(S::sent, {{2, 3}}), "Recibida", OrderTone::green},
        {"cancelled with a partial receipt", orderOf(S::cancelled, {{2, 1}}), "Cancelada", OrderTone::grey},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(orderStatusText(row.order), QString::fromUtf8(row.label));
        EXPECT_EQ(orderTone(row.order), row.tone);
    }
}

TEST(PurchaseOrdersLogic, filterAndSearchPickOrders)
{
    using S = PurchaseOrderStatus;
    const std::vector<PurchaseOrder> orders{
        orderOf(S::draft, {{2, 0}}, QStringLiteral("OC-A-0001"), QStringLiteral("s-bimbo")),
        orderOf(S::sent, {{2, 0}}, QStringLiteral("OC-A-0002"), QStringLiteral("s-lala")),
        orderOf(S::sent, {{2, 2}, {1, 0}}, QStringLiteral("OC-A-0003"), QStringLiteral("s-lala")),
        orderOf(S::cancelled, {{2, 1}}, QStringLiteral("OC-A-0004"), QStringLiteral("s-bimbo")),
        orderOf(S::cancelled, {{2, 0}}, QStringLiteral("OC-A-0005"), QStringLiteral("s-gone")),
    };
    const SupplierNameOf names = [](const QString &id) {
        return id == QLatin1String("s-bimbo")  ? QStringLiteral("Bimbo")
               : id == QLatin1String("s-lala") ? QStringLiteral("Lácteos Lala")
                                               : QStringLiteral("Proveedor");
    };
    struct Row
    {
        const char *name;
        const char *search;
        OrderFilter filter;
        QStringList numbers;
    };
    const Row rows[] = {
        {"all", "", OrderFilter::all, {"OC-A-0001", "OC-A-0002", "OC-A-0003", "OC-A-0004", "OC-A-0005"}},
        {"drafts only", "", OrderFilter::draft, {"OC-A-0001"}},
        {"sent and still pending", "", OrderFilter::sent, {"OC-A-0002"}},
        {"received takes partial ones of any status", "", OrderFilter::received, {"OC-A-0003", "OC-A-0004"}},
        {"number prefix in any case",
         "  oc-a-  ",
         OrderFilter::all,
         {"OC-A-0001", "OC-A-0002", "OC-A-0003", "OC-A-0004", "OC-A-0005"}},
        {"supplier name in any case", "LÁCTEOS", OrderFilter::all, {"OC-A-0002", "OC-A-0003"}},
        {"a missing supplier reads as Proveedor", "proveedor", OrderFilter::all, {"OC-A-0005"}},
        {"search and filter together", "bimbo", OrderFilter::received, {"OC-A-0004"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QStringList found;
        for (const PurchaseOrder &order :
             ordersShown(orders, QString::fromUtf8(row.search), row.filter, names)) {
            found.append(order.number);
        }
        EXPECT_EQ(found, row.numbers);
    }
}

TEST(PurchaseOrdersLogic, datesShowTheDayAndTheMonthsAbbreviation)
{
    EXPECT_EQ(shortOrderDate(QDate(2027, 3, 5)), QStringLiteral("5 mar."));
    EXPECT_EQ(shortOrderDate(QDate(2026, 12, 31)), QStringLiteral("31 dic."));
    EXPECT_EQ(shortOrderDate(QDate(2026, 1, 1)), QStringLiteral("1 ene."));
}

TEST(PurchaseOrderDocument, holdsTheLinesTotalDeliveryAndNote)
{
    PurchaseOrder order = orderOf(PurchaseOrderStatus::draft, {});
    order.lines.push_back({QStringLiteral("p1"), QStringLiteral("Harina 1 kg"), 2.5, 1999, 0});
    order.lines.push_back({QStringLiteral("p2"), QStringLiteral("Sal"), 3, 1050, 0});

    ExportDocument plain = purchaseOrderDocument(order, QStringLiteral("Molinos del Sur"));
    ASSERT_EQ(plain.tables().size(), 1U);
    const ExportTable &table = plain.tables().front();
    EXPECT_EQ(plain.title(), QStringLiteral("Orden de compra OC-A-0001"));
    EXPECT_EQ(plain.fileName(), QStringLiteral("orden-de-compra-OC-A-0001"));
    EXPECT_EQ(table.subtitle(), QStringLiteral("Proveedor: Molinos del Sur"));
    ASSERT_EQ(table.rows().size(), 2U);
    // 2.5 × 1999 = 4997.5, halves away from zero.
    EXPECT_EQ(std::get<qint64>(table.rows()[0][3]), 4998);
    EXPECT_EQ(std::get<double>(table.rows()[0][1]), 2.5);
    EXPECT_EQ(std::get<qint64>(table.totals()->at(3)), 4998 + 3150);
    EXPECT_EQ(std::get<QString>(table.totals()->at(0)), QStringLiteral("Total"));
    EXPECT_TRUE(table.notes().isEmpty());

    order.expectedOn = QDate(2027, 3, 5);
    for (const char *note : {"", "Entregar por la tarde"}) {
        SCOPED_TRACE(note);
        order.note = QString::fromUtf8(note);
        const ExportDocument dated = purchaseOrderDocument(order, QStringLiteral("Molinos del Sur"));
        EXPECT_EQ(dated.tables().front().subtitle(),
                  QStringLiteral("Proveedor: Molinos del Sur · Entrega: 05/03/2027"));
        const QStringList expected =
            *note == '\0' ? QStringList() : QStringList{QStringLiteral("Nota: Entregar por la tarde")};
        EXPECT_EQ(dated.tables().front().notes(), expected);
    }
}
