/*
 * Pins down which screen the shell shows for a given state, which modules and shortcuts it offers,
 * and the texts shown with them. The gate tests start from sellingFacts, where nothing is pending,
 * let each row change a few facts, and then ask gateOf and isSelling. The module tests compare the
 * result of registerModules and toolShortcuts with literal tables, order included. The last test
 * does the same for clock times, the shift and place lines, and the sections of tools.
 */
#include "ui/shell/shell_gates.h"

#include "data/drawer/drawer_types.h"
#include "domain/business/business_settings.h"
#include "ui/shell/register_modules.h"
#include "ui/shell/shell_texts.h"

#include <QTime>

#include <gtest/gtest.h>

namespace {

Cashier person(CashierRole role, const CashierPermissionSet &permissions = {})
{
    Cashier cashier;
    cashier.id = QStringLiteral("c1");
    cashier.name = QStringLiteral("Ana");
    cashier.role = role;
    cashier.permissions = permissions;
    return cashier;
}

// The id is what acknowledgedCut is matched against, and the name appears in the shift line
// checked in the last test.
Shift openShift(const char *id)
{
    Shift shift;
    shift.id = QString::fromUtf8(id);
    shift.cashierName = QStringLiteral("Ana");
    return shift;
}

// A signed-in cashier with shifts on and an open shift that needs nothing: the selling stage.
ShellFacts sellingFacts()
{
    // Facts not set here keep their defaults, among them shiftsEnabled, openShiftNeedsCut,
    // withoutShift and ratesMissing, so a changed default affects every row of the gate table.
    ShellFacts facts;
    facts.onboardingDone = true;
    facts.settingsStored = true;
    facts.cashier = person(CashierRole::cashier);
    facts.openShift = openShift("s1");
    return facts;
}

TEST(ShellGates, theFirstGateWhoseConditionHoldsDecidesTheScreen)
{
    struct Row
    {
        const char *name;
        std::function<void(ShellFacts &)> change;
        ShellGate gate;
        // Not the same as the gate being selling. Missing rates show the rates screen with this
        // true, and working without a shift shows the selling screen with this false.
        bool selling;
    };
    const Row rows[] = {
        {"open shift, nothing pending", [](ShellFacts &) {}, ShellGate::selling, true},
        {"onboarding not done wins over everything",
         [](ShellFacts &f) {
             // Three conditions hold at once, so this row tests the order of the gates and not
             // just the onboarding check.
             f.onboardingDone = false;
             f.settingsStored = false;
             f.cashier.reset();
         },
         ShellGate::onboarding, false},
        {"settings missing after onboarding", [](ShellFacts &f) { f.settingsStored = false; },
         ShellGate::waiting, false},
        {"nobody signed in", [](ShellFacts &f) { f.cashier.reset(); }, ShellGate::signIn, false},
        {"shift needs a cut", [](ShellFacts &f) { f.openShiftNeedsCut = true; }, ShellGate::pendingCut,
         false},
        {"cut passed over for this shift",
         [](ShellFacts &f) {
             // An acknowledged cut counts only for the shift it names. The open shift is s1, so s1
             // lets the cashier through, while s0 in the next row leaves the cut pending.
             f.openShiftNeedsCut = true;
             f.acknowledgedCut = QStringLiteral("s1");
         },
         ShellGate::selling, true},
        {"cut passed over for another shift",
         [](ShellFacts &f) {
             f.openShiftNeedsCut = true;
             f.acknowledgedCut = QStringLiteral("s0");
         },
         ShellGate::pendingCut, false},
        {"no shift open", [](ShellFacts &f) { f.openShift.reset(); }, ShellGate::openShift, false},
        {"working without a shift: selling screen, window not full",
         [](ShellFacts &f) {
             // Taking the shift away alone leads to the openShift gate, as in the row above;
             // withoutShift is what opens the selling screen.
             f.openShift.reset();
             f.withoutShift = true;
         },
         ShellGate::selling, false},
        {"rates missing: rates screen, window full", [](ShellFacts &f) { f.ratesMissing = true; },
         ShellGate::exchangeRates, true},
        {"cut wins over missing rates",
         [](ShellFacts &f) {
             // Either fact alone would stop at its own gate; together they show that the cut is
             // asked for before the rates.
             f.ratesMissing = true;
             f.openShiftNeedsCut = true;
         },
         ShellGate::pendingCut, false},
        {"shifts off: straight to selling",
         [](ShellFacts &f) {
             // With shifts off a missing shift is not asked for, and isSelling stays true, unlike
             // for someone working without a shift while shifts are on.
             f.shiftsEnabled = false;
             f.openShift.reset();
         },
         ShellGate::selling, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, so one row's change cannot leak into the next.
        ShellFacts facts = sellingFacts();
        row.change(facts);
        EXPECT_EQ(gateOf(facts), row.gate);
        EXPECT_EQ(isSelling(facts), row.selling);
    }
}

TEST(ShellGates, whoIsOfferedToWorkWithoutAShiftAndTheKiosk)
{
    // One of viewReports or changePrice is enough, refund is not, and an admin passes with no
    // permissions at all.
    EXPECT_FALSE(mayWorkWithoutShift(person(CashierRole::cashier, {CashierPermission::refund})));
    EXPECT_TRUE(mayWorkWithoutShift(person(CashierRole::cashier, {CashierPermission::viewReports})));
    EXPECT_TRUE(mayWorkWithoutShift(person(CashierRole::cashier, {CashierPermission::changePrice})));
    EXPECT_TRUE(mayWorkWithoutShift(person(CashierRole::admin)));
    // The same permission that allows work without a shift does not count here, where the role
    // decides.
    EXPECT_FALSE(isOwnerOrAdmin(person(CashierRole::cashier, {CashierPermission::viewReports})));
    EXPECT_TRUE(isOwnerOrAdmin(person(CashierRole::owner)));
}

TEST(RegisterModules, fixedOrderKeysAndTheFlagsEachNeeds)
{
    const std::vector<ModuleDefinition> modules = registerModules({});
    struct Row
    {
        const char *id, *title;
        // The number of the function key, then Shift: customers on {5, false} is F5 and settings
        // on {5, true} is Shift+F5, so only Shift keeps the two apart.
        LogicalKeyboardKeyName key;
        QStringList flags;
    };
    const Row rows[] = {
        {"customers", "Clientes", {5, false}, {QStringLiteral("customersEnabled")}},
        {"products", "Productos", {4, false}, {}},
        {"suppliers", "Compras", {6, false}, {QStringLiteral("suppliersEnabled")}},
        {"cash", "Turno", {2, false}, {QStringLiteral("shiftsEnabled")}},
        {"sales_history", "Tickets", {11, false}, {}},
        {"settings", "Configuración", {5, true}, {}},
    };
    // The loop runs to modules.size() and indexes rows with it, so an extra module would read past
    // the table if the test went on.
    ASSERT_EQ(modules.size(), std::size(rows));
    for (size_t index = 0; index < modules.size(); ++index) {
        SCOPED_TRACE(rows[index].id);
        EXPECT_EQ(modules[index].id, QString::fromUtf8(rows[index].id));
        EXPECT_EQ(modules[index].title, QString::fromUtf8(rows[index].title));
        EXPECT_EQ(modules[index].key, rows[index].key);
        EXPECT_EQ(modules[index].requiredFlags(), rows[index].flags);
        EXPECT_TRUE(modules[index].builder) << "every module opens a page, if only a placeholder";
    }
    EXPECT_EQ((LogicalKeyboardKeyName{5, true}).combination(),
              QKeyCombination(Qt::ShiftModifier, Qt::Key_F5));
    EXPECT_NE((LogicalKeyboardKeyName{5, true}), (LogicalKeyboardKeyName{5, false}));
}

TEST(RegisterModules, aModuleIsOnOnlyWhenEveryFlagIs)
{
    const std::vector<ModuleDefinition> modules = registerModules({});
    // Filters in the order of registerModules, so the lists expected below must keep that order.
    const auto enabledIds = [&](const BusinessSettings &settings) {
        QStringList ids;
        for (const ModuleDefinition &module : modules) {
            if (module.isEnabledIn(settings)) {
                ids.append(module.id);
            }
        }
        return ids;
    };
    BusinessSettings settings;
    // Credit is on while customers are off, which shows that credit alone does not bring the
    // customers module in.
    settings.customersEnabled = false;
    settings.creditEnabled = true;
    settings.shiftsEnabled = false;
    settings.suppliersEnabled = false;
    // These three require no flag, so they remain with customers, shifts and suppliers off.
    EXPECT_EQ(enabledIds(settings), (QStringList{QStringLiteral("products"), QStringLiteral("sales_history"),
                                                 QStringLiteral("settings")}));
    // The customers switched on without credit: the module is there all the same.
    settings.customersEnabled = true;
    settings.creditEnabled = false;
    EXPECT_EQ(enabledIds(settings),
              (QStringList{QStringLiteral("customers"), QStringLiteral("products"),
                           QStringLiteral("sales_history"), QStringLiteral("settings")}));
    settings.creditEnabled = true;
    settings.shiftsEnabled = true;
    settings.suppliersEnabled = true;
    EXPECT_EQ(enabledIds(settings).size(), 6);

    ModuleDefinition unknown;
    // A flag name the settings do not know counts as on, so a module with such a flag is shown
    // rather than hidden.
    unknown.requiredFlag = QStringLiteral("somethingNew");
    EXPECT_TRUE(unknown.isEnabledIn(settings));
}

TEST(RegisterModules, toolKeysAndKeyCaps)
{
    QStringList ids;
    // Joining the pairs into one string checks ids, key labels and order in a single comparison.
    for (const auto &[id, key] : toolShortcuts()) {
        ids.append(id + QLatin1Char('=') + keyLabelOf(key));
    }
    EXPECT_EQ(ids.join(QLatin1Char(' ')),
              QStringLiteral("common_product=Insert hold=Fin resume=RePág change_price=AvPág reports=F7 "
                             "topups=Shift+F1 bill_payments=Shift+F2 price_checker=Shift+F3 "
                             "switch_cashier=Shift+F4"));
    // A tool without a shortcut gives nullopt, not an empty key.
    EXPECT_EQ(toolShortcut(QStringLiteral("kits")), std::nullopt);

    // Includes keys that no tool in the list above uses, such as Home and F12, because keyLabelOf
    // works on the key and not on the tool.
    const std::pair<QKeyCombination, const char *> caps[] = {
        {QKeyCombination(Qt::Key_Home), "Inicio"},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_PageDown), "Shift+AvPág"},
        {QKeyCombination(Qt::Key_F12), "F12"},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_F3), "Shift+F3"},
    };
    for (const auto &[key, label] : caps) {
        EXPECT_EQ(keyLabelOf(key), QString::fromUtf8(label));
    }
}

TEST(ShellTexts, shiftLinePlaceLineAndToolSections)
{
    // Midnight and noon are the edges: hour 0 is written as 12 a. m., hour 12 stays 12 p. m., and
    // 13 becomes 1. Minutes keep two digits, the hour gets no leading zero.
    const std::pair<QTime, const char *> clocks[] = {
        {QTime(0, 5), "12:05 a. m."},
        {QTime(12, 30), "12:30 p. m."},
        {QTime(13, 7), "1:07 p. m."},
        {QTime(9, 0), "9:00 a. m."},
    };
    for (const auto &[time, text] : clocks) {
        EXPECT_EQ(twelveHourClock(time), QString::fromUtf8(text));
    }
    EXPECT_EQ(shiftLineText(openShift("s1"), std::nullopt), QStringLiteral("Turno abierto de Ana"));

    // The register's letter is used when neither name is known. With both names given they are
    // joined by a middle dot and the letter does not appear.
    EXPECT_EQ(placeLineText(std::nullopt, std::nullopt, QStringLiteral("A")), QStringLiteral("Caja A"));
    EXPECT_EQ(placeLineText(QStringLiteral("Centro"), QStringLiteral("Mostrador"), QStringLiteral("A")),
              QStringLiteral("Centro · Mostrador"));

    // A tool maps to the id of the module it is listed under, as labels to products; nullopt means
    // it belongs to none of them.
    const std::pair<const char *, std::optional<QString>> sections[] = {
        {"hold", std::nullopt},
        {"labels", QStringLiteral("products")},
        {"invoices", QStringLiteral("customers")},
        {"partial_count", QStringLiteral("cash")},
        {"printer", QStringLiteral("settings")},
        {"switch_cashier", std::nullopt},
    };
    for (const auto &[tool, section] : sections) {
        EXPECT_EQ(toolSectionOf(QString::fromUtf8(tool)), section) << tool;
    }
    EXPECT_EQ(toolGroupOf(QStringLiteral("reports")), QStringLiteral("Panorama"));
}

} // namespace
