/*
 * Drives the settings screen through a test window against an open register, tapping and typing by
 * widget key and then checking what was kept. Each test opens a register, wraps the screen in a
 * ScreenUnderTest with an acting cashier and a window size, opens a pane or an edit dialog, and
 * saves or cancels it. An edit goes first to the screen's working copy, then through the
 * administrator gate to the register's stores, and a stored business change comes back through the
 * onSaved callback. The checks therefore compare four places: the working copy, the callback's
 * list, the stores with their event counts, and the widgets on show. The register must outlive the
 * screen built over it, and whatever the screen reads at construction has to be stored before
 * that.
 */
#include "ui/settings/settings_screen.h"

#include "app/ui/settings/settings_fixture.h"
#include "data/promotions/promotion_repository.h"
#include "l10n/locale_controller.h"
#include "l10n/locale_scope.h"
#include "session/register_groups.h"
#include "support/fake_timers.h"
#include "ticket/printer_settings_store.h"
#include "ticket/thermal_printer.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/fields/l_contact_fields.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_text_label.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>
#include <iostream>

namespace {

// The bytes are taken by value so that they live in the coroutine's own frame: a test may give
// nextFile another file afterwards without touching a pick already begun. Nothing is awaited, so
// the pick is finished as soon as it is asked for, and nullopt goes through unchanged.
QCoro::Task<std::optional<QByteArray>> pickedFile(std::optional<QByteArray> bytes)
{
    co_return bytes;
}

// Joins one settings screen to its window, its printer and the lists the tests inspect. The
// callbacks given to the screen capture this, so an instance must stay where it was constructed
// and must not be copied or moved.
struct ScreenUnderTest
{
    // The defaults are an owner, who passes the administrator gate without a prompt, a wide window
    // and a register with a server. A test names only the argument it is about.
    explicit ScreenUnderTest(OpenRegister &open, std::optional<CashierRole> role = CashierRole::owner,
                             QSize size = {1280, 800}, bool server = true)
        : window(size)
        , printer(PrinterTransports{}, timers, open.startup.currencies, std::cout)
    {
        SettingsScreenInputs inputs = settingsInputsFor(settingsStoresOf(open.reg()));
        // Every published save is appended, so the list's size tells how many saves went through
        // as well as what each of them held.
        inputs.onSaved = [this](const BusinessSettings &settings) { saved.push_back(settings); };
        inputs.printer = &printer;
        // nextFile is read when the logo is picked and not when the screen is built, so a test can
        // set a different file before each tap.
        inputs.pickLogo = [this] { return pickedFile(nextFile); };
        // thePrintModeIsWrittenToThePrinterFileBehindTheGate opens this same file name to see what
        // reached the disk; the two must stay equal.
        inputs.printerSettingsPath = open.startup.dataFile(QStringLiteral("impresora.json"));
        inputs.withServer = server;
        screen = new SettingsScreen(std::move(inputs));
        // With nullopt no acting cashier is installed at all, which is enough for a test that only
        // reads the screen. The PIN used here differs from the "1111" that tests give to a second
        // person, so that typing "1111" identifies the owner and not the cashier at work.
        if (role) {
            ActingCashier::install(&window.window, open.person(*role, QStringLiteral("4821")),
                                   open.reg().cashiers());
        }
        window.show(screen);
    }

    void tap(const QString &key) { click(child<QWidget>(window.window, key)); }
    bool has(const QString &key) { return child<QWidget>(window.window, key) != nullptr; }
    // Replaces the field's content, since the selected text is overwritten by the first key. The
    // assertion returns from this helper alone: a field that is not found marks the test as
    // failed, but the lines after the call still run.
    void type(const QString &key, const QString &text)
    {
        auto *field = child<QLineEdit>(window.window, key);
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClicks(field, text);
        // Lets work queued by the keystrokes run before the caller looks at the working copy.
        QCoreApplication::processEvents();
    }
    // The leading colons are needed because this member hides the free function of the same name
    // inside the struct.
    void pick(const QString &selectKey, const QString &value) { ::pick(window.window, selectKey, value); }
    // Any overlay on top counts, the administrator's prompt included. Tests that ask about the
    // edit dialog first wait until the prompt has gone.
    bool dialogOpen() { return LOverlay::of(&window.window)->topmost() != nullptr; }

    TestWindow window;
    // Declared before printer, which takes it in its constructor: members are built in the order
    // of declaration, whatever the initializer list says.
    FakeTimerFactory timers;
    ThermalPrinter printer;
    // Set in the constructor's body and handed to the window's show; this struct never deletes it.
    SettingsScreen *screen;
    std::vector<BusinessSettings> saved;
    std::optional<QByteArray> nextFile;
};

} // namespace

TEST(SettingsScreen, anOwnersSaveIsStoredAndPublishedOnceAndTheOwnerIsTold)
{
    OpenRegister open;
    {
        // Before the wizard's answers the screen shows the defaults of a business of another type.
        ScreenUnderTest fresh(open, std::nullopt);
        EXPECT_EQ(fresh.screen->logic().copy().draft.businessType, BusinessType::other);
        EXPECT_EQ(fresh.screen->logic().copy().country, QStringLiteral("México"));
    }
    // The block above has already destroyed the first screen, so the answers are stored while no
    // screen is open and the next one is built from them.
    open.answerBusinessSteps();
    ScreenUnderTest ui(open);
    EXPECT_TRUE(ui.has(QStringLiteral("settings-pane-business")));
    ui.window.sheet(QStringLiteral("ajustes-negocio"));
    ui.tap(QStringLiteral("editar-contacto"));
    ASSERT_TRUE(ui.dialogOpen());
    ui.type(QStringLiteral("business-phone"), QStringLiteral("55 1234 5678"));
    ui.window.sheet(QStringLiteral("ajustes-negocio-contacto"));
    ui.tap(QStringLiteral("settings-save"));
    EXPECT_FALSE(ui.dialogOpen());
    // An assertion and not an expectation, because the next line indexes the list and an empty one
    // would be read out of bounds.
    ASSERT_EQ(ui.saved.size(), 1u);
    EXPECT_EQ(ui.saved[0].profile.phone, QStringLiteral("55 1234 5678"));
    // read() gives an optional, empty while no business settings are stored, so it is checked
    // before it is dereferenced.
    ASSERT_TRUE(open.reg().settings().read());
    EXPECT_EQ(open.reg().settings().read()->profile.phone, QStringLiteral("55 1234 5678"));
    // The event count catches a save that writes twice, which the stored value alone would not
    // show: the second write would leave the same phone.
    EXPECT_EQ(open.eventsOf("business.settings_saved"), 1);
    auto *toast = ui.window.window.findChild<LToast *>();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->message(), QStringLiteral("Configuración guardada."));
}

// A cashier who is not an administrator is asked for one: a refused prompt stores nothing, puts a
// switch back and leaves an edit dialog open with its edits; an owner's PIN keeps the change.
TEST(SettingsScreen, aCashierIsAskedForAnAdministratorAndARefusalKeepsNothing)
{
    OpenRegister open;
    // Adds the owner whose PIN answers the prompt later. The person at work is the cashier that
    // ScreenUnderTest installs.
    open.person(CashierRole::owner, QStringLiteral("1111"));
    ScreenUnderTest ui(open, CashierRole::cashier);
    // The prompt may come up after the tap has returned, so events are run for up to three
    // seconds. A timeout gives false instead of failing by itself, which is why each call stands
    // inside an ASSERT_TRUE.
    const auto asked = [&ui] {
        return QTest::qWaitFor([&ui] { return ui.has(QStringLiteral("authorization-dialog")); }, 3000);
    };
    // Waits for the prompt to leave as well, because what the refusal puts back is checked
    // straight after, and a prompt still closing would count in dialogOpen().
    const auto refuse = [&ui] {
        ui.tap(QStringLiteral("authorization-cancel"));
        return QTest::qWaitFor([&ui] { return !ui.has(QStringLiteral("authorization-dialog")); }, 3000);
    };
    ui.screen->show(SettingsPane::modules);
    // The starting value is read and not assumed, so the check holds whether the module begins on
    // or off.
    const bool before = ui.screen->logic().copy().draft.customersEnabled;
    ui.tap(QStringLiteral("module-customers"));
    ASSERT_TRUE(asked()) << "the switch asks for an administrator";
    ASSERT_TRUE(refuse());
    EXPECT_EQ(ui.screen->logic().copy().draft.customersEnabled, before) << "the switch goes back";
    EXPECT_TRUE(ui.saved.empty());
    EXPECT_EQ(open.eventsOf("business.settings_saved"), 0);

    ui.screen->show(SettingsPane::payments);
    ui.tap(QStringLiteral("editar-ganancia"));
    ui.type(QStringLiteral("settings-default-margin"), QStringLiteral("45"));
    ui.tap(QStringLiteral("settings-save"));
    ASSERT_TRUE(asked());
    ASSERT_TRUE(refuse());
    EXPECT_TRUE(ui.dialogOpen()) << "the edit dialog stays with its edits";
    // The refused edit is still in the working copy, which lets the next tap on save try again
    // without typing the margin a second time.
    EXPECT_EQ(ui.screen->logic().copy().margin, QStringLiteral("45"));
    // This register never answered the business steps, so the store began empty. An optional still
    // without a value proves that neither refusal wrote anything, not even defaults.
    EXPECT_FALSE(open.reg().settings().read().has_value());

    ui.tap(QStringLiteral("settings-save"));
    ASSERT_TRUE(asked());
    auto *pin = child<QLineEdit>(ui.window.window, QStringLiteral("authorization-pin"));
    ASSERT_NE(pin, nullptr);
    pin->setFocus();
    // No Enter follows the four digits: the wait below expects the PIN to be taken once it is
    // complete.
    QTest::keyClicks(pin, QStringLiteral("1111"));
    ASSERT_TRUE(QTest::qWaitFor([&ui] { return !ui.saved.empty(); }, 5000))
        << "the owner's PIN keeps the change";
    // Exactly one save after three attempts, so the two refused ones were dropped and not queued
    // behind the accepted one.
    EXPECT_EQ(ui.saved.size(), 1u);
    EXPECT_FALSE(ui.dialogOpen());
}

// The question for an administrator speaks the register's language, as the rest of the dialog does.
TEST(SettingsScreen, theAdministratorsQuestionSpeaksTheRegistersLanguage)
{
    struct Row
    {
        const char *locale;
        const char *expected;
    };
    // The expected texts hold accented letters in UTF-8 and are read with fromUtf8 below;
    // fromLatin1 would break "Sólo" into the wrong characters. The locale codes are plain ASCII,
    // so either reading suits them.
    const Row rows[] = {{"es", "Sólo un administrador puede cambiar la configuración."},
                        {"en", "Only an administrator can change the settings."}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.locale);
        // Each language gets its own register, so no person, setting or open prompt is carried
        // from one round to the next.
        OpenRegister open;
        open.person(CashierRole::owner, QStringLiteral("1111"));
        ScreenUnderTest ui(open, CashierRole::cashier);
        LocaleController language;
        language.setBusinessLocale(QString::fromLatin1(row.locale));
        // The language is attached before the switch is tapped, so the prompt is created with it
        // already in place.
        LocaleScope::attach(ui.window.window, language);
        ui.screen->show(SettingsPane::modules);
        ui.tap(QStringLiteral("module-customers"));
        ASSERT_TRUE(QTest::qWaitFor([&ui] { return ui.has(QStringLiteral("authorization-dialog")); }, 3000));
        auto *question = child<LTextLabel>(ui.window.window, QStringLiteral("authorization-explanation"));
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), QString::fromUtf8(row.expected));
        // The prompt is answered and gone before the round ends, so the screen is not destroyed
        // with a question still waiting.
        ui.tap(QStringLiteral("authorization-cancel"));
        ASSERT_TRUE(QTest::qWaitFor([&ui] { return !ui.has(QStringLiteral("authorization-dialog")); }, 3000));
    }
}

TEST(SettingsScreen, anOwnersModuleSwitchIsStoredAtOnceAndTappingTheRowDoesTheSame)
{
    OpenRegister open;
    ScreenUnderTest ui(open);
    ui.screen->show(SettingsPane::modules);
    ui.window.sheet(QStringLiteral("ajustes-modulos"));
    // Both taps are measured against this one value. If it is false, the switch's tap must publish
    // true and the row's tap must publish false again.
    const bool before = ui.screen->logic().copy().draft.customersEnabled;
    ui.tap(QStringLiteral("module-switch-customers"));
    // Checked straight after the tap, with neither a save button nor a wait: a module switch is
    // its own save, and an owner is not asked for a PIN.
    ASSERT_EQ(ui.saved.size(), 1u);
    EXPECT_EQ(ui.saved[0].customersEnabled, !before);
    ui.tap(QStringLiteral("module-customers"));
    ASSERT_EQ(ui.saved.size(), 2u);
    EXPECT_EQ(ui.saved[1].customersEnabled, before);
}

TEST(SettingsScreen, cancellingADialogPutsTheWorkingCopyBack)
{
    OpenRegister open;
    ScreenUnderTest ui(open);
    // A copy by value, taken before any edit. A reference to the live working copy would change
    // along with it and make the comparisons below meaningless.
    const SettingsWorkingCopy before = ui.screen->logic().copy();

    ui.tap(QStringLiteral("editar-negocio"));
    ui.pick(QStringLiteral("business-country"), QStringLiteral("Perú"));
    ui.type(QStringLiteral("business-tax-id"), QStringLiteral("XAXX010101000"));
    // Edits reach the working copy while the dialog is still open, so cancelling has something to
    // undo; without this check the test would also pass if the edit had never arrived.
    EXPECT_EQ(ui.screen->logic().copy().country, QStringLiteral("Perú"));
    ui.tap(QStringLiteral("settings-cancel"));
    EXPECT_EQ(ui.screen->logic().copy().country, before.country);
    EXPECT_EQ(ui.screen->logic().copy().taxId, before.taxId);

    ui.screen->show(SettingsPane::cash);
    ui.tap(QStringLiteral("editar-max-cut-MXN"));
    ui.type(QStringLiteral("cash-max-cut-MXN"), QStringLiteral("500"));
    // Escape is sent to the field being edited, the place where a person would press it, and has
    // to cancel just as the button does.
    QTest::keyClick(child<QLineEdit>(ui.window.window, QStringLiteral("cash-max-cut-MXN")), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ui.dialogOpen());
    // The limit is read back through the fields, not the store: after the cancelled "500" there
    // must be no limit at all, which is different from a limit of zero.
    EXPECT_FALSE(
        ui.screen->logic().cashRulesFromFields().limitFor(QStringLiteral("MXN")).maxAfterCut.has_value());

    ui.screen->show(SettingsPane::business);
    ui.tap(QStringLiteral("editar-idioma"));
    ui.tap(QStringLiteral("lang-en"));
    EXPECT_EQ(ui.screen->logic().copy().draft.locale, QStringLiteral("en"));
    ui.tap(QStringLiteral("settings-cancel"));
    // The line names the language and the country together, so it also shows that Perú, chosen and
    // cancelled earlier on this screen, has not come back.
    EXPECT_EQ(ui.screen->logic().languageLine(), QStringLiteral("Español · México"));
    EXPECT_TRUE(ui.saved.empty());
}

TEST(SettingsScreen, aCashLimitTypedInItsDialogIsStoredInCents)
{
    OpenRegister open;
    ScreenUnderTest ui(open);
    ui.screen->show(SettingsPane::cash);
    ui.tap(QStringLiteral("editar-max-MXN"));
    ui.type(QStringLiteral("cash-max-MXN"), QStringLiteral("1,500"));
    ui.window.sheet(QStringLiteral("ajustes-efectivo-tope"));
    ui.tap(QStringLiteral("settings-save"));
    // The comma only groups thousands: "1,500" is 1500 pesos, and 1500 times 100 is 150000 cents.
    // Reading the comma as a decimal mark would give 150.
    EXPECT_EQ(open.reg().settings().readCashRules().limitFor(QStringLiteral("MXN")).maxInDrawer, 150000);
    ui.window.sheet(QStringLiteral("ajustes-efectivo"));
}

TEST(SettingsScreen, aFailedSaveKeepsTheDialogOpenAndShowsWhy)
{
    OpenRegister open;
    ScreenUnderTest ui(open);
    ui.tap(QStringLiteral("editar-impuesto"));
    ui.tap(QStringLiteral("tax-prices-include"));
    // Writes begin to fail only now, after the register is set up and the dialog opened, so the
    // save is the step that meets the failure.
    open.failSettingsWrites();
    ui.tap(QStringLiteral("settings-save"));
    EXPECT_TRUE(ui.dialogOpen());
    EXPECT_TRUE(ui.saved.empty());
    EXPECT_TRUE(open.reg().currencies().readTax().pricesIncludeTax);
    auto *toast = ui.window.window.findChild<LToast *>();
    ASSERT_NE(toast, nullptr);
    // Only the beginning of the message is compared, which leaves room for a reason after it.
    EXPECT_TRUE(toast->message().startsWith(QStringLiteral("No se pudo guardar la configuración")));
}

TEST(SettingsScreen, aDepartmentIsAddedBehindTheGateAndAnExistingFoldedNameOnlyTakesTheMargin)
{
    OpenRegister open;
    ScreenUnderTest ui(open);
    ui.screen->show(SettingsPane::payments);
    ui.window.sheet(QStringLiteral("ajustes-cobro"));
    ui.tap(QStringLiteral("editar-ganancia"));
    ui.type(QStringLiteral("settings-new-dept"), QStringLiteral("Bebidas"));
    ui.type(QStringLiteral("settings-new-dept-percent"), QStringLiteral("25"));
    // The add button stores the department by itself; the test reads the store at the end without
    // ever tapping the dialog's save.
    ui.tap(QStringLiteral("settings-add-dept"));
    EXPECT_TRUE(ui.has(QStringLiteral("settings-dept-row-Bebidas")));
    // Differs from the department just added in its first letter's case only, so it must be taken
    // for the same one: the row stays single and its margin goes from 25 to 40.
    ui.type(QStringLiteral("settings-new-dept"), QStringLiteral("bebidas"));
    ui.type(QStringLiteral("settings-new-dept-percent"), QStringLiteral("40"));
    ui.tap(QStringLiteral("settings-add-dept"));
    ui.window.sheet(QStringLiteral("ajustes-cobro-ganancia"));
    const DepartmentMarginChoices departments = open.reg().settings().readDepartments();
    // Counts without regard to case. If the second add had created its own entry, "Bebidas" and
    // "bebidas" would both match and the count would be 2.
    const auto named = std::count_if(departments.begin(), departments.end(), [](const auto &entry) {
        return entry.first.compare(QStringLiteral("bebidas"), Qt::CaseInsensitive) == 0;
    });
    EXPECT_EQ(named, 1);
    for (const auto &[name, margin] : departments) {
        if (name == QStringLiteral("Bebidas")) {
            EXPECT_EQ(margin, 40);
        }
    }
}

TEST(SettingsScreen, thePrintModeIsWrittenToThePrinterFileBehindTheGate)
{
    OpenRegister open;
    ScreenUnderTest ui(open);
    ui.screen->show(SettingsPane::receipt);
    ui.tap(QStringLiteral("editar-impresion"));
    // The choice is kept as soon as it is tapped. The dialog is later left through its close
    // button, and no save is pressed in between.
    ui.tap(QStringLiteral("print-mode-ask"));
    EXPECT_EQ(ui.printer.settings().receiptPrintMode, ReceiptPrintMode::ask);
    // A separate store object reads the file again. The printer's own settings, checked above, are
    // held in memory and would not show whether the file was written.
    const PrinterSettingsLoad load =
        PrinterSettingsStore(open.startup.dataFile(QStringLiteral("impresora.json"))).read();
    EXPECT_EQ(load.settings.receiptPrintMode, ReceiptPrintMode::ask);
    ui.tap(QStringLiteral("settings-close"));
    ui.window.sheet(QStringLiteral("ajustes-ticket"));
}

TEST(SettingsScreen, theMenuStandsAsideFromNineHundredAndOnePixels)
{
    struct Row
    {
        int width;
        bool aside;
    };
    // The two widths stand on either side of the limit: 900 is the last one without the menu
    // aside, 901 the first one with it.
    for (const Row row : {Row{900, false}, Row{901, true}}) {
        SCOPED_TRACE(row.width);
        OpenRegister open;
        ScreenUnderTest ui(open, CashierRole::owner, {row.width, 700});
        QWidget *menu = child<QWidget>(ui.window.window, QStringLiteral("settings-menu"));
        ASSERT_NE(menu, nullptr);
        // Compares two booleans, so both directions are checked with one line: at 901 the menu
        // must be 220 wide, and at 900 it must have some other width.
        EXPECT_EQ(menu->width() == 220, row.aside);
        ui.window.sheet(QStringLiteral("ajustes-ancho-") + QString::number(row.width));
    }
}

TEST(SettingsScreen, everyPaneShowsItsRows)
{
    OpenRegister open;
    ScreenUnderTest ui(open);
    struct Row
    {
        SettingsPane pane;
        const char *name;
        const char *key;
    };
    const Row rows[] = {{SettingsPane::intelligence, "si", "settings-si"},
                        {SettingsPane::equipment, "equipo", "equipo-pendiente-scale"},
                        {SettingsPane::device, "accesos", "settings-staff"}};
    // One screen goes through the panes in turn, so each must also appear correctly after the pane
    // before it.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ui.screen->show(row.pane);
        EXPECT_TRUE(ui.has(QString::fromLatin1(row.key)));
        ui.window.sheet(QStringLiteral("ajustes-") + QString::fromLatin1(row.name));
    }
    // The loop ends on the device pane, and the about detail is opened with that pane on show;
    // reordering the rows would change where this tap takes place.
    ui.tap(QStringLiteral("settings-open-about-detail"));
    EXPECT_TRUE(ui.has(QStringLiteral("settings-about")));
    ui.window.sheet(QStringLiteral("ajustes-acerca"));
}

TEST(SettingsScreen, theFooterRowFollowsATemplateSavedOnItsOwnPage)
{
    OpenRegister open;
    open.answerBusinessSteps();
    ScreenUnderTest ui(open);
    ui.screen->show(SettingsPane::receipt);
    // The dereference is valid because answerBusinessSteps() stored settings first. The whole
    // record is read, changed and saved, so the other fields keep their values.
    BusinessSettings stored = *open.reg().settings().read();
    stored.profile.ticketFooter = QStringLiteral("Gracias por su compra");
    // Saved straight to the store, behind the screen's back, as a page of its own would do. The
    // open screen still holds the old footer until receiptTemplateClosed() tells it to read again.
    open.reg().settings().save(stored);
    ui.screen->receiptTemplateClosed();
    EXPECT_EQ(ui.screen->logic().copy().footer, QStringLiteral("Gracias por su compra"));

    ui.tap(QStringLiteral("editar-pie"));
    ui.type(QStringLiteral("business-footer"), QStringLiteral("Vuelva pronto"));
    ui.tap(QStringLiteral("settings-save"));
    // The refreshed copy can be edited as usual, and the dialog's save replaces the footer that
    // the other page had stored.
    EXPECT_EQ(open.reg().settings().read()->profile.ticketFooter, QStringLiteral("Vuelva pronto"));
}

TEST(SettingsScreen, aRefusedLogoKeepsTheEarlierOneAndSaysWhyUnderTheTitle)
{
    OpenRegister open;
    ScreenUnderTest ui(open);
    // A small image is drawn and encoded in memory, so the test needs no file on disk and owns the
    // exact bytes it later compares with the stored logo.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    ui.tap(QStringLiteral("editar-logo"));
    // Set before the tap, because the pick reads nextFile at that moment.
    ui.nextFile = png;
    ui.tap(QStringLiteral("business-logo-choose"));
    EXPECT_EQ(ui.screen->logic().copy().logoPng, png);
    // The first 20 bytes of a PNG are its 8-byte signature, the 4-byte length and 4-byte name of
    // the header chunk, and the 4-byte width. The file therefore still looks like a PNG, while the
    // 64 filler bytes from the height onwards make it impossible to decode.
    QByteArray damaged = png.left(20);
    damaged.append(QByteArray(64, 'x'));
    ui.nextFile = damaged;
    ui.tap(QStringLiteral("business-logo-choose"));
    EXPECT_EQ(ui.screen->logic().copy().logoPng, png);
    auto *message = child<LTextLabel>(ui.window.window, QStringLiteral("business-logo-message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(),
              QStringLiteral("El archivo del logotipo está dañado: no se pudo leer como imagen"));
    // The button to remove a logo stays, since there is still one to remove: the refused file did
    // not clear the earlier one.
    EXPECT_TRUE(ui.has(QStringLiteral("business-logo-remove")));
    ui.window.sheet(QStringLiteral("ajustes-negocio-logo"));
    ui.tap(QStringLiteral("settings-save"));
    ASSERT_EQ(ui.saved.size(), 1u);
    // The published logo equals the chosen file byte for byte, so the image was not encoded again
    // on its way, and the damaged bytes never reached the save.
    EXPECT_EQ(ui.saved[0].profile.logoPng, png);
}

TEST(SettingsScreen, theCashRoundingIsStoredAtOnceBehindTheGateAndExplained)
{
    OpenRegister open;
    ScreenUnderTest ui(open);
    ui.screen->show(SettingsPane::payments);
    ui.tap(QStringLiteral("editar-redondeo"));
    // Looks the label up on every call, so the text is that of the moment. Without a label it
    // gives an empty string, which fails the comparison instead of dereferencing null.
    auto explanation = [&ui] {
        auto *label = child<LTextLabel>(ui.window.window, QStringLiteral("rounding-explanation"));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(explanation(), QStringLiteral("Se cobra el total exacto, al centavo."));
    ui.tap(QStringLiteral("rounding-fifty_cents"));
    EXPECT_EQ(open.reg().promotions().readRounding(), CashRounding::fiftyCents);
    // Rounding is kept with the promotions and has its own event, apart from
    // "business.settings_saved", so neither the settings store nor the saved list would show this
    // change.
    EXPECT_EQ(open.eventsOf("pricing.settings_saved"), 1);
    // 22.70 lies between 22.50 and 23.00; it is 0.20 from the first and 0.30 from the second, and
    // the example charges 22.50.
    EXPECT_TRUE(explanation().endsWith(QStringLiteral("Ejemplo: $22.70 MXN se cobra $22.50 MXN.")));
    ui.window.sheet(QStringLiteral("ajustes-redondeo"));
}

TEST(SettingsScreen, aCashierWhoIsNotAnAdministratorCannotChangeTheRounding)
{
    OpenRegister open;
    open.person(CashierRole::owner, QStringLiteral("1111"));
    ScreenUnderTest ui(open, CashierRole::cashier);
    ui.screen->show(SettingsPane::payments);
    ui.tap(QStringLiteral("editar-redondeo"));
    // No PIN is typed afterwards, so the tap alone must not be enough: the stored rounding is
    // still none and no pricing event exists.
    ui.tap(QStringLiteral("rounding-peso"));
    EXPECT_EQ(open.reg().promotions().readRounding(), CashRounding::none);
    EXPECT_EQ(open.eventsOf("pricing.settings_saved"), 0);
}

TEST(SettingsScreen, thePhoneFieldDialsFromTheStoresCountry)
{
    OpenRegister open;
    open.answerBusinessSteps();
    // Stored before the screen is built, so the phone field starts with Chile as its own country.
    open.reg().settings().saveCountry(QStringLiteral("Chile"));
    ScreenUnderTest ui(open);
    ui.tap(QStringLiteral("editar-contacto"));
    // The field's key carries the country, so finding it under this name already shows which one
    // was used.
    auto *phone = child<LPhoneField>(ui.window.window, QStringLiteral("business-phone-Chile"));
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->country().dialCode(), QStringLiteral("56"));
    ui.type(QStringLiteral("business-phone"), QStringLiteral("9 8765 4321"));
    phone->choose(PhoneCountry::mexico());
    // A number of another country than the store's gets its dial code in front, here "+52 " before
    // the digits as typed. With the store's own country chosen again below, the same digits are
    // saved without a prefix.
    EXPECT_EQ(ui.screen->logic().copy().phone, QStringLiteral("+52 9 8765 4321"));
    phone->choose(PhoneCountry::forStoreCountry(QStringLiteral("Chile")));
    ui.tap(QStringLiteral("settings-save"));
    ASSERT_EQ(ui.saved.size(), 1u);
    EXPECT_EQ(ui.saved[0].profile.phone, QStringLiteral("9 8765 4321"));
}

TEST(SettingsScreen, sectionsAreChosenFromTheKeyboardAndKeepTheFocus)
{
    OpenRegister open;
    ScreenUnderTest ui(open);
    // Created before the first focus change, so it exists when the keyboard moves the focus. The
    // reason Tab is given below because the ring is meant for focus that comes from the keyboard.
    LFocusRing ring;
    auto *business = child<QWidget>(ui.window.window, QStringLiteral("settings-open-business"));
    ASSERT_NE(business, nullptr);
    business->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // Starting from the business section, each Tab must reach the next one in this order, so the
    // list also fixes the menu's tab order.
    for (const char *key : {"settings-open-money", "settings-open-cash", "settings-open-receipt"}) {
        SCOPED_TRACE(key);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_EQ(focus->objectName(), QString::fromLatin1(key));
        EXPECT_TRUE(LFocusRing::isShownOn(focus));
        QTest::keyClick(focus, Qt::Key_Return);
        QCoreApplication::processEvents();
        // The focused widget is asked for again because opening a section builds a new menu: the
        // earlier pointer belongs to the old chip and must not be used any more.
        focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName(), QString::fromLatin1(key)) << "the new menu's own chip has it";
        EXPECT_TRUE(LFocusRing::isShownOn(focus));
    }
    EXPECT_TRUE(ui.has(QStringLiteral("settings-pane-receipt")));
}

// With a server the business name and the branch's address are the panel's, shown read-only; a
// register without one has nowhere else to change them, so they are edited and stored here.
TEST(SettingsScreen, withoutAServerTheNameAndTheAddressAreEditedHere)
{
    for (const bool server : {true, false}) {
        SCOPED_TRACE(server ? "with a server" : "without a server");
        OpenRegister open;
        open.answerBusinessSteps();
        ScreenUnderTest ui(open, CashierRole::owner, {800, 600}, server);
        // The row's detail, also kept under its own key.
        auto *name = ui.window.window.findChild<QLabel *>(QStringLiteral("business-name"));
        ASSERT_NE(name, nullptr);
        // The name's text mentions the panel exactly when there is a server, so one comparison
        // with the flag covers both rounds.
        EXPECT_EQ(name->text().contains(QStringLiteral("panel")), server) << name->text().toStdString();
        EXPECT_EQ(ui.has(QStringLiteral("editar-nombre")), !server);
        ui.window.sheet(QStringLiteral("ajustes-negocio-%1-800").arg(server ? "servidor" : "sin-servidor"));
        ui.tap(QStringLiteral("editar-contacto"));
        ASSERT_TRUE(ui.dialogOpen());
        EXPECT_EQ(ui.has(QStringLiteral("business-address")), !server);
        ui.window.sheet(QStringLiteral("ajustes-contacto-%1-800").arg(server ? "servidor" : "sin-servidor"));
        if (server) {
            auto *address = child<LTextLabel>(ui.window.window, QStringLiteral("branch-address"));
            ASSERT_NE(address, nullptr);
            EXPECT_EQ(address->text(), QStringLiteral("Sin capturar"));
            ui.tap(QStringLiteral("settings-cancel"));
            // The rest of the round edits the name and the address, which is possible only without
            // a server.
            continue;
        }
        ui.type(QStringLiteral("business-address"), QStringLiteral("Av. Hidalgo 12, Centro"));
        ui.tap(QStringLiteral("settings-save"));
        EXPECT_FALSE(ui.dialogOpen());
        ui.tap(QStringLiteral("editar-nombre"));
        ASSERT_TRUE(ui.dialogOpen());
        // The blanks around the name are there to be trimmed: the store must hold "Abarrotes La
        // Luz" without them.
        ui.type(QStringLiteral("business-name-field"), QStringLiteral("  Abarrotes La Luz  "));
        ui.window.sheet(QStringLiteral("ajustes-nombre-sin-servidor-800"));
        ui.tap(QStringLiteral("settings-save"));
        EXPECT_FALSE(ui.dialogOpen());
        // Read after two separate saves, so it also proves that saving the name did not undo the
        // address saved just before.
        const std::optional<BusinessSettings> stored = open.reg().settings().read();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->businessName, QStringLiteral("Abarrotes La Luz"));
        EXPECT_EQ(stored->profile.printedAddress(), QStringLiteral("Av. Hidalgo 12, Centro"));
        QCoreApplication::processEvents();
        // The label is looked up again after the events have run, since the pointer from before
        // the saves may belong to a row that has been replaced.
        name = ui.window.window.findChild<QLabel *>(QStringLiteral("business-name"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("Abarrotes La Luz"));
    }
}

// An edit dialog takes the keys of every form of the register: Enter in the field just typed in
// saves, as "Guardar" does; the new department's field keeps its Enter for adding the department.
TEST(SettingsScreen, enterInTheFieldJustTypedSavesTheDialog)
{
    struct Row
    {
        const char *name;
        SettingsPane pane;
        const char *edit;
        const char *field;
        const char *text;
        // Tells whether the row's value reached its store, as each row keeps it elsewhere. Those
        // that dereference read() rely on the business steps having been answered first.
        std::function<bool(OpenRegister &)> stored;
    };
    const Row rows[] = {
        {"the business name", SettingsPane::business, "editar-nombre", "business-name-field",
         "Abarrotes La Luz",
         [](OpenRegister &open) {
             return open.reg().settings().read()->businessName == QStringLiteral("Abarrotes La Luz");
         }},
        {"the address", SettingsPane::business, "editar-contacto", "business-address", "Av. Hidalgo 12",
         [](OpenRegister &open) {
             return open.reg().settings().read()->profile.printedAddress()
                    == QStringLiteral("Av. Hidalgo 12");
         }},
        {"a cash limit", SettingsPane::cash, "editar-max-MXN", "cash-max-MXN", "1,500",
         [](OpenRegister &open) {
             return open.reg().settings().readCashRules().limitFor(QStringLiteral("MXN")).maxInDrawer
                    == 150000;
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        OpenRegister open;
        open.answerBusinessSteps();
        // Without a server, because the name and the address can be edited only then.
        ScreenUnderTest ui(open, CashierRole::owner, {800, 600}, false);
        ui.screen->show(row.pane);
        ui.tap(QString::fromLatin1(row.edit));
        ASSERT_TRUE(ui.dialogOpen());
        auto *field = child<QLineEdit>(ui.window.window, QString::fromLatin1(row.field));
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::TabFocusReason);
        ui.type(QString::fromLatin1(row.field), QString::fromUtf8(row.text));
        // Enter goes to the field itself, with no tap on another widget first, so nothing but the
        // field and its dialog can bring about the save.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::qWait(50);
        EXPECT_FALSE(ui.dialogOpen()) << "Enter in the field did nothing";
        EXPECT_TRUE(row.stored(open));
    }

    // A register of its own for the exception to the rule: the same key, in a field that has an
    // action of its own, must add the row and leave the dialog open.
    OpenRegister open;
    ScreenUnderTest ui(open);
    ui.screen->show(SettingsPane::payments);
    ui.tap(QStringLiteral("editar-ganancia"));
    auto *department = child<QLineEdit>(ui.window.window, QStringLiteral("settings-new-dept"));
    ASSERT_NE(department, nullptr);
    department->setFocus(Qt::TabFocusReason);
    ui.type(QStringLiteral("settings-new-dept"), QStringLiteral("Bebidas"));
    QTest::keyClick(department, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(ui.has(QStringLiteral("settings-dept-row-Bebidas")));
    EXPECT_TRUE(ui.dialogOpen()) << "adding a department is not the dialog's save";
}

// A name made of blanks is refused with its reason and stores nothing.
TEST(SettingsScreen, withoutAServerABlankNameIsRefused)
{
    OpenRegister open;
    open.answerBusinessSteps();
    ScreenUnderTest ui(open, CashierRole::owner, {1280, 800}, false);
    ui.tap(QStringLiteral("editar-nombre"));
    ui.type(QStringLiteral("business-name-field"), QStringLiteral("   "));
    ui.tap(QStringLiteral("settings-save"));
    EXPECT_TRUE(ui.dialogOpen());
    EXPECT_TRUE(ui.saved.empty());
    // The name given by answerBusinessSteps() is still there, so the blanks were not trimmed to an
    // empty name and stored.
    EXPECT_EQ(open.reg().settings().read()->businessName, QStringLiteral("Abarrotes Luz"));
    auto *toast = ui.window.window.findChild<LToast *>();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->message(), QStringLiteral("Captura el nombre del negocio"));
}

// The equipment pane says how tickets come out: with "Sin impresora" chosen none is printed, so no
// paper width is named; with a printer, its paper and its drawer.
TEST(SettingsScreen, thePrinterRowSaysNoTicketIsPrintedWithoutAPrinter)
{
    struct Row
    {
        const char *name;
        PrinterLinkKind link;
        const char *device;
        const char *detail;
    };
    const Row rows[] = {
        {"no printer", PrinterLinkKind::none, "", "Sin impresora · el ticket no sale en papel"},
        {"a network printer", PrinterLinkKind::network, "127.0.0.2",
         "127.0.0.2 · Ticket de 80 mm · abre el cajón"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        OpenRegister open;
        open.answerBusinessSteps();
        ScreenUnderTest ui(open);
        PrinterSettings settings;
        settings.link = row.link;
        settings.deviceId = QString::fromLatin1(row.device);
        // Paper and drawer follow the link. Without a printer the paper is still set to 58 mm, and
        // the expected text must not mention it.
        settings.paper = row.link == PrinterLinkKind::none ? PaperWidth::mm58 : PaperWidth::mm80;
        settings.openDrawer = row.link != PrinterLinkKind::none;
        // Given to the printer before the equipment pane is opened, so the pane's row is built
        // from these settings.
        ui.printer.setSettings(settings);
        ui.tap(QStringLiteral("settings-open-equipment"));
        bool shown = false;
        // The row is found by its text among all the labels. Only visible ones count, so a label
        // left on a hidden pane cannot satisfy the check.
        for (const LTextLabel *label : ui.window.window.findChildren<LTextLabel *>()) {
            shown = shown || (label->isVisible() && label->text() == QString::fromUtf8(row.detail));
        }
        EXPECT_TRUE(shown) << row.detail;
        ui.window.sheet(
            QStringLiteral("ajustes-equipo-%1").arg(row.link == PrinterLinkKind::none ? "sin" : "red"));
    }
}
