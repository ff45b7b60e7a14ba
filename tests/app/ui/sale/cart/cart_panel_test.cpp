/*
 * Exercises the cart panel inside the whole sale screen, from an empty cart to a long one, at
 * phone and desk sizes. Tests fill the shared cart and the inputs, call open(), then scan, tap or
 * change the cart, and compare widgets found by object name with the cart's state. A change made
 * straight on the cart is followed by screen->redraw(), while scans and taps need no such call.
 * The later tests also check which widgets survive a change, by their addresses, and whether the
 * window's picture equals a fresh drawing.
 */
#include "app/ui/sale/sale_fixture.h"
#include "domain/sale/discount.h"
#include "l10n/money_format.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/sale/screen/sale_screen_logic.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <map>
#include <vector>

namespace {

// A key that names a label gives its own text; one that names a container gives the texts of the
// labels inside, joined with a bar. A missing widget and one without labels both give an empty
// string, so an empty result does not prove that the widget exists.
QString textIn(QWidget *root, const QString &key)
{
    auto *widget = root->findChild<QWidget *>(key);
    if (!widget) {
        return {};
    }
    if (auto *label = qobject_cast<LTextLabel *>(widget)) {
        return label->text();
    }
    QStringList texts;
    for (LTextLabel *label : widget->findChildren<LTextLabel *>()) {
        texts << label->text();
    }
    return texts.join(QLatin1Char('|'));
}

// A text as read, whatever kind of blank keeps its words together on screen.
bool hasText(QWidget *root, const QString &text)
{
    for (LTextLabel *label : root->findChildren<LTextLabel *>()) {
        // The whole text has to match: "3 piezas" is not found in "Subtotal · 3 piezas". Labels
        // that are hidden, or sit in a hidden part below the root, do not count.
        if (QString(label->text()).replace(QChar(0x00A0), QLatin1Char(' ')) == text
            && label->isVisibleTo(root)) {
            return true;
        }
    }
    return false;
}

// What the window holds on screen for a part of it, against a fresh drawing of that part: a part
// kept or moved in place must look exactly as if it had been drawn anew.
void expectShownAsAFreshDrawing(QWidget *window, QWidget *part)
{
    const QRect area(part->mapTo(window, QPoint()), part->size());
    // The screen is read before grab() has the widgets draw themselves anew, so the first picture
    // holds what earlier updates left there. Both are converted to RGB32 because images of
    // different formats do not compare as equal.
    const QImage kept = QGuiApplication::primaryScreen()
                            ->grabWindow(window->winId())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32)
                            .copy(area);
    const QImage fresh = window->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(area);
    EXPECT_EQ(kept, fresh) << part->objectName().toStdString()
                           << " on screen differs from a fresh drawing of it";
}

} // namespace

class CartPanel : public SaleFixture
{
protected:
    CartPanel()
    {
        inputs.functionActions = {{.id = QStringLiteral("customer"),
                                   .label = QStringLiteral("Cliente"),
                                   .keyLabel = QStringLiteral("F8")},
                                  {.id = QStringLiteral("discount"),
                                   .label = QStringLiteral("Descuento"),
                                   .keyLabel = QStringLiteral("F9")},
                                  {.id = QStringLiteral("sales_history"),
                                   .label = QStringLiteral("Historial"),
                                   .keyLabel = QStringLiteral("F11")}};
        inputs.tools = {{.id = QStringLiteral("change_price"), .label = QStringLiteral("Cambiar precio")},
                        {.id = QStringLiteral("hold"), .label = QStringLiteral("En espera")},
                        {.id = QStringLiteral("resume"), .label = QStringLiteral("Ventas en espera")}};
        // Reads the member each time it is called, so a test can change held while the screen is
        // open and redraw.
        inputs.heldCount = [this] { return held; };
    }

    void fillCart()
    {
        cart.add(catalogue.value(QStringLiteral("7501")), 2);
        cart.add(catalogue.value(QStringLiteral("200")), 1.25);
        cart.add(catalogue.value(QStringLiteral("7502")), 1);
    }

    int held = 0;
};

TEST_F(CartPanel, anEmptyCartInvitesTheFirstProduct)
{
    open();
    EXPECT_TRUE(hasText(screen, QStringLiteral("Sin productos")));
    EXPECT_TRUE(hasText(screen, QStringLiteral("Pasa el primer producto")));
    EXPECT_TRUE(hasText(screen, QStringLiteral("Subtotal · 0 piezas")));
    // These controls have to be absent altogether, not just hidden: findChild() would return a
    // hidden widget too.
    for (const char *absent :
         {"carrito-pausar", "carrito-cambiar-precio", "vaciar-carrito", "carrito-espera"}) {
        EXPECT_FALSE(screen->findChild<QWidget *>(QString::fromUtf8(absent))) << absent;
    }
    sheet(QStringLiteral("vacio-1280"));
}

TEST_F(CartPanel, showsTheNewestLineFirstWithItsQuantityAndPieces)
{
    fillCart();
    held = 3;
    open();
    // Rows carry the cart index in their names, so the line added last is renglon-2 and not
    // renglon-0.
    EXPECT_TRUE(textIn(screen, QStringLiteral("renglon-2")).startsWith(QStringLiteral("Arroz blanco")));
    EXPECT_TRUE(textIn(screen, QStringLiteral("renglon-1")).contains(QStringLiteral("Queso fresco")));
    EXPECT_TRUE(hasText(screen, QStringLiteral("3 piezas · 1.250 kg")))
        << "2 units and 1 unit, and what the bulk line weighs: cheese by the kilo is no piece";
    EXPECT_TRUE(hasText(screen, QStringLiteral("Subtotal · 3 piezas · 1.250 kg")));
    auto *heldButton = screen->findChild<SBtn *>(QStringLiteral("carrito-espera"));
    ASSERT_TRUE(heldButton);
    EXPECT_EQ(heldButton->spec().label, QStringLiteral("3"));
    const QString total = textIn(screen, QStringLiteral("carrito-total-monto"));
    EXPECT_TRUE(total.contains(QStringLiteral("289.00"))) << total.toStdString();
}

// Half a kilo of cheese is not "1 pieza" to the person paying for it: a cart of weighed goods
// reads in kilos in the header, the footer and the phone bar.
TEST_F(CartPanel, aCartOfWeighedGoodsReadsItsWeight)
{
    cart.add(catalogue.value(QStringLiteral("200")), 0.5);
    for (const QSize size : {QSize(1280, 800), QSize(480, 800)}) {
        SCOPED_TRACE(size.width());
        open(size);
        // Both sizes draw the same half kilo; above 500 the header and footer are read, below it
        // the bar of the phone. The last check looks for the exact text, so it would catch the
        // line being counted as one piece.
        if (size.width() > 500) {
            EXPECT_TRUE(hasText(screen, QStringLiteral("0.500 kg")));
            EXPECT_TRUE(hasText(screen, QStringLiteral("Subtotal · 0.500 kg")));
        } else {
            EXPECT_TRUE(hasText(screen, QStringLiteral("Carrito · 0.500 kg")));
        }
        EXPECT_FALSE(hasText(screen, QStringLiteral("1 pieza")));
    }
}

TEST_F(CartPanel, aTapSelectsALineAndItsBarRemovesIt)
{
    fillCart();
    open();
    auto *row = screen->findChild<QAbstractButton *>(QStringLiteral("renglon-1"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_EQ(screen->logic().selectedLine(), 1);
    sheet(QStringLiteral("seleccion-1280"));
    auto *remove = screen->findChild<QAbstractButton *>(QStringLiteral("quitar-renglon"));
    ASSERT_TRUE(remove);
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("cambiar-precio-renglon")));
    QTest::mouseClick(remove, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(cart.lines().size(), 2u);
    EXPECT_EQ(screen->logic().selectedLine(), std::nullopt);
}

TEST_F(CartPanel, changePriceWithoutASelectionAsksForALine)
{
    fillCart();
    open();
    // With no line selected the tool has nothing to work on, so the answer comes through the
    // notice of the sale logic.
    auto *change = screen->findChild<QAbstractButton *>(QStringLiteral("carrito-cambiar-precio"));
    ASSERT_TRUE(change);
    QTest::mouseClick(change, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(screen->logic().notice().text,
              QStringLiteral("Toca un producto del carrito para cambiarle el precio."));
}

TEST_F(CartPanel, highlightsTheFunctionsThatCarrySomething)
{
    fillCart();
    open();
    auto lit = [this](const char *key) {
        return screen->findChild<SBtn *>(QString::fromUtf8(key))->spec().tone == SBtnTone::neutral;
    };
    EXPECT_FALSE(lit("funcion-customer"));
    EXPECT_FALSE(lit("funcion-discount"));
    cart.setCustomerId(QStringLiteral("c-1"));
    cart.setRounding(CashRounding::fiftyCents);
    // This product makes the rounding matter: the filled cart comes to 289.00, already a multiple
    // of fifty cents, and 1.25 more gives 290.25, which is not.
    cart.add(product(QStringLiteral("p-x"), QStringLiteral("1"), QStringLiteral("Chicle"), 125), 1);
    screen->redraw();
    EXPECT_TRUE(lit("funcion-customer"));
    EXPECT_TRUE(lit("funcion-discount")) << "cash rounding alone changes the total";
    EXPECT_EQ(textIn(screen, QStringLiteral("funcion-sales_history")), QString()) << "a button, not a label";
    // The inputs label this function Historial, yet the button is expected to wear its own
    // wording.
    EXPECT_EQ(screen->findChild<SBtn *>(QStringLiteral("funcion-sales_history"))->spec().label,
              QStringLiteral("Devolución"));
}

TEST_F(CartPanel, syncedTextsAreShownAsPlainText)
{
    cart.add(product(QStringLiteral("p-html"), QStringLiteral("1"), QStringLiteral("<b>Pan</b> & <i>más</i>"),
                     500),
             1);
    cart.setNote(QStringLiteral("<img src=x>"));
    cart.setCustomerId(QStringLiteral("c-1"));
    inputs.customerLookup = [](const QString &) {
        return std::optional<CustomerBrief>({QStringLiteral("<u>Ana</u>"), 0});
    };
    open();
    EXPECT_TRUE(hasText(screen, QStringLiteral("<b>Pan</b> & <i>más</i>")));
    EXPECT_TRUE(hasText(screen, QStringLiteral("Nota: <img src=x>")));
    EXPECT_TRUE(hasText(screen, QStringLiteral("<u>Ana</u>")));
    // QLabel by default guesses whether its text is rich text and would render such tags. The
    // texts above were found in LTextLabel widgets, so an empty list of QLabel also shows that
    // LTextLabel is not one.
    EXPECT_TRUE(screen->findChildren<QLabel *>().isEmpty()) << "no rich-text capable labels";
}

TEST_F(CartPanel, rendersAtEveryWindowClass)
{
    struct Row
    {
        const char *name;
        QSize size;
        int cartWidth;
        bool scrolls;
    };
    // A cart width of 0 stands for the phone layout, where the panel is hidden until the cart bar
    // is tapped. Two rows share a width of 1000, and so a panel of 340; only their height, 700
    // against 540, decides that the second one scrolls.
    const Row rows[] = {{"telefono-400x760", {400, 760}, 0, false},
                        {"dividida-800x700", {800, 700}, 330, false},
                        {"media-1000x700", {1000, 700}, 340, false},
                        {"escritorio-1280x800", {1280, 800}, 396, false},
                        {"baja-1000x540", {1000, 540}, 340, true}};
    fillCart();
    cart.setNote(QStringLiteral("Entregar en la tarde"));
    inputs.taxTotal = [](const CartPricing &) { return qint64(2345); };
    inputs.pairFor = [this](const QStringList &) {
        return std::optional<Product>(catalogue.value(QStringLiteral("7502")));
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        open(row.size);
        screen->setNotice(QStringLiteral("No encontrado: 999"), NoticeTone::bad);
        settle();
        auto *panel = screen->findChild<QWidget *>(QStringLiteral("carrito"));
        ASSERT_TRUE(panel);
        if (row.cartWidth == 0) {
            EXPECT_FALSE(panel->isVisible()) << "the phone shows its cart bar";
            EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("ver-carrito"))->isVisible());
            sheet(QString::fromUtf8(row.name));
            QTest::mouseClick(screen->findChild<QAbstractButton *>(QStringLiteral("ver-carrito")),
                              Qt::LeftButton);
            settle();
            // Looked up again because opening the cart may have built another panel in place of
            // the hidden one.
            panel = screen->findChild<QWidget *>(QStringLiteral("carrito"));
            EXPECT_TRUE(panel->isVisible());
            EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("cerrar-carrito")));
            sheet(QString::fromUtf8(row.name) + QStringLiteral("-carrito"));
            continue;
        }
        EXPECT_EQ(panel->width(), row.cartWidth);
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("carrito-desplazable")) != nullptr,
                  row.scrolls);
        if (row.scrolls) {
            EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("renglones"))->height(), 180);
        }
        // The key hint on the charge button depends on the window's width: of these sizes only
        // 1280 is above 1100.
        EXPECT_EQ(screen->findChild<LPrimaryButton *>(QStringLiteral("cobrar"))->spec().keyHint.has_value(),
                  row.size.width() > 1100);
        sheet(QString::fromUtf8(row.name));
    }
}

TEST_F(CartPanel, theNoShiftBannerOffersToOpenTheShift)
{
    int opened = 0;
    inputs.sellingBlocked = true;
    // The counter is shared by both sizes and not reset between them, so one tap at each makes 2.
    inputs.openShift = [&] { ++opened; };
    for (QSize size : {QSize(1280, 800), QSize(420, 760)}) {
        open(size);
        auto *button = screen->findChild<QAbstractButton *>(QStringLiteral("sin-turno-abrir"));
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        sheet(QStringLiteral("sin-turno-%1").arg(size.width()));
    }
    EXPECT_EQ(opened, 2);
}

TEST_F(CartPanel, aLongCartMakesItsOlderRowsAsTheyScrollIntoView)
{
    // Indexes run from 0 to 59 and the newest is on top, so renglon-59 is made at once while
    // renglon-0, at the far end, is not there yet.
    for (int index = 0; index < 60; ++index) {
        cart.add(product(QStringLiteral("p-%1").arg(index), QString::number(index),
                         QStringLiteral("Producto %1").arg(index), 100),
                 1);
    }
    open();
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("renglon-59")));
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("renglon-0")));
    auto *lines = screen->findChild<QScrollArea *>(QStringLiteral("renglones"));
    ASSERT_TRUE(lines);
    // Scrolling to the end brings further rows, and these can lengthen the list, so the maximum is
    // read anew in each round. Ten rounds are the limit: a list that never gets to row 0 fails
    // instead of hanging.
    for (int round = 0; round < 10 && !screen->findChild<QWidget *>(QStringLiteral("renglon-0")); ++round) {
        settle();
        lines->verticalScrollBar()->setValue(lines->verticalScrollBar()->maximum());
    }
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("renglon-0")));
}

// The panel and its rows are kept across redraws: a change remakes only what it touched, and what
// stays must still be right (a kept row showing another line's product would sell the wrong one).
class KeptCartPanel : public CartPanel
{
protected:
    // Line n gets the code and price 100 + n, so index 3 has code 103 and costs 1.03. The product
    // also goes into the catalogue, so that a later scan of its code finds it.
    void fillWith(int lines)
    {
        for (int index = 0; index < lines; ++index) {
            const Product made = product(QStringLiteral("p-%1").arg(index), QString::number(100 + index),
                                         QStringLiteral("Producto %1").arg(index), 100 + index);
            catalogue[made.code] = made;
            cart.add(made, 1);
        }
    }

    QWidget *row(int index) const
    {
        return screen->findChild<QWidget *>(QStringLiteral("renglon-%1").arg(index));
    }

    // Every row on screen shows the line of its cart index, and no row names a line the cart lacks.
    void expectRowsMatchTheCart() const
    {
        // The pattern takes only names that end in a number, which leaves out parts of a row such
        // as renglon-importe.
        const QList<QWidget *> rows =
            screen->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^renglon-\\d+$")));
        for (QWidget *shown : rows) {
            const int index = shown->objectName().mid(8).toInt();
            // The bound is checked before the cart is read: a row left over from a longer cart
            // would otherwise index past its end.
            ASSERT_LT(index, static_cast<int>(cart.lines().size())) << shown->objectName().toStdString();
            QStringList texts;
            for (LTextLabel *label : shown->findChildren<LTextLabel *>()) {
                texts << label->text();
            }
            EXPECT_TRUE(texts.contains(cart.lines()[static_cast<std::size_t>(index)].product().description))
                << shown->objectName().toStdString() << " shows "
                << texts.join(QLatin1Char('|')).toStdString();
        }
    }
};

TEST_F(KeptCartPanel, aScanRemakesOnlyTheRowOfItsLine)
{
    fillWith(8);
    open();
    QWidget *panel = screen->findChild<QWidget *>(QStringLiteral("carrito"));
    QList<QWidget *> before;
    for (int index = 0; index < 8; ++index) {
        // Only addresses are kept. The row that is remade may be gone afterwards, so its old
        // pointer is compared and not followed.
        before << row(index);
    }
    scan(QStringLiteral("103"));
    settle();
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("carrito")), panel) << "the panel stays";
    for (int index = 0; index < 8; ++index) {
        if (index == 3) {
            EXPECT_NE(row(index), before[index]) << "the scanned line's row is new";
        } else {
            EXPECT_EQ(row(index), before[index]) << "row " << index << " kept";
        }
    }
    EXPECT_TRUE(textIn(row(3), QStringLiteral("renglon-importe")).contains(QStringLiteral("2.06")));
    EXPECT_TRUE(textIn(screen, QStringLiteral("carrito-total-monto")).contains(QStringLiteral("9.31")));
    expectRowsMatchTheCart();
}

TEST_F(KeptCartPanel, rowsFollowTheCartThroughAddsRemovalsAndEmptying)
{
    fillWith(5);
    open();
    struct Step
    {
        const char *what;
        std::function<void()> change;
        int lines;
    };
    // Each step starts from the cart the last one left. Five lines and a scan make 6; removing
    // index 2 moves 3, 4 and 5 down to 2, 3 and 4, so the 7501 line is at index 4 when
    // cart.remove(4) takes it out. Widgets are looked up inside the functions, as rows found at an
    // earlier step may be gone.
    const Step steps[] = {{"a new product adds a row on top", [this] { scan(QStringLiteral("7501")); }, 6},
                          {"removing a middle line moves the newer rows down an index",
                           [this] {
                               QTest::mouseClick(row(2), Qt::LeftButton, {}, QPoint(5, 5));
                               settle();
                               QTest::mouseClick(
                                   screen->findChild<QAbstractButton *>(QStringLiteral("quitar-renglon")),
                                   Qt::LeftButton);
                           },
                           5},
                          {"removing the newest line",
                           [this] {
                               cart.remove(4);
                               screen->redraw();
                           },
                           4},
                          {"emptying the cart",
                           [this] {
                               cart.clear();
                               screen->redraw();
                           },
                           0},
                          {"scanning again after empty", [this] { scan(QStringLiteral("7502")); }, 1}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        settle();
        ASSERT_EQ(static_cast<int>(cart.lines().size()), step.lines);
        expectRowsMatchTheCart();
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("carrito-vacio")) != nullptr, step.lines == 0);
        // With n lines the last index is n - 1, so a row named n would be one left behind.
        EXPECT_EQ(row(step.lines), nullptr) << "no row past the cart's end";
        if (step.lines > 0) {
            EXPECT_TRUE(row(step.lines - 1));
        }
    }
}

// The rows kept across new lines must show what a fresh drawing shows, whatever the list looked
// like before the new line: scrolled, with a taller selected row, after a removal, on a narrow window.
TEST_F(KeptCartPanel, newLinesLeaveTheListAsAFreshDrawingWould)
{
    struct Case
    {
        const char *what;
        QSize window;
        std::function<void()> before;
    };
    // Each case brings the list to a different state just before the scans. The cart has 20 lines,
    // so row 18 is the second from the top, and removing 19 takes the newest, leaving that index
    // to the first scanned line.
    const Case cases[] = {
        {"desk, list at its top", {1280, 800}, [] {}},
        {"narrow window", {800, 600}, [] {}},
        {"list scrolled part of a row",
         {1280, 800},
         [this] {
             screen->findChild<QScrollArea *>(QStringLiteral("renglones"))->verticalScrollBar()->setValue(30);
         }},
        {"list scrolled past the first rows",
         {1280, 800},
         [this] {
             screen->findChild<QScrollArea *>(QStringLiteral("renglones"))
                 ->verticalScrollBar()
                 ->setValue(200);
         }},
        {"a selected row",
         {1280, 800},
         [this] { QTest::mouseClick(row(18), Qt::LeftButton, {}, QPoint(5, 5)); }},
        {"after a removal",
         {1280, 800},
         [this] {
             cart.remove(19);
             screen->redraw();
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        cart.clear();
        catalogue.clear();
        fillWith(20);
        for (int extra = 0; extra < 3; ++extra) {
            const Product made =
                product(QStringLiteral("p-nuevo-%1").arg(extra), QString::number(900 + extra),
                        QStringLiteral("Nuevo %1").arg(extra), 2500);
            catalogue[made.code] = made;
        }
        open(test.window);
        settle();
        test.before();
        settle();
        // Found once and used for all three scans, which counts on the list widget itself staying
        // in place while its rows change.
        QWidget *lines = screen->findChild<QWidget *>(QStringLiteral("renglones"));
        ASSERT_TRUE(lines);
        for (const QString &code : {QStringLiteral("900"), QStringLiteral("901"), QStringLiteral("902")}) {
            SCOPED_TRACE(code.toStdString());
            scan(code);
            settle();
            expectRowsMatchTheCart();
            expectShownAsAFreshDrawing(window.get(), lines);
        }
    }
}

// A new line on top pushes the rows below it down without squeezing them into the list's old
// height first: squeezed, every row would be laid out and drawn once too small, then again at its
// own height, and the first picture after the scan would show the rows too short.
TEST_F(KeptCartPanel, aNewLineLaysEveryRowOutOnceAtTheHeightItKeeps)
{
    // Notes each size a row of the list is given while the scan is handled.
    class RowSizes final : public QObject
    {
    public:
        // Sizes in the order given, by row name. A row that is merely moved gets no resize event
        // and so has no entry.
        std::map<QString, std::vector<QSize>> given;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            static const QRegularExpression rowKey(QStringLiteral("^renglon-\\d+$"));
            if (event->type() == QEvent::Resize && rowKey.match(watched->objectName()).hasMatch()) {
                given[watched->objectName()].push_back(static_cast<QResizeEvent *>(event)->size());
            }
            // Lets the event go on to its row. Returning true would swallow it and so change the
            // very layout being measured.
            return false;
        }
    };
    for (const QSize window : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(window.width());
        cart.clear();
        fillWith(20);
        const Product made =
            product(QStringLiteral("p-nuevo"), QStringLiteral("900"), QStringLiteral("Nuevo"), 2500);
        catalogue[made.code] = made;
        open(window);
        settle();
        RowSizes sizes;
        // Set on the application, the filter also sees events of a row that does not exist yet. It
        // goes in after settle(), so sizes given while the screen opened are not counted.
        qApp->installEventFilter(&sizes);
        scan(QStringLiteral("900"));
        settle();
        qApp->removeEventFilter(&sizes);
        ASSERT_TRUE(row(20));
        EXPECT_EQ(sizes.given.count(QStringLiteral("renglon-20")), 1U) << "the new row is laid out";
        // One size, equal to the one the row has at the end, is the only list that passes: a first
        // size that is later corrected leaves two entries. Rows 0 to 19 appear here only if they
        // were resized.
        for (const auto &[key, given] : sizes.given) {
            auto *shown = screen->findChild<QWidget *>(key);
            ASSERT_TRUE(shown) << key.toStdString();
            EXPECT_EQ(given, std::vector<QSize>{shown->size()})
                << key.toStdString() << " was given " << given.size() << " sizes, first "
                << given.front().width() << "x" << given.front().height() << ", and keeps " << shown->width()
                << "x" << shown->height();
        }
    }
}

TEST_F(KeptCartPanel, aSelectionKeepsTheCashBlockAndTheHeaderFollowsTheHeldCount)
{
    fillWith(3);
    open();
    auto *charge = screen->findChild<QWidget *>(QStringLiteral("cobrar"));
    ASSERT_TRUE(charge);
    // Selecting a line changes no amount, so the charge button must be the same object as before,
    // not an equal one made anew.
    QTest::mouseClick(row(1), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("quitar-renglon")));
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("cobrar")), charge)
        << "same total, same cash block";
    // The button is missing while held is 0 and has to appear on a redraw alone, with no change to
    // the cart.
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("carrito-espera")));
    held = 2;
    screen->redraw();
    settle();
    auto *heldButton = screen->findChild<SBtn *>(QStringLiteral("carrito-espera"));
    ASSERT_TRUE(heldButton);
    EXPECT_EQ(heldButton->spec().label, QStringLiteral("2"));
}

// A scan shows its pieces, figures and cash amounts on the parts already there, and a change of
// their shape (the held sales' button, the cart emptied) makes them again: after each step the
// cart reads the cart's own figures, and the window shows what a fresh drawing of it shows, so no
// part kept in place still wears an old text.
TEST_F(CartPanel, eachScanShowsTheCartsFiguresAsAFreshDrawingWould)
{
    open({1280, 800});
    // Used through all the steps, so the test also depends on the panel itself never being
    // replaced, even when the cart is emptied.
    QWidget *panel = screen->findChild<QWidget *>(QStringLiteral("carrito"));
    ASSERT_TRUE(panel);
    struct Step
    {
        const char *what;
        std::function<void()> change;
    };
    // held stays at 1 from the fourth step on, so the last three steps run with a held sale in the
    // header.
    const Step steps[] = {{"a first line", [this] { scan(QStringLiteral("7501")); }},
                          {"a second product", [this] { scan(QStringLiteral("2*7502")); }},
                          {"a quantity raised", [this] { scan(QStringLiteral("7501")); }},
                          {"a held sale adds the header's button",
                           [this] {
                               held = 1;
                               screen->redraw();
                           }},
                          {"a scan after it", [this] { scan(QStringLiteral("7502")); }},
                          {"the cart emptied",
                           [this] {
                               cart.clear();
                               screen->redraw();
                           }},
                          {"a line again", [this] { scan(QStringLiteral("7502")); }}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        settle();
        // The expected amount comes from the cart at that moment, so the steps need no fixed
        // prices. The piece count is checked only while the cart has lines.
        EXPECT_EQ(textIn(screen, QStringLiteral("carrito-total-monto")),
                  formatMoney(cart.total(), currencies));
        if (!cart.isEmpty()) {
            EXPECT_TRUE(hasText(panel, screen->logic().countText()));
        }
        expectShownAsAFreshDrawing(window.get(), panel);
    }
}
