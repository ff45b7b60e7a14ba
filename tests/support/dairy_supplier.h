#pragma once

#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "session/register.h"

// The dairy that supplies the shop's litre of milk ("p-leche"), with an address to mail orders to.
inline Supplier saveTheDairy(Register &reg)
{
    Supplier dairy;
    dairy.id = QStringLiteral("s-lala");
    dairy.name = QStringLiteral("Lácteos Ñuñez");
    dairy.email = QStringLiteral("pedidos@lacteos.mx");
    dairy.productIds = {QStringLiteral("p-leche")};
    return reg.suppliers().save(dairy);
}

// An order of twelve litres of milk for the dairy, not sent yet.
inline PurchaseOrder orderMilkFromTheDairy(Register &reg)
{
    return reg.purchaseOrders().create(
        QStringLiteral("s-lala"), {SupplierDeliveryLine{.productId = QStringLiteral("p-leche"),
                                                        .description = QStringLiteral("Leche entera 1 L"),
                                                        .quantity = 12,
                                                        .unitCost = 1800,
                                                        .expiresAt = std::nullopt,
                                                        .lot = std::nullopt}});
}
