/*
 * Draws the shift and cash screens at fixed window sizes, saves a picture of each and checks that
 * their parts fit and can be reached. Most screens go through one helper that builds, shows,
 * drives and measures them once per width. Some are fed with made-up input and others with the
 * fixture's register, filled beforehand. The later tests build the opening screen directly,
 * because they look at single parts of it at other sizes.
 */
#include "cash_test_register.h"
#include "data/cash/cash_movement_book.h"
#include "support/sale_payloads.h"
#include "support/screen_sheet.h"
#include "support/window_reach.h"
#include "ui/cash/cash_movement_form.h"
#include "ui/cash/cash_screen.h"
#include "ui/cash/open_shift_screen.h"
#include "ui/cash/partial_count_screen.h"
#include "ui/cash/shift_close_screen.h"
#include "ui/cash/shift_gate_screens.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_text_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <utility>

// Every shift and cash screen drawn at a desk and a phone width. With LUMARO_SHEETS_DIR set the
// pictures are written there to be looked at; either way a screen must fit the phone's width.
namespace {

// A window size and the name that ends its picture's file name and marks its failures.
struct Width
{
    const char *name;
    QSize size;
};
const Width widths[] = {{"desk", QSize(1280, 800)}, {"phone", QSize(390, 844)}};

// A PIN check that refuses at once, whatever it is given, so the close can be drawn without any
// stored person.
QCoro::Task<bool> never(std::optional<qint64>, QString)
{
    co_return false;
}

struct CashSheets : CashRegisterFixture
{
    // Runs build and then drive once for each width, in a new window every time, so nothing typed
    // at the desk is left at the phone. As both run twice over the same register, a drive should
    // not write to it, or the second picture would start from other data.
    void sheet(const char *name, const std::function<QWidget *(QWidget &window)> &build,
               const std::function<void(QWidget &window)> &drive = {})
    {
        for (const Width &width : widths) {
            SCOPED_TRACE(std::string(name) + " " + width.name);
            QWidget window;
            window.resize(width.size);
            LOverlay::install(&window);
            QWidget *screen = build(window);
            // Several builders ignore the window and return a widget without a parent. This hands
            // the screen to the window, which destroys it at the end of the pass. Changing the
            // parent also hides a widget, hence the explicit show below.
            screen->setParent(&window);
            screen->resize(width.size);
            window.show();
            screen->show();
            QApplication::processEvents();
            // Runs once the screen is shown, as clicks and keys need. An empty drive is skipped
            // and the screen is drawn as it opens.
            if (drive) {
                drive(window);
            }
            for (int turn = 0; turn < 3; ++turn) {
                QApplication::processEvents();
            }
            // Measured after the drive, so a step reached by a click has to fit too: at most 390
            // pixels on the phone.
            EXPECT_LE(screen->minimumSizeHint().width(), width.size.width())
                << "the screen is wider than the window";
            saveSheet(window, QStringLiteral("%1-%2").arg(QString::fromLatin1(name),
                                                          QString::fromLatin1(width.name)));
        }
    }

    // Types into the field named key, whether that name is on the line edit itself or on a widget
    // around it. Being static, it can be called from drive lambdas that capture nothing. A missing
    // field fails with its key, but ends only this helper.
    static void type(QWidget &window, const QString &key, const QString &text)
    {
        QWidget *holder = window.findChild<QWidget *>(key);
        auto *input = qobject_cast<QLineEdit *>(holder);
        if (input == nullptr && holder != nullptr) {
            input = holder->findChild<QLineEdit *>();
        }
        ASSERT_NE(input, nullptr) << key.toStdString();
        QTest::keyClicks(input, text);
    }
};

// A small shop's opening in pesos with no drawer left by a last close; it accepts any float.
OpenShiftScreenInput smallShopsOpening(std::function<void()> withoutShift,
                                       std::function<void()> priceChecker = {})
{
    // The values follow the order of the struct's fields, so a field added in the middle would
    // shift them. The date is fixed, which keeps the pictures the same from one run to the next.
    return OpenShiftScreenInput{QStringLiteral("Abarrotes Lupita"),
                                QStringLiteral("Luz Vega"),
                                CurrencyCatalog::mxn(),
                                {},
                                std::nullopt,
                                [](qint64) { return true; },
                                {},
                                [] {},
                                std::move(withoutShift),
                                std::move(priceChecker),
                                QDateTime(QDate(2025, 5, 5), QTime(9, 5))};
}

} // namespace

TEST_F(CashSheets, openingStepsAtDeskAndPhoneWidths)
{
    sheet("apertura", [](QWidget &) {
        return new OpenShiftScreen(OpenShiftScreenInput{QStringLiteral("Abarrotes Lupita"),
                                                        QStringLiteral("Luz Vega"),
                                                        CurrencyCatalog::mxn(),
                                                        {CurrencyCatalog::usd()},
                                                        std::nullopt,
                                                        {},
                                                        {},
                                                        [] {},
                                                        [] {},
                                                        [] {},
                                                        QDateTime(QDate(2025, 5, 5), QTime(9, 5))});
    });
    // Here a last close left 80000 in the drawer. The click says the cash does not match, which
    // leads to the step drawn in this picture.
    sheet(
        "apertura-conteo",
        [](QWidget &) {
            return new OpenShiftScreen(
                OpenShiftScreenInput{QStringLiteral("Abarrotes Lupita"),
                                     QStringLiteral("Luz Vega"),
                                     CurrencyCatalog::mxn(),
                                     {},
                                     std::map<QString, qint64>{{QStringLiteral("MXN"), 80000}},
                                     [](qint64) { return true; },
                                     {},
                                     [] {},
                                     {},
                                     {},
                                     QDateTime(QDate(2025, 5, 5), QTime(9, 5))});
        },
        [](QWidget &window) {
            QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("open-shift-mismatch")),
                              Qt::LeftButton);
        });
    sheet("tipo-de-cambio", [](QWidget &) {
        return new ExchangeRatesScreen({CurrencyCatalog::usd()}, [](const std::map<QString, qint64> &) {});
    });
    sheet("turno-sin-corte", [](QWidget &) {
        return new PendingCutScreen(PendingCutScreenInput{
            QStringLiteral("Abarrotes Lupita"), QStringLiteral("Luz Vega"), QStringLiteral("otra persona"),
            QDateTime(QDate(2025, 5, 5), QTime(21, 40)), true, [] {}, [] {}, [] {}});
    });
}

TEST_F(CashSheets, countAndCloseAtDeskAndPhoneWidths)
{
    sheet(
        "arqueo-parcial", [this](QWidget &) { return PartialCountScreen::forOpenShift(stores(), [] {}); },
        [](QWidget &window) {
            // Three bills of 50000 and two coins of 1000 make 152000 cents, so the picture shows a
            // count under way and not an empty form.
            type(window, QStringLiteral("pieza-bill-50000"), QStringLiteral("3"));
            type(window, QStringLiteral("pieza-coin-1000"), QStringLiteral("2"));
        });
    sheet(
        "corte",
        [](QWidget &) {
            ShiftCloseScreenInput input;
            input.cashierName = QStringLiteral("Luz Vega");
            input.subtitle = QStringLiteral("Desde 9:05 · 12 tickets");
            input.canPrint = true;
            input.openingFloat = 50000;
            // The peso lines add up to the expected figure, 50000 + 120000 - 20000 = 150000, and
            // the drive counts three bills of 50000, which is the same. The USD drawer has no
            // lines and no last value, so the barer form of a drawer is drawn beside the full one.
            input.drawers = {
                DrawerToClose{CurrencyCatalog::mxn(),
                              150000,
                              {{QStringLiteral("Fondo inicial"), 50000, DrawerLineTone::neutral, false},
                               {QStringLiteral("Ventas en efectivo"), 120000, DrawerLineTone::inflow, true},
                               {QStringLiteral("Salidas"), -20000, DrawerLineTone::outflow, true}},
                              100000},
                DrawerToClose{CurrencyCatalog::usd(), 2000, {}, std::nullopt}};
            input.verifyPin = never;
            return new ShiftCloseScreen(std::move(input));
        },
        [](QWidget &window) { type(window, QStringLiteral("MXN-bill-50000"), QStringLiteral("3")); });
}

TEST_F(CashSheets, cashScreenAndMovementFormAtDeskAndPhoneWidths)
{
    CashMovementBook book(reg->cashMovements(), reg->recorder());
    clock.advanceSeconds(900);
    // Paid in two ways, 4000 by card and 1500 in cash, to put both kinds of row in the picture.
    Json sale = salePayload("A1-000001", Json::array({saleLine("p1", "Leche", 1, 2500)}),
                            Json::array({salePayment("card", 4000), salePayment("cash", 1500)}), 5500);
    sale["shiftId"] = shift.id.toStdString();
    reg->record(EventType::saleRecorded, sale);
    clock.advanceSeconds(600);
    book.record({CashMovementType::withdrawal, 20000, CashMovementReason::supplierPayment,
                 QStringLiteral("MXN"), QStringLiteral("Abarrotes La Esquina")},
                shift.id);
    const CashMovement drop = book.record({CashMovementType::withdrawal, 10000, CashMovementReason::safeDrop,
                                           QStringLiteral("MXN"), std::nullopt},
                                          shift.id);
    // Leaves one live withdrawal and one cancelled, so the table is drawn with both.
    book.cancel(drop.id);
    reg->shifts().reconcile(shift.id, QStringLiteral("MXN"));
    sheet("caja",
          [this](QWidget &) { return buildCashScreen(stores(), {}, [] {}, QStringLiteral("Caja 1"), {}); });
    // The same screen with the withdrawal form open over it. The form is filled but not confirmed,
    // so no movement is recorded and the second width starts from the same table.
    sheet(
        "movimiento",
        [this](QWidget &) { return buildCashScreen(stores(), {}, [] {}, QStringLiteral("Caja 1"), {}); },
        [](QWidget &window) {
            QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("caja-salida")),
                              Qt::LeftButton);
            // Lets the form open before its fields are looked up by name.
            QApplication::processEvents();
            type(window, QStringLiteral("monto-movimiento"), QStringLiteral("800"));
            QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("motivo-supplier_payment")),
                              Qt::LeftButton);
        });
}

// Below the wide layout the opening keeps the way to work without a shift, within the window: on a
// small screen a restore or a catalogue change was otherwise out of reach until a restart.
TEST_F(CashSheets, theOpeningOnASmallScreenStillOffersWorkWithoutAShift)
{
    for (const QSize size : {QSize(800, 600), QSize(390, 844)}) {
        SCOPED_TRACE(size.width());
        // Declared before the window, so it outlives the screen whose callback holds a reference
        // to it.
        int without = 0;
        QWidget window;
        window.resize(size);
        LOverlay::install(&window);
        auto *screen = new OpenShiftScreen(smallShopsOpening([&without] { ++without; }), &window);
        screen->resize(size);
        window.show();
        QApplication::processEvents();
        auto *button = window.findChild<QAbstractButton *>(QStringLiteral("open-shift-without"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        // The helper returns the controls it found, and comparing with an empty list makes a
        // failure print which ones they are.
        EXPECT_EQ(controlsOutOfReach(window), QStringList());
        saveSheet(window, QStringLiteral("apertura-sin-turno-%1").arg(size.width()));
        // One click must call back exactly once.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(without, 1);
    }
}

// The opening at the sizes of a small and a desk screen, with the block for work without a shift:
// every part whole, at once or as Tab reaches it, and none drawn over another. At 800 × 600 the
// block stood fixed at the window's foot over the card's main button, with the footer line and the
// sign-out link below the fold under it.
TEST_F(CashSheets, theOpeningShowsEveryPartWholeAndNoneOverAnother)
{
    // Loaded before anything is built, since the checks on cut and overrunning texts depend on the
    // font they are measured in.
    loadDesignFonts();
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        QWidget window;
        window.resize(size);
        LOverlay::install(&window);
        // Both callbacks are given, the price checker as well as work without a shift, so the
        // opening is drawn with everything they bring.
        auto *screen = new OpenShiftScreen(smallShopsOpening([] {}, [] {}), &window);
        screen->resize(size);
        window.show();
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::processEvents();
        }
        // Saved ahead of the checks, so the picture is there even when the ASSERT below ends the
        // test.
        saveSheet(window, QStringLiteral("apertura-%1x%2").arg(size.width()).arg(size.height()));
        auto *open = window.findChild<QWidget *>(QStringLiteral("open-shift-submit"));
        ASSERT_NE(open, nullptr);
        // If the visible part is as high as the button itself, nothing covers or cuts it from top
        // to bottom.
        EXPECT_EQ(shownRect(open, window).height(), open->height())
            << "the way to open stands whole in sight from the start";
        EXPECT_EQ(overlappingWidgets(window), QStringList());
        EXPECT_EQ(textsOverRunningContent(window), QStringList());
        EXPECT_EQ(cutTexts(window), QStringList());
        EXPECT_EQ(controlsOutOfReach(window), QStringList());
        // Tab may scroll a part into view, so something below the fold passes as long as moving
        // the focus brings it into sight.
        EXPECT_EQ(partsNeverInSightByTab(window), QStringList());
    }
}

// Inside the sentence the weekday is written as Spanish writes it there, in lowercase.
TEST(PendingCutTexts, theDateInsideTheExplanationReadsAsPartOfTheSentence)
{
    PendingCutScreenInput input{QStringLiteral("Abarrotes Lupita"),
                                QStringLiteral("Luz Vega"),
                                QStringLiteral("Memo Paz"),
                                QDateTime(QDate(2026, 12, 12), QTime(10, 0)),
                                false,
                                {},
                                {},
                                {}};
    // 12 December 2026 is a Saturday, written "sábado" here. The sentence ends with "a. m." and
    // its point closes it, so no second one follows before "Cuenta".
    EXPECT_EQ(
        pendingCutExplanation(input),
        QStringLiteral("El turno de Memo Paz está abierto desde el sábado 12 de diciembre · 10:00 a. m. "
                       "Cuenta el cajón y haz su corte para empezar limpio: el siguiente turno abre con lo "
                       "que cuentes."));
}

// Work without a shift is offered for what the shop really keeps: with inventory off the line does
// not name it.
TEST_F(CashSheets, theOpeningsLineForWorkWithoutAShiftNamesInventoryOnlyWhileItIsKept)
{
    for (const bool inventory : {true, false}) {
        SCOPED_TRACE(inventory ? "inventory on" : "inventory off");
        QWidget window;
        window.resize(1280, 800);
        LOverlay::install(&window);
        // The helper has no parameter for inventory, so the field is set afterwards, before the
        // input is moved into the screen.
        OpenShiftScreenInput input = smallShopsOpening([] {});
        input.inventoryKept = inventory;
        auto *screen = new OpenShiftScreen(std::move(input), &window);
        screen->resize(window.size());
        window.show();
        QApplication::processEvents();
        auto *line = window.findChild<LTextLabel *>(QStringLiteral("open-shift-without-line"));
        ASSERT_NE(line, nullptr);
        // The whole sentence is compared: with inventory off its comma has to go as well, which
        // leaves "Productos, reportes y ajustes".
        EXPECT_EQ(line->text(),
                  inventory ? QStringLiteral("Productos, inventario, reportes y ajustes no necesitan turno.")
                            : QStringLiteral("Productos, reportes y ajustes no necesitan turno."));
    }
}
