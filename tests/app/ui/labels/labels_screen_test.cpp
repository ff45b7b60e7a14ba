/*
 * Runs the label screen in a test window with real clicks and key presses, and checks what reaches
 * the printers. The fixture's open() builds a ThermalPrinter on a transport that keeps its jobs in
 * memory, and gives the screen functions for searching, assigning codes, asking permission and
 * putting out sheets. Those functions read the fixture's fields when they are called, so a test
 * can change an answer between two clicks. Page printers are the exception: they must be set
 * before open(). After each action the tests let the window settle and look widgets up again by
 * name, since a redraw may have replaced them.
 */
#include "ui/labels/labels_screen.h"

#include "app/ui/design/design_fixture.h"
#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "support/fake_timers.h"
#include "support/screen_sheet.h"
#include "ticket/printer_transport.h"
#include "ticket/thermal_printer.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/table/l_row.h"
#include "ui/design/tokens/l_text_label.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <sstream>

namespace {

// A network label printer that keeps each job; from job `failFrom` on it says it did not answer.
class CapturingLink final : public PrinterTransport
{
public:
    QCoro::Task<> send(QString, QByteArray bytes) override
    {
        // The number of jobs kept so far is the index of the one being sent. With failFrom at 2,
        // jobs 0 and 1 are kept and the third throws before it is stored. The exception stays in
        // the task and comes out where the sender awaits it.
        if (failFrom && static_cast<int>(jobs.size()) >= *failFrom) {
            throw PrinterException(QStringLiteral("La impresora no contestó."));
        }
        jobs.push_back(bytes);
        co_return;
    }
    QCoro::Task<std::vector<DiscoveredPrinter>> discover() override { co_return {}; }

    std::vector<QByteArray> jobs;
    std::optional<int> failFrom;
};

Product product(const char *id, const char *code, const char *description)
{
    Product made;
    made.id = QString::fromLatin1(id);
    made.code = QString::fromLatin1(code);
    made.description = QString::fromUtf8(description);
    made.price = 1250;
    made.unit = QStringLiteral("unit");
    return made;
}

class LabelsScreenTest : public DesignFixture
{
protected:
    LabelsScreenTest()
    {
        // Only p1 has a code a scanner reads; the other four are the ones a new internal code is
        // offered for.
        products = {product("p1", "7501055300846", "Leche entera"), product("p2", "QS-1", "Queso Oaxaca"),
                    product("p3", "123", "Pan de caja"), product("p4", "A4", "Jamón"),
                    product("p5", "B5", "Crema")};
    }

    // The screen on a printer that is configured on the capturing link, or on none.
    LabelsScreen *open(bool configured = true)
    {
        auto owned = std::make_unique<CapturingLink>();
        // The transport is owned by the printer from here on, so this plain pointer is good only
        // until the next open() replaces that printer.
        link = owned.get();
        PrinterTransports transports;
        transports.emplace(PrinterLinkKind::network, std::move(owned));
        PrinterSettings settings;
        if (configured) {
            settings.link = PrinterLinkKind::network;
            settings.deviceId = QStringLiteral("127.0.0.1:9100");
        }
        printer =
            std::make_unique<ThermalPrinter>(std::move(transports), timers, currencies, console, settings);
        LabelsScreenInputs inputs;
        // The typed text is ignored: the whole list comes back whatever is searched, so rows stay
        // put while a test types.
        inputs.search = [this](const QString &) { return products; };
        inputs.assign = [this](const std::vector<Product> &given) {
            // Noted before the failure below, so a failed assignment is counted here too.
            assigned.push_back(given);
            if (assignFails) {
                throw StateError(QStringLiteral("se acabaron los códigos internos"));
            }
            std::vector<Product> coded = given;
            for (std::size_t at = 0; at < coded.size(); ++at) {
                // Eleven digits, the position counted from 1 and a closing 0 make 13 digits: the
                // first product gets 2900000000010. The last digit is not a computed check digit,
                // and the position must stay below 10 to keep the length.
                coded[at].code = QStringLiteral("29000000000%1").arg(at + 1) + QLatin1Char('0');
            }
            return coded;
        };
        inputs.allowCreate = [this](QPointer<QWidget>) -> QCoro::Task<bool> { co_return allowed; };
        inputs.businessName = QStringLiteral("Abarrotes El Sol");
        // Decided once, while the screen is built: a test that wants page outputs fills
        // pagePrinters before it calls open().
        if (pagePrinters) {
            inputs.openPrinterSettings = [](QWidget *) {};
            inputs.pagePrinters = [this]() -> QCoro::Task<QStringList> { co_return *pagePrinters; };
            inputs.putSheet = [this](QPointer<QWidget>, std::vector<SheetLabel> labels,
                                     std::optional<QString> printerName) -> QCoro::Task<SheetPutOut> {
                // Stored before the failure below, so the list counts attempts and not only sheets
                // that went out.
                sheets.push_back({std::move(labels), std::move(printerName)});
                if (sheetFails) {
                    throw PrinterException(QStringLiteral("La impresora «Oficina» no aceptó las etiquetas."));
                }
                co_return sheetAnswer;
            };
        }
        QWidget *window = makeWindow({1280, 800});
        auto *screen = new LabelsScreen(std::move(inputs), *printer, currencies, window);
        screen->resize(window->size());
        screen->show();
        settle();
        return screen;
    }

    // Returns the last visible widget of that name and type, or null. Hidden ones are passed over
    // because several widgets can share a name, for example when a redraw has put a new one beside
    // the old.
    template <typename T = QWidget> T *find(const QString &key) const
    {
        T *found = nullptr;
        for (T *candidate : _window->findChildren<T *>(key)) {
            if (candidate->isVisible()) {
                found = candidate;
            }
        }
        return found;
    }

    void click(const QString &key)
    {
        QWidget *target = find(key);
        // A failed ASSERT leaves only this function. The calling test goes on, so its later checks
        // may fail as a consequence of the missing widget.
        ASSERT_NE(target, nullptr) << key.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        settle();
    }

    // A missing label and one of another type both give an empty text, so a wrong name shows up as
    // a failed comparison and not as a crash.
    QString textOf(const QString &key) const
    {
        if (auto *label = find<LTextLabel>(key)) {
            return label->text();
        }
        return {};
    }

    QString subtitle() const { return textOf(QStringLiteral("labels-subtitle")); }

    // The catalogue, the timers and the console stream are declared ahead of the printer that is
    // given them. Members are destroyed in reverse order, so the printer goes first.
    CurrencyCatalog currencies;
    FakeTimerFactory timers;
    std::ostringstream console;
    // Not owned, and null until open() has run.
    CapturingLink *link = nullptr;
    std::unique_ptr<ThermalPrinter> printer;
    std::vector<Product> products;
    // One entry for each call to assign, holding the products it was given.
    std::vector<std::vector<Product>> assigned;
    bool allowed = true;
    bool assignFails = false;
    // The computer's page printers; none leaves the screen without page outputs.
    std::optional<QStringList> pagePrinters;
    // The labels of each sheet run with the name of the page printer; no name means a PDF.
    std::vector<std::pair<std::vector<SheetLabel>, std::optional<QString>>> sheets;
    // What the next sheet run answers: a text can carry the path of the saved PDF, and nullopt
    // stands for a save the user cancelled.
    SheetPutOut sheetAnswer = QString();
    bool sheetFails = false;
};

TEST_F(LabelsScreenTest, printsEachCopyInTheOrderPicked)
{
    LabelsScreen *screen = open();
    EXPECT_EQ(screen->logic().subtitle(), QStringLiteral("Escoge los productos"));
    // Picked as p3, p1, p2 and not in list order, so a run that followed the list would put the
    // milk first. With the extra copies they stand at 1, 2 and 3, which makes 6.
    click(QStringLiteral("label-row-p3"));
    click(QStringLiteral("label-row-p1"));
    click(QStringLiteral("label-row-p2"));
    click(QStringLiteral("label-more-p1"));
    click(QStringLiteral("label-more-p2"));
    click(QStringLiteral("label-more-p2"));
    EXPECT_EQ(screen->logic().subtitle(), QStringLiteral("3 productos · 6 etiquetas"));
    EXPECT_EQ(find<LPrimaryButton>(QStringLiteral("labels-print"))->text(), QStringLiteral("Imprimir 6"));

    click(QStringLiteral("labels-print"));
    ASSERT_EQ(link->jobs.size(), 6U);
    // The copies of one product leave together, and the products follow in picking order.
    const char *expected[] = {"Pan de caja",  "Leche entera", "Leche entera",
                              "Queso Oaxaca", "Queso Oaxaca", "Queso Oaxaca"};
    for (std::size_t at = 0; at < 6; ++at) {
        EXPECT_TRUE(link->jobs[at].contains(expected[at])) << at;
    }
    EXPECT_EQ(screen->logic().message(), QStringLiteral("Se imprimieron 6 etiquetas."));
    EXPECT_FALSE(screen->logic().messageIsError());
    EXPECT_FALSE(screen->logic().busy());
    EXPECT_EQ(screen->logic().picks().size(), 3U) << "the picks stay for another run";
}

TEST_F(LabelsScreenTest, saysWhereARunStoppedAndWhenThereIsNoPrinter)
{
    LabelsScreen *screen = open();
    click(QStringLiteral("label-row-p1"));
    // One from the pick and three more make 4 copies.
    for (int more = 0; more < 3; ++more) {
        click(QStringLiteral("label-more-p1"));
    }
    // Set after open(), which creates the link. Two jobs are kept and the third is refused, hence
    // 2 of 4.
    link->failFrom = 2;
    click(QStringLiteral("labels-print"));
    EXPECT_EQ(screen->logic().message(), QStringLiteral("Se imprimieron 2 de 4: la impresora no contestó."));
    EXPECT_TRUE(screen->logic().messageIsError());
    EXPECT_NE(find<QWidget>(QStringLiteral("labels-message")), nullptr);
    EXPECT_TRUE(find<LPrimaryButton>(QStringLiteral("labels-print"))->isEnabled()) << "busy ends";

    // A second open() brings a new printer and a new, empty link. The check for no jobs further
    // down therefore speaks of this run and not of the two labels printed before.
    LabelsScreen *unset = open(false);
    click(QStringLiteral("label-row-p2"));
    click(QStringLiteral("labels-print"));
    EXPECT_EQ(unset->logic().message(),
              QStringLiteral("Sin impresora: las etiquetas se escribieron en la consola."));
    EXPECT_FALSE(unset->logic().messageIsError());
    EXPECT_NE(console.str().find("Queso Oaxaca"), std::string::npos);
    EXPECT_TRUE(link->jobs.empty());
}

TEST_F(LabelsScreenTest, assignsCodesAfterPermissionAndConfirmation)
{
    LabelsScreen *screen = open();
    for (const char *id : {"p1", "p2", "p3", "p4", "p5"}) {
        click(QStringLiteral("label-row-") + QLatin1String(id));
    }
    // A second copy for p2, so that the end of the test can show the count surviving the change of
    // code.
    click(QStringLiteral("label-more-p2"));
    // Four of the five picks: p1 already has a scannable code and is left out.
    EXPECT_EQ(find<LSecondaryButton>(QStringLiteral("labels-assign"))->text(),
              QStringLiteral("Generar código interno (4)"));

    // Refused: no question and nothing assigned.
    allowed = false;
    // Permission is asked before the dialog opens, so a refusal leaves the overlay without a
    // route.
    click(QStringLiteral("labels-assign"));
    EXPECT_EQ(_overlay->routes().size(), 0);
    allowed = true;

    // Cancelled: nothing assigned.
    click(QStringLiteral("labels-assign"));
    ASSERT_EQ(_overlay->routes().size(), 1);
    EXPECT_NE(find(QStringLiteral("labels-assign-dialog")), nullptr);
    // Escape goes to whatever has the focus, or to the window when nothing has it, because
    // keyClick needs a widget.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : _window.get(),
                    Qt::Key_Escape);
    settle();
    EXPECT_TRUE(assigned.empty());

    // This time the button is worked by keyboard, so the focus check below covers a redraw that
    // replaces the very button holding the focus.
    find(QStringLiteral("labels-assign"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    click(QStringLiteral("labels-assign-confirm"));
    // Three presses of the button, one assignment: the refused and the cancelled rounds never
    // reached the assign function.
    ASSERT_EQ(assigned.size(), 1U);
    ASSERT_NE(QApplication::focusWidget(), nullptr) << "the redraw keeps a focus for the next key";
    EXPECT_TRUE(QApplication::focusWidget()->isVisible());
    ASSERT_EQ(assigned[0].size(), 4U);
    EXPECT_EQ(assigned[0][0].id, QStringLiteral("p2"));
    EXPECT_EQ(screen->logic().message(), QStringLiteral("4 códigos generados."));
    EXPECT_FALSE(screen->logic().messageIsError());
    EXPECT_EQ(screen->logic().copiesOf(QStringLiteral("p2")), 2) << "the copies stay";
    // p2 was picked second, so it sits at index 1 here, but it was first among the four products
    // handed over and so has the code ending in 10.
    EXPECT_EQ(screen->logic().picks()[1].product.code, QStringLiteral("2900000000010"));
}

TEST_F(LabelsScreenTest, aFailedAssignmentIsARedMessageAndEndsTheWait)
{
    LabelsScreen *screen = open();
    click(QStringLiteral("label-row-p2"));
    assignFails = true;
    click(QStringLiteral("labels-assign"));
    click(QStringLiteral("labels-assign-confirm"));
    // The exception's own text becomes the message, and the pick keeps its old code.
    EXPECT_EQ(screen->logic().message(), QStringLiteral("se acabaron los códigos internos"));
    EXPECT_TRUE(screen->logic().messageIsError());
    EXPECT_FALSE(screen->logic().busy());
    EXPECT_EQ(screen->logic().picks()[0].product.code, QStringLiteral("QS-1"));
}

TEST_F(LabelsScreenTest, looksRightAtThreeWidths)
{
    LabelsScreen *screen = open();
    click(QStringLiteral("label-row-p1"));
    click(QStringLiteral("label-row-p2"));
    for (const int width : {1280, 800, 500}) {
        resizeWindow({width, 800});
        screen->resize(width, 800);
        settle();
        // The preview control under this name is there only below 600 pixels, so among these
        // widths only 500 shows it.
        EXPECT_EQ(find(QStringLiteral("labels-preview")) != nullptr, width < 600) << width;
        EXPECT_NE(find(QStringLiteral("labels-print")), nullptr);
        saveSheet(*screen, QStringLiteral("labels-%1").arg(width));
    }
}

} // namespace

// Picking by keys redraws the page: the row keeps the focus and the list keeps its scroll, so the
// next key lands where the cashier was (it used to fall out of the screen, also while typing).
TEST_F(LabelsScreenTest, keysPickARowAndTheFocusAndScrollStayOnIt)
{
    // Forty more rows make the list taller than its viewport; without them there would be no
    // scroll position to lose. They are added before open() so that the first drawing has them.
    for (int more = 0; more < 40; ++more) {
        products.push_back(product(QStringLiteral("q%1").arg(more).toLatin1().constData(), "QX", "Pan"));
    }
    LabelsScreen *screen = open();
    find(QStringLiteral("labels-search"))->setFocus();
    settle();
    for (const char key : std::string("Pan")) {
        // The focused widget is asked for again at each letter. If a redraw dropped the focus
        // after the P, the next letters would miss the field and the text would not read Pan.
        QTest::keyClick(QApplication::focusWidget(), key);
        settle();
    }
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("labels-search"))->text(), QStringLiteral("Pan"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("labels-without-barcode"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("label-row-p1"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_EQ(screen->logic().picks().size(), 1U);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("label-row-p1"));

    auto *scroll = find<QScrollArea>(QStringLiteral("labels-list-scroll"));
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const int bottom = scroll->verticalScrollBar()->value();
    // Guards the last check: in a list that fits its viewport, 0 would equal 0 and prove nothing.
    ASSERT_GT(bottom, 0);
    find(QStringLiteral("label-row-q39"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_EQ(screen->logic().picks().size(), 2U);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("label-row-q39"));
    // The scroll area is looked up again because the redraw after the key may have built a new
    // one.
    EXPECT_EQ(find<QScrollArea>(QStringLiteral("labels-list-scroll"))->verticalScrollBar()->value(), bottom);
}

// The list is one keyboard stop: arrows walk the rows, plus and minus set the copies, Tab reaches
// the print button without passing every row, and Enter prints.
TEST_F(LabelsScreenTest, theListIsOneKeyboardStopAndTabReachesPrint)
{
    LabelsScreen *screen = open();
    find(QStringLiteral("label-row-p1"))->setFocus();
    // Sends one key to the focused widget, waits for the redraw and returns the name of whatever
    // has the focus then, so a single comparison checks where a key leads.
    const auto press = [this](int key) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        settle();
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("label-row-p2"));
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("label-row-p1"));
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("label-row-p1")) << "the first row stays";
    press(Qt::Key_Space);
    press(Qt::Key_Plus);
    press(Qt::Key_Plus);
    // Space picks the row with 1 copy, two plus keys make 3 and the minus leaves 2, which is also
    // the number of jobs expected after Enter.
    EXPECT_EQ(press(Qt::Key_Minus), QStringLiteral("label-row-p1"));
    EXPECT_EQ(screen->logic().copiesOf(QStringLiteral("p1")), 2);
    // p1 has a scannable code, so no button for assigning codes stands between the list and the
    // print button.
    EXPECT_EQ(press(Qt::Key_Tab), QStringLiteral("labels-print"));
    press(Qt::Key_Return);
    EXPECT_EQ(link->jobs.size(), 2U);
    find(QStringLiteral("label-row-p3"))->setFocus();
    // From the third row, Shift+Tab leaves the list at once and does not pass over the second and
    // first rows.
    EXPECT_EQ(press(Qt::Key_Backtab), QStringLiteral("labels-without-barcode"));
}

// Sheets of labels reach an office printer or a PDF by keys alone: Tab from the print button to the
// outputs, Space chooses, Shift+Tab back and Enter prints; each copy goes onto the sheets in order.
TEST_F(LabelsScreenTest, aSheetOfLabelsGoesToAPagePrinterOrAPdfChosenByKeys)
{
    // Must come before open(), which offers the page outputs only if this is set.
    pagePrinters = QStringList{QStringLiteral("Oficina")};
    LabelsScreen *screen = open();
    find(QStringLiteral("label-row-p1"))->setFocus();
    const auto press = [this](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
        settle();
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    // Two copies of p1 and one of p2 are picked by keys; these are the three labels every run
    // below puts out.
    press(Qt::Key_Space);
    press(Qt::Key_Plus);
    press(Qt::Key_Down);
    press(Qt::Key_Space);
    EXPECT_NE(find(QStringLiteral("labels-printer-settings")), nullptr);
    ASSERT_EQ(press(Qt::Key_Tab), QStringLiteral("labels-assign")) << "Queso has no scannable code";
    ASSERT_EQ(press(Qt::Key_Tab), QStringLiteral("labels-print"));
    ASSERT_EQ(press(Qt::Key_Tab), QStringLiteral("labels-to-ticket-printer"));
    ASSERT_EQ(press(Qt::Key_Tab), QStringLiteral("labels-to-printer-Oficina"));
    EXPECT_EQ(press(Qt::Key_Space), QStringLiteral("labels-to-printer-Oficina"));
    EXPECT_EQ(screen->logic().output(),
              (LabelsOutput{LabelsOutput::Kind::pagePrinter, QStringLiteral("Oficina")}));
    EXPECT_EQ(find(QStringLiteral("labels-printer-settings")), nullptr)
        << "the ticket printer's settings only";
    // Two steps back: from the page printer to the ticket printer's choice, then to the print
    // button.
    press(Qt::Key_Backtab);
    ASSERT_EQ(press(Qt::Key_Backtab), QStringLiteral("labels-print"));
    press(Qt::Key_Return);

    ASSERT_EQ(sheets.size(), 1U);
    EXPECT_EQ(sheets[0].second, QStringLiteral("Oficina"));
    QStringList codes;
    for (const SheetLabel &label : sheets[0].first) {
        codes.append(label.code);
        EXPECT_EQ(label.businessName, QStringLiteral("Abarrotes El Sol"));
    }
    // Copies are written out one by one in picking order. A code without bars, such as QS-1, still
    // gets its label.
    EXPECT_EQ(codes, (QStringList{QStringLiteral("7501055300846"), QStringLiteral("7501055300846"),
                                  QStringLiteral("QS-1")}));
    EXPECT_EQ(textOf(QStringLiteral("labels-message")),
              QStringLiteral("3 etiquetas mandadas a la impresora."));
    EXPECT_TRUE(link->jobs.empty()) << "nothing went to the ticket printer";

    find(QStringLiteral("labels-to-pdf"))->setFocus();
    press(Qt::Key_Space);
    // The answer is read when the button is pressed, so it can be set after the screen was opened.
    sheetAnswer = QStringLiteral("/home/caja/etiquetas.pdf");
    click(QStringLiteral("labels-print"));
    ASSERT_EQ(sheets.size(), 2U);
    EXPECT_EQ(sheets[1].second, std::nullopt) << "no printer: a PDF";
    EXPECT_EQ(textOf(QStringLiteral("labels-message")),
              QStringLiteral("3 etiquetas guardadas en /home/caja/etiquetas.pdf."));

    sheetAnswer = std::nullopt;
    click(QStringLiteral("labels-print"));
    // The earlier message has to go as well: after a cancelled save no message widget is left.
    EXPECT_EQ(find(QStringLiteral("labels-message")), nullptr) << "a cancelled save says nothing";

    sheetFails = true;
    click(QStringLiteral("labels-print"));
    EXPECT_NE(find<LNote>(QStringLiteral("labels-message")), nullptr) << "in red";
    EXPECT_FALSE(screen->logic().busy()) << "the buttons work again";
    EXPECT_TRUE(screen->logic().messageIsError());
    // The text of the exception is shown as it came.
    EXPECT_EQ(*screen->logic().message(), QStringLiteral("La impresora «Oficina» no aceptó las etiquetas."));

    find(QStringLiteral("labels-to-ticket-printer"))->setFocus();
    press(Qt::Key_Space);
    click(QStringLiteral("labels-print"));
    // These are the first jobs this link gets: the four sheet runs before, one of them cancelled
    // and one failed, left it empty.
    EXPECT_EQ(link->jobs.size(), 3U) << "back on the ticket printer";
}
