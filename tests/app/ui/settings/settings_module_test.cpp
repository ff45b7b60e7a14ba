/*
 * Drives the screen made by makeSettingsModule with mouse clicks, once with the register's
 * callbacks and once without. Both tests open a register, install an owner on the window, make and
 * show the screen, then switch panes and click rows by key. A pane has to be shown before its rows
 * are clicked, because child() finds only visible widgets. The callbacks write into local lists
 * that are compared at the end.
 */
#include "ui/settings/settings_module.h"

#include "app/ui/settings/settings_fixture.h"
#include "session/register_groups.h"

#include <gtest/gtest.h>

// The pages the register opens over the settings are handed the very screen the factory made, so
// they open over it and read its working copy; the module's own collaborators reach their rows.
TEST(SettingsModule, pagesOpenOverTheScreenItMadeAndEachRowReachesItsCollaborator)
{
    OpenRegister open;
    TestWindow window({1280, 800});
    ActingCashier::install(&window.window, open.person(CashierRole::owner, QStringLiteral("4821")),
                           open.reg().cashiers());
    std::vector<QString> opened;
    std::vector<SettingsScreen *> over;
    auto opener = [&](const QString &page) {
        // The page name is copied because the parameter is gone once opener returns, while the
        // lists outlive the call and are taken by reference.
        return [&, page](QPointer<SettingsScreen> screen) {
            opened.push_back(page);
            over.push_back(screen.data());
        };
    };
    bool backed = false;
    SettingsScreen *screen =
        makeSettingsModule(settingsStoresOf(open.reg()),
                           {.equipmentActions = {{.id = QStringLiteral("scale"),
                                                  .label = QStringLiteral("Báscula"),
                                                  .keyLabel = std::nullopt,
                                                  .run = [&] { opened.push_back(QStringLiteral("scale")); }}},
                            .openStaff = [&] { opened.push_back(QStringLiteral("staff")); },
                            .openReceiptTemplate = opener(QStringLiteral("template")),
                            .openPrinterSettings = opener(QStringLiteral("printer")),
                            .onBack = [&] { backed = true; }});
    // Showing the screen makes it a child of the window, which then deletes it.
    window.show(screen);
    EXPECT_EQ(screen->objectName(), QStringLiteral("settings-screen"));

    screen->show(SettingsPane::receipt);
    click(child<QWidget>(window.window, QStringLiteral("settings-receipt-template")));
    screen->show(SettingsPane::equipment);
    click(child<QWidget>(window.window, QStringLiteral("settings-printer")));
    click(child<QWidget>(window.window, QStringLiteral("equipo-scale")));
    // An action was given for the scale, so its pending mark must be absent.
    EXPECT_EQ(child<QWidget>(window.window, QStringLiteral("equipo-pendiente-scale")), nullptr);
    screen->show(SettingsPane::device);
    click(child<QWidget>(window.window, QStringLiteral("settings-staff")));
    QCoreApplication::processEvents();

    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("template"), QStringLiteral("printer"),
                                            QStringLiteral("scale"), QStringLiteral("staff")}));
    // Only the template and printer pages receive the screen, hence two entries. A screen already
    // deleted would appear here as null.
    EXPECT_EQ(over, (std::vector<SettingsScreen *>{screen, screen}));
    EXPECT_FALSE(backed);
}

// Without the register's pages the rows stay and do nothing; the missing equipment shows as pending.
TEST(SettingsModule, withoutCollaboratorsTheRowsAreInertAndTheEquipmentPending)
{
    OpenRegister open;
    TestWindow window({1280, 800});
    ActingCashier::install(&window.window, open.person(CashierRole::owner, QStringLiteral("4821")),
                           open.reg().cashiers());
    SettingsScreen *screen = makeSettingsModule(settingsStoresOf(open.reg()));
    window.show(screen);
    screen->show(SettingsPane::equipment);
    // The click itself fails the test when the row is missing, so this also proves that the row
    // stays.
    click(child<QWidget>(window.window, QStringLiteral("settings-printer")));
    QCoreApplication::processEvents();
    EXPECT_NE(child<QWidget>(window.window, QStringLiteral("equipo-pendiente-scale")), nullptr);
    EXPECT_NE(child<QWidget>(window.window, QStringLiteral("equipo-pendiente-terminal")), nullptr);
    // No overlay is open, so the click on the printer row had no visible effect.
    EXPECT_EQ(LOverlay::of(&window.window)->topmost(), nullptr);
}
