/*
 * Checks how permissions, business settings and the state of the shift turn into the shell's rail,
 * phone bar, tools and sale tools, and how tool ids and kits turn into actions and combos.
 * listsFor takes the inputs of a ListCase, passes them through registerModules, moduleAction and
 * composeSaleLists, and idsOf reduces the resulting actions to ids for comparison. The remaining
 * tests call toolAction and kitCombosOf directly on small tables. Each test builds its own data,
 * so their order does not matter.
 */
#include "ui/shell/shell_actions.h"

#include "domain/business/business_settings.h"
#include "domain/business/cashier.h"
#include "domain/catalog/kit.h"
#include "domain/catalog/product.h"
#include "ui/shell/shell_pricing.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// Keeps the order of the actions, so a comparison fails on two swapped entries as well as on a
// missing or extra one.
QStringList idsOf(const std::vector<SaleAction> &actions)
{
    QStringList ids;
    for (const SaleAction &action : actions) {
        ids.append(action.id);
    }
    return ids;
}

// The rows are filled by position. A field added in the middle shifts the values after it, and the
// four neighbouring bools can trade places without a compile error.
struct ListCase
{
    const char *name;
    CashierPermissionSet permissions;
    bool shifts;
    bool credit;
    bool suppliers;
    bool shiftOpen;
    QStringList rail;
    // Not simply the start of the rail: in the third row the rail begins with products, yet the
    // phone bar holds only customers.
    QStringList phoneBar;
    // What the tools list holds after its own tools: the fallbacks of what the rail leaves out.
    QStringList toolsAfterOwn;
    QStringList saleTools;
};

// The shell's own tools as the lists receive them (their runs do not matter here).
std::vector<SaleAction> ownTools()
{
    std::vector<SaleAction> tools;
    // The order counts, because the tools list must begin with these ten ids exactly as they stand
    // here.
    for (const char *id : {"hold", "reports", "partial_count", "promotions", "departments", "kits",
                           "catalog_import", "bulk_update", "labels", "scale"}) {
        tools.push_back(toolAction(QString::fromLatin1(id), QString::fromLatin1(id), {}, {}));
    }
    return tools;
}

SaleLists listsFor(const ListCase &row)
{
    BusinessSettings settings;
    settings.shiftsEnabled = row.shifts;
    // Customers stay on in each case, so the row with credit off shows that credit alone does not
    // take them off the rail.
    settings.customersEnabled = true;
    settings.creditEnabled = row.credit;
    settings.suppliersEnabled = row.suppliers;
    Cashier cashier;
    // A plain cashier, so that the row's permissions decide what can() answers below.
    cashier.role = CashierRole::cashier;
    cashier.permissions = row.permissions;

    SaleListSources sources;
    // The modules arrive with customers first, while the expected rail starts with cash: the order
    // of the rail comes from composeSaleLists, not from this loop.
    for (const ModuleDefinition &module : registerModules({})) {
        // A module that is switched off never reaches the sources, so it cannot fall back to the
        // tools either. With suppliers off, the last row expects them in neither list.
        if (module.isEnabledIn(settings)) {
            sources.modules.push_back(moduleAction(module, {}));
        }
    }
    sources.tools = ownTools();
    sources.functions = {SaleAction{.id = QStringLiteral("discount")},
                         SaleAction{.id = QStringLiteral("note")}};
    sources.intelligence = SaleAction{.id = QStringLiteral("intelligence")};
    sources.reportsAllowed = cashier.can(CashierPermission::viewReports);
    // Either permission is enough. The third row has only changePrice and still gets products and
    // suppliers on its rail, while intelligence, without viewReports, goes to the tools.
    sources.catalogueAllowed =
        cashier.can(CashierPermission::createProduct) || cashier.can(CashierPermission::changePrice);
    // Separate from the shifts setting: in the last row shifts are on but none is open, so cash
    // stays on the rail and partial_count is gone from the sale tools.
    sources.shiftOpen = row.shiftOpen;
    return composeSaleLists(sources);
}

TEST(SaleListsTest, theRailFollowsPermissionsAndWhatItLeavesOutStaysInTheTools)
{
    const QStringList own = idsOf(ownTools());
    const std::vector<ListCase> rows{
        {"reports and catalogue, everything on",
         {CashierPermission::viewReports, CashierPermission::createProduct},
         true,
         true,
         true,
         true,
         {"cash", "intelligence", "products", "customers", "suppliers", "reports"},
         {"cash", "intelligence", "products"},
         {},
         {"sales_history", "partial_count", "promotions", "departments", "kits", "catalog_import",
          "bulk_update", "labels"}},
        {"no permissions, everything on",
         {},
         true,
         true,
         true,
         true,
         {"cash", "customers"},
         {"cash", "customers"},
         {"intelligence", "products", "suppliers"},
         {"sales_history", "partial_count", "promotions", "departments", "kits", "catalog_import",
          "bulk_update", "labels"}},
        {"price changes only, shifts and credit off: the customers stay",
         {CashierPermission::changePrice},
         false,
         false,
         true,
         false,
         {"products", "customers", "suppliers"},
         {"customers"},
         {"intelligence"},
         {"sales_history", "promotions", "departments", "kits", "catalog_import", "bulk_update", "labels"}},
        {"no permissions, suppliers off, shift not open",
         {},
         true,
         true,
         false,
         false,
         {"cash", "customers"},
         {"cash", "customers"},
         {"intelligence", "products"},
         {"sales_history", "promotions", "departments", "kits", "catalog_import", "bulk_update", "labels"}},
    };
    for (const ListCase &row : rows) {
        SCOPED_TRACE(row.name);
        const SaleLists lists = listsFor(row);
        EXPECT_EQ(idsOf(lists.rail), row.rail);
        EXPECT_EQ(lists.phoneBar, row.phoneBar);
        const QStringList tools = idsOf(lists.tools);
        // ASSERT leaves the whole test, later rows included, because cutting a shorter list at
        // own.size() would compare the wrong parts.
        ASSERT_GE(tools.size(), own.size());
        EXPECT_EQ(tools.mid(0, own.size()), own);
        // With ten own tools the fallbacks start at index 10. Settings and sales_history are
        // missing from both rail and fallbacks, since they have places of their own in
        // lists.settings and the sale tools.
        EXPECT_EQ(tools.mid(own.size()), row.toolsAfterOwn);
        EXPECT_EQ(idsOf(lists.saleTools), row.saleTools);
        // Guards the dereference in the next check.
        ASSERT_TRUE(lists.settings);
        EXPECT_EQ(lists.settings->keyLabel, QStringLiteral("Shift+F5"));
        EXPECT_FALSE(lists.afterSale);
    }
}

TEST(SaleListsTest, theHistoryIsTheRefundKeyAndASaleToolWithoutKey)
{
    // The four expected lists can stay empty, because listsFor reads only the permissions and the
    // four switches.
    const SaleLists lists = listsFor({"all", {}, true, true, true, true, {}, {}, {}, {}});
    // The two functions given by listsFor come first and the history is added behind them, which
    // back() below relies on.
    ASSERT_EQ(idsOf(lists.functions), (QStringList{"discount", "note", "sales_history"}));
    const SaleAction &refund = lists.functions.back();
    EXPECT_EQ(refund.label, QStringLiteral("Devolución"));
    EXPECT_EQ(refund.activator, (KeyActivator{Qt::Key_F11}));
    EXPECT_EQ(refund.keyLabel, QStringLiteral("F11"));

    // The same module shows up a second time here, under another label and without a key, so F11
    // belongs to the refund entry alone.
    const SaleAction &history = lists.saleTools.front();
    EXPECT_EQ(history.label, QStringLiteral("Historial de ventas"));
    EXPECT_FALSE(history.activator);
    EXPECT_FALSE(history.keyLabel);

    // The fallbacks carry the group they are listed under; the rail's entries carry none.
    for (const SaleAction &tool : lists.tools) {
        // Without permissions both ids checked in this loop fall back to the tools. That they are
        // present is proved by the second row of the first test, which uses the same settings.
        if (tool.id == QLatin1String("intelligence")) {
            EXPECT_EQ(tool.group, QStringLiteral("Sales Intelligence"));
        }
        if (tool.id == QLatin1String("suppliers")) {
            EXPECT_EQ(tool.group, QStringLiteral("Compras"));
        }
    }
    for (const SaleAction &entry : lists.rail) {
        EXPECT_FALSE(entry.group) << entry.id.toStdString();
    }
}

TEST(SaleListsTest, toolsTakeTheirKeyAndGroupFromTheirId)
{
    struct Row
    {
        const char *id;
        // The second value of a KeyActivator is Shift: {Key_F3, true} is labelled Shift+F3, while
        // {Key_F7} is plain F7. A tool without a shortcut has neither key nor label.
        std::optional<KeyActivator> key;
        std::optional<QString> label;
        QString group;
    };
    const std::vector<Row> rows{
        {"hold", KeyActivator{Qt::Key_End}, QStringLiteral("Fin"), QStringLiteral("Vender")},
        {"change_price", KeyActivator{Qt::Key_PageDown}, QStringLiteral("AvPág"), QStringLiteral("Vender")},
        {"price_checker", KeyActivator{Qt::Key_F3, true}, QStringLiteral("Shift+F3"),
         QStringLiteral("Vender")},
        {"switch_cashier", KeyActivator{Qt::Key_F4, true}, QStringLiteral("Shift+F4"),
         QStringLiteral("Tu sesión")},
        {"reports", KeyActivator{Qt::Key_F7}, QStringLiteral("F7"), QStringLiteral("Panorama")},
        {"partial_count", std::nullopt, std::nullopt, QStringLiteral("Turno")},
        {"scale", std::nullopt, std::nullopt, QStringLiteral("Configuración · Equipo")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        // Only the id is filled in, so the key, its label and the group can come from nowhere
        // else.
        const SaleAction action = toolAction(QString::fromLatin1(row.id), {}, {}, {});
        EXPECT_EQ(action.activator, row.key);
        EXPECT_EQ(action.keyLabel, row.label);
        EXPECT_EQ(action.group, row.group);
    }
}

TEST(KitCombosTest, onlyActiveKitsOfActivePricedProductsBecomeCombos)
{
    auto product = [](const char *id, const char *description, qint64 price) {
        Product made;
        made.id = QString::fromLatin1(id);
        made.description = QString::fromLatin1(description);
        made.price = price;
        return made;
    };
    // Holds what the lookup can find. The id k-descontinuado is left out on purpose, so its kit
    // meets a missing product.
    const std::map<QString, Product> active{
        {QStringLiteral("k-desayuno"), product("k-desayuno", "Desayuno", 4500)},
        {QStringLiteral("k-gratis"), product("k-gratis", "Regalo", 0)},
    };
    // Refers to the local map, so it must not be used after this test ends. An unknown id gives
    // nullopt instead of an empty product.
    ProductById find = [&active](const QString &id) -> std::optional<Product> {
        const auto found = active.find(id);
        return found == active.end() ? std::nullopt : std::optional<Product>(found->second);
    };
    const std::vector<KitComponent> parts{{QStringLiteral("p-cafe"), 1}, {QStringLiteral("p-pan"), 2}};
    const std::vector<Kit> kits{
        {QStringLiteral("k-desayuno"), parts, true},
        {QStringLiteral("k-gratis"), parts, true},        // priced 0
        {QStringLiteral("k-descontinuado"), parts, true}, // its product is inactive or gone
        {QStringLiteral("k-desayuno"), parts, false},     // the kit itself is inactive
    };
    const std::vector<KitCombo> combos = kitCombosOf(kits, find);
    // The last kit shares its product with the first, so ignoring the kit's own active flag would
    // give two combos. ASSERT also protects front(), which is undefined on an empty vector.
    ASSERT_EQ(combos.size(), 1u);
    // The name and the price of 4500 come from the product, the parts with their quantities from
    // the kit.
    EXPECT_EQ(combos.front(), (KitCombo{QStringLiteral("Desayuno"),
                                        {{QStringLiteral("p-cafe"), 1}, {QStringLiteral("p-pan"), 2}},
                                        4500}));
}

} // namespace
