/*
 * Renders sample states of the table, module, form, setup and signal widgets into named pictures.
 * The plain sheets hand save() a lambda that fills a vertical page, while tests that need several
 * states or window sizes call makeWindow(), drive the widgets with QTest clicks and keys, and call
 * savePicture() after each stage. One window passes through several stages, so the order of the
 * calls decides what a picture shows. The test bodies hold no EXPECT of their own; their result is
 * the pictures. Callbacks are stubs, and the sample data comes from the helpers in the anonymous
 * namespace.
 */
#include "design_sheet.h"
#include "domain/cash/currency_catalog.h"
#include "support/fake_clock.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/fields/l_contact_fields.h"
#include "ui/design/fields/l_expiry_field.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/frames/l_module.h"
#include "ui/design/frames/l_navigator.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/frames/l_setup.h"
#include "ui/design/overlay/l_menu.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/signal/l_signal_marks.h"
#include "ui/design/signal/l_signal_module.h"
#include "ui/design/signal/l_signal_pager.h"
#include "ui/design/signal/l_signal_tools.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/table/l_data_table_toolbar.h"
#include "ui/design/table/l_row.h"
#include "ui/design/table/l_scroll_arrows.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text.h"
#include "ui/line_icon/line_icon.h"

#include <QLineEdit>
#include <QTest>

// The sheets of the frames, blocks, signal family, fields and the data table.
namespace {

// Hands the controller its owner at birth, so a field spec can take the returned pointer inline
// and the test need not keep it. Leaving out the value gives a field with no text.
LTextController *text(QWidget *owner, const QString &value = {})
{
    return new LTextController(value, owner);
}

// Stacks the items in a new widget that starts without a parent. Adding an item to the layout
// makes the holder its Qt parent, so whoever takes the holder also takes the items. A gap of 0
// makes neighbours touch, as list rows and sheet lines need.
QWidget *column(const QList<QWidget *> &items, int gap = 8)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    // A layout's default margins come from the style; clearing them keeps the items flush with
    // whatever stands beside the holder.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    for (QWidget *item : items) {
        layout->addWidget(item);
    }
    return holder;
}

// Pins the minimum and maximum width at once, so the surrounding layout can neither stretch nor
// squeeze the item. It returns the same pointer, which lets the call sit inside an initializer
// list.
QWidget *fixedWidth(QWidget *item, int width)
{
    item->setFixedWidth(width);
    return item;
}

// Built during static initialisation, in practice before the application object exists, so the
// entries should stay plain data: strings, icons and callbacks. The third tool is disabled and has
// no action, which puts both looks into one menu.
const QList<STool> tools{{.id = QStringLiteral("products-export"),
                          .label = QStringLiteral("Exportar a Excel"),
                          .icon = LIcons::download(),
                          .action = [] {}},
                         {.id = QStringLiteral("catalogo"),
                          .label = QStringLiteral("Catálogo de inicio"),
                          .icon = LIcons::box(),
                          .action = [] {}},
                         {.id = QStringLiteral("edit"),
                          .label = QStringLiteral("Editar (sin permiso)"),
                          .icon = LIcons::pencil(),
                          .enabled = false}};

// A product list like the screens': name, department, stock tag and price.
LDataTableSpec productTable(int rows)
{
    // Static because the sortKey and buildRow lambdas below use it without a capture and run after
    // this function has returned. Eight names serve tables of greater length by wrapping: row 9
    // shows names[9 % 8], the second one.
    static const QStringList names{
        QStringLiteral("Café de olla 250 g"),     QStringLiteral("Leche entera 1 L"),
        QStringLiteral("Pan dulce concha"),       QStringLiteral("Refresco de cola 600 ml"),
        QStringLiteral("Tortillas de maíz 1 kg"), QStringLiteral("Niño envuelto"),
        QStringLiteral("Jabón de barra"),         QStringLiteral("Huevo blanco 12 piezas")};
    LDataTableSpec spec;
    // The order here is a contract with buildRow, which returns its cells in the same sequence:
    // name, department, stock, price. Adding a column means adding a cell at the same position.
    spec.columns = {
        {.label = QStringLiteral("Producto"),
         .flex = 3,
         .sortKey = [](int row) { return QVariant(names.at(row % names.size())); }},
        {.label = QStringLiteral("Departamento"), .flex = 2},
        {.label = QStringLiteral("Existencia"), .width = 130},
        {.label = QStringLiteral("Precio"), .width = 120, .alignEnd = true, .sortKey = [](int row) {
             // Evaluated from left to right, so row 8 gives 56 % 50 = 6. The price cell adds a
             // constant 10 and the cents to the same figure, so sorting by this key is the same as
             // sorting by the price shown.
             return QVariant(row * 7 % 50);
         }}};
    spec.rowCount = rows;
    spec.buildRow = [](int row) {
        // One row in three gets the amber tag, by the same row % 3 test that puts a row into the
        // "pocas" view below. Others show a count: row 4 reads 4 * 3 + 4 = 16 pieces. Change the
        // two tests together, or the filter and the tags disagree.
        QWidget *stock = row % 3 == 0
                             ? static_cast<QWidget *>(new LTag(QStringLiteral("Por agotarse"), LTone::amber))
                             : new LTag(QStringLiteral("%1 piezas").arg(row * 3 + 4), LTone::green);
        // Fresh cells are made on each call. Row 8, for instance, becomes the first name again,
        // "Abarrotes" because 8 is even, a green tag with 28 pieces and a price of 6 + 10, shown
        // as $16.50.
        return QList<QWidget *>{
            LDataTable::cellText(names.at(row % names.size())),
            LDataTable::cellText(row % 2 == 0 ? QStringLiteral("Abarrotes") : QStringLiteral("Lácteos")),
            stock, LDataTable::cellText(QStringLiteral("$%1.50").arg(row * 7 % 50 + 10), true)};
    };
    spec.emptyText = QStringLiteral("Todavía no hay productos");
    spec.selectedRow = 2;
    spec.onRowTap = [](int) {};
    spec.searchHint = QStringLiteral("Buscar producto");
    // Three parallel lists indexed by row. They need one entry per row, in the same order buildRow
    // uses, because the table cannot tell from them which row an entry belongs to.
    QStringList texts;
    QList<QSet<QString>> views;
    QStringList kinds;
    // Repeats the rules of buildRow in a form that can be filtered. Row 6 gets the seventh name,
    // the "pocas" view (6 % 3 == 0) and "abarrotes" (6 % 2 == 0), in line with its amber tag and
    // its department cell. With zero rows the lists stay empty.
    for (int i = 0; i < rows; ++i) {
        texts << names.at(i % names.size());
        views << QSet<QString>{i % 3 == 0 ? QStringLiteral("pocas") : QStringLiteral("surtidas")};
        kinds << (i % 2 == 0 ? QStringLiteral("abarrotes") : QStringLiteral("lacteos"));
    }
    spec.searchTexts = texts;
    spec.views = QList<LDataOption>{{"todos", "Todos"}, {"pocas", "Por agotarse"}, {"surtidas", "Surtidos"}};
    spec.rowViews = views;
    // The values are option ids, not labels, one per row. The tables test looks up menu entries by
    // object names that contain these ids, so renaming one here means renaming it there too.
    spec.groups = {{.id = QStringLiteral("departamento"),
                    .label = QStringLiteral("Departamento"),
                    .options = {{"abarrotes", "Abarrotes"}, {"lacteos", "Lácteos"}},
                    .values = kinds}};
    spec.countLabel = [](int count) { return QStringLiteral("%1 productos").arg(count); };
    spec.actions = {{.key = QStringLiteral("nuevo"),
                     .label = QStringLiteral("Nuevo"),
                     .icon = LIcons::box(),
                     .onPressed = [] {}}};
    return spec;
}

} // namespace

TEST_F(DesignSheet, signalFamily)
{
    // The lambda captures nothing, so caption, row and press must stay usable without a fixture
    // object. New rows have to fit the fixed 1280 by 980 sheet.
    save(QStringLiteral("signal"), {1280, 980}, [](QVBoxLayout &page) {
        page.addWidget(
            caption(QStringLiteral("SBTN: neutro, primario, verde, discreto, peligro, blanco · sólo icono · "
                                   "sin acción · tecla (escritorio)")));
        QList<QWidget *> buttons;
        // Pairs a tone with its label so that one loop builds the whole set with the same icon and
        // key hint; tone and label are then the only differences between these buttons.
        const std::pair<SBtnTone, const char *> tones[] = {
            {SBtnTone::neutral, "Neutro"}, {SBtnTone::primary, "Cobrar"},  {SBtnTone::green, "Abrir turno"},
            {SBtnTone::quiet, "Discreto"}, {SBtnTone::danger, "Eliminar"}, {SBtnTone::white, "Blanco"}};
        for (const auto &[tone, label] : tones) {
            buttons << new SBtn({.label = QString::fromUtf8(label),
                                 .icon = LIcons::check(),
                                 .onPressed = press,
                                 .tone = tone,
                                 .keyHint = QStringLiteral("F12")});
        }
        // Two variants the loop does not cover: a button with an icon and no label, and a primary
        // one with no handler, which shows the look of a button that cannot be pressed.
        buttons << new SBtn({.icon = LIcons::printer(), .onPressed = press, .tone = SBtnTone::neutral})
                << new SBtn({.label = QStringLiteral("Sin acción"), .tone = SBtnTone::primary});
        page.addWidget(row(buttons, LPalette::page));
        page.addWidget(caption(QStringLiteral("STAG · SKEY · SSWITCH · SSTEPPER · SBOLT · SILABEL")));
        // The first two switches have a handler and differ in state; the third is on but gets an
        // empty callback, so an active and an inactive "on" can be compared side by side.
        page.addWidget(row(
            {new STag(QStringLiteral("Neutro"), STagTone::neutral),
             new STag(QStringLiteral("Vencido"), STagTone::red),
             new STag(QStringLiteral("Por vencer"), STagTone::amber),
             new STag(QStringLiteral("Pagado"), STagTone::green),
             new STag(QStringLiteral("Nuevo"), STagTone::blue), new SKey(QStringLiteral("F11")),
             new SSwitch(true, [](bool) {}), new SSwitch(false, [](bool) {}), new SSwitch(true, {}),
             new SStepper({.text = QStringLiteral("12"), .onMinus = press, .onPlus = press, .textWidth = 54}),
             new SBolt(24, QColor::fromRgba(LPalette::accent)),
             new SiLabel(QStringLiteral("Sales Intelligence"))}));
        page.addWidget(
            caption(QStringLiteral("SSEG con conteos · SFIELD: vacío, con texto, resaltado, deshabilitado")));
        auto *holder = new QWidget;
        // The segment is chosen by value, not by position: 2 selects "Semana". The first entry
        // passes std::nullopt, so an entry without a count stands next to two that have one. The
        // last field is highlighted and disabled at once, which makes the picture show which of
        // the two looks wins.
        page.addWidget(row(
            {new SSeg({{1, QStringLiteral("Hoy"), std::nullopt, {}},
                       {2, QStringLiteral("Semana"), QStringLiteral("12"), {}},
                       {3, QStringLiteral("Mes"), QStringLiteral("48"), {}}},
                      2, [](const QVariant &) {}),
             fixedWidth(new SField({.controller = text(holder),
                                    .hint = QStringLiteral("Buscar"),
                                    .icon = LIcons::search()}),
                        200),
             fixedWidth(
                 new SField({.controller = text(holder, QStringLiteral("7501055300075")), .fontSize = 15}),
                 200),
             fixedWidth(
                 new SField({.controller = text(holder, QStringLiteral("Resaltado")), .highlighted = true}),
                 160),
             fixedWidth(new SField({.controller = text(holder, QStringLiteral("Deshabilitado")),
                                    .highlighted = true,
                                    .enabled = false}),
                        160)}));
        page.addWidget(caption(QStringLiteral("SLINE · SMONEY · SKPI · SSALESBARS · SRECOMMENDATION")));
        const Currency pesos = CurrencyCatalog::mxn();
        // The figures add up if amounts are read as hundredths: 1,180.00 less 50.00 (5000) leaves
        // 1,130.00 (113000). The discount is a positive amount whose sign comes from the prefix, a
        // true minus sign and not a hyphen, hence fromUtf8. The gap of 0 lets the lines touch.
        auto *lines = new SSheet(
            column({new SLine(QStringLiteral("Subtotal"), QStringLiteral("$1,180.00"), true),
                    new SLine(QStringLiteral("Descuento"),
                              new SMoney({.amount = 5000,
                                          .primary = pesos,
                                          .size = 13,
                                          .weight = 700,
                                          .colour = QColor::fromRgba(LPalette::danger),
                                          .prefix = QString::fromUtf8("−")})),
                    new SLine(QStringLiteral("Total"),
                              new SMoney({.amount = 113000, .primary = pesos, .size = 16, .weight = 800}))},
                   0),
            {14, 4, 14, 4});
        lines->setFixedWidth(320);
        QList<QWidget *> kpis;
        // The second tile is the narrow one, 150 against 210, yet holds the longer figure:
        // 987,654.32 against 12,345.50. That pairing forces the amount to shrink. The bars include
        // a zero, so an empty day is drawn next to the peak of 15.
        kpis << fixedWidth(
            new SKpi(
                {.label = QStringLiteral("Ventas de hoy"),
                 .figure = new SMoney(
                     {.amount = 1234550, .primary = pesos, .size = 21, .weight = 800, .codeScale = 0.58}),
                 .caption = QStringLiteral("32 tickets")}),
            210)
             << fixedWidth(new SKpi({.label = QStringLiteral("Por cobrar"),
                                     .figure = new SMoney({.amount = 98765432,
                                                           .primary = pesos,
                                                           .size = 21,
                                                           .weight = 800,
                                                           .codeScale = 0.58}),
                                     .caption = QStringLiteral("Se encoge sin agrandarse"),
                                     .captionColour = QColor::fromRgba(LPalette::danger)}),
                           150)
             << new SSalesBars({3, 8, 2, 12, 7, 0, 15}, 24, 5);
        page.addWidget(row({lines, column(kpis)}));
        page.addWidget(row(
            {fixedWidth(new SRecommendation(QStringLiteral("Sube el precio del café 5 %: se vende igual."),
                                            false, LIcons::bolt()),
                        380),
             fixedWidth(new SRecommendation(QStringLiteral("Consejo con otro icono."), false, LIcons::info()),
                        260),
             fixedWidth(
                 new SRecommendation(QStringLiteral("Se agota el jueves: pide hoy."), true, LIcons::bolt()),
                 300)}));
        page.addWidget(caption(QStringLiteral("SPAGER: escritorio, página 4 de 8 · primera de 3")));
        // The page number counts from 0 while first and last count from 1: page 3 with ten entries
        // a page covers 3 * 10 + 1 = 31 to 40, the fourth of eight pages.
        page.addWidget(
            new SPager({.first = 31, .last = 40, .total = 80, .page = 3, .pages = 8, .onPage = [](int) {}}));
        // The first page, where there is nothing to go back to. 25 entries at ten a page need
        // three pages, the last of them partly filled.
        page.addWidget(
            new SPager({.first = 1, .last = 10, .total = 25, .page = 0, .pages = 3, .onPage = [](int) {}}));
        // The empty list: first and last are both 0, and the page count stays at 1, not 0.
        page.addWidget(
            new SPager({.first = 0, .last = 0, .total = 0, .page = 0, .pages = 1, .onPage = [](int) {}}));
    });
}

TEST_F(DesignSheet, blocks)
{
    save(QStringLiteral("blocks"), {1100, 1000}, [](QVBoxLayout &page) {
        page.addWidget(caption(QStringLiteral("LPILL con punto / icono / control · LTAG por tono · LLABEL")));
        QList<QWidget *> pills;
        // Casts 0 to 4 to LTone, so the loop relies on the tones having consecutive values from 0.
        // A tone added at the end of the enum does not appear until the bounds of these loops are
        // raised.
        for (int tone = 0; tone < 5; ++tone) {
            pills << new LPill(QStringLiteral("Pill %1").arg(tone), LTone(tone), true);
        }
        for (int tone = 0; tone < 5; ++tone) {
            pills << new LTag(QStringLiteral("Tag %1").arg(tone), LTone(tone));
        }
        page.addWidget(row(pills));
        // The second pill carries a widget of its own, here a LineIcon, to show that the control
        // slot takes something other than text or a dot.
        page.addWidget(row({new LPill(QStringLiteral("Con icono"), LTone::blue),
                            new LPill(QStringLiteral("Con control"), LTone::green, false,
                                      new LineIcon(LIcons::cloud(), 13, Qt::darkGreen, 2)),
                            new LLabel(QStringLiteral("Método de pago"))}));
        page.addWidget(caption(QStringLiteral("LAVATAR (tono por nombre) · LICONTILE 34 y 52")));
        QList<QWidget *> avatars;
        // Chosen for how initials are derived: two words, one word, accented letters, blanks alone
        // with no letter to take, and an emoji. The emoji occupies two QChar units in a QString,
        // so taking the first unit alone would cut it in half. The accents and the emoji are also
        // why the text goes through fromUtf8.
        for (const char *name :
             {"Ana López", "Beto", "Carla Núñez", "Diego", "Élodie Zoë", "  ", "😀 Sonrisa"}) {
            avatars << new LAvatar(QString::fromUtf8(name), 38);
        }
        for (int tone = 0; tone < 5; ++tone) {
            // The last tile is drawn at 52 and the others at 34, so one row shows both sizes named
            // in the caption.
            avatars << new LIconTile(LIcons::receipt(), LTone(tone), tone == 4 ? 52 : 34);
        }
        page.addWidget(row(avatars));
        page.addWidget(caption(QStringLiteral("LCARD con filas · LAMOUNT · LEMPTY · LTEXT cortado")));
        // Three rows from full to bare: one that can be tapped, one that is also highlighted, and
        // one without subtitle, leading widget, action or divider. The gap of 0 keeps the divider
        // as the only separation between rows.
        auto *rows = column({new LRow({.title = QStringLiteral("Ana López"),
                                       .subtitle = QStringLiteral("Crédito disponible $1,500.00 · 3 compras"),
                                       .leading = new LAvatar(QStringLiteral("Ana López"), 38),
                                       .trailing = new LAmount({.text = QStringLiteral("$250.00"),
                                                                .size = 15,
                                                                .primaryCode = QStringLiteral("MXN")}),
                                       .onTap = press}),
                             new LRow({.title = QStringLiteral("Beto Ramírez (seleccionado)"),
                                       .subtitle = QStringLiteral("Debe desde el 3 de mayo"),
                                       .leading = new LAvatar(QStringLiteral("Beto Ramírez"), 38),
                                       .trailing = new LPill(QStringLiteral("Atrasado"), LTone::red, true),
                                       .onTap = press,
                                       .highlighted = true}),
                             new LRow({.title = QStringLiteral("Sin divisor ni acción"),
                                       .trailing = new LAmount({.text = QString::fromUtf8("—"),
                                                                .size = 15,
                                                                .primaryCode = QStringLiteral("MXN")}),
                                       .divider = false})},
                            0);
        auto *card = new LCard({.title = QStringLiteral("Clientes con saldo"),
                                .subtitle = QStringLiteral("Los que deben más de 30 días aparecen en rojo."),
                                .child = rows});
        card->setFixedWidth(480);
        auto *empty = new LCard({.child = new LEmpty(LIcons::box(), QStringLiteral("Sin productos"),
                                                     QStringLiteral("Agrega el primero con F4"))});
        empty->setFixedWidth(300);
        // The second amount is a dollar text while primaryCode is MXN, which sets a foreign
        // currency beside a home one. The last item is a product name held to 160 pixels, too
        // narrow for its 38 characters at size 14, so it has to be cut.
        auto *amounts = column(
            {new LAmount(
                 {.text = QStringLiteral("$1,234.50"), .size = 24, .primaryCode = QStringLiteral("MXN")}),
             new LAmount({.text = QStringLiteral("US$12.00 USD"),
                          .size = 18,
                          .colour = QColor::fromRgba(LPalette::secondaryText),
                          .primaryCode = QStringLiteral("MXN")}),
             fixedWidth(new LText(QStringLiteral("Refresco de cola sabor original 600 ml"), {.size = 14}),
                        160)});
        page.addWidget(row({card, empty, amounts}, LPalette::page));
        page.addWidget(
            caption(QStringLiteral("LHEADER ancho (600+) y angosto (599) · LSUBNAV · LARROWSCROLL")));
        page.addWidget(fixedWidth(
            new LHeader(
                {.title = QStringLiteral("Ajustes del negocio"),
                 .subtitle = QStringLiteral("Nombre, dirección y datos fiscales"),
                 .onBack = press,
                 .backLabel = QStringLiteral("Esc · Volver a la venta"),
                 .actions = {new SBtn(
                     {.label = QStringLiteral("Guardar"), .onPressed = press, .tone = SBtnTone::primary})}}),
            900));
        // 599 is one pixel below the limit of 600 named in the caption, so this header falls just
        // on the narrow side. The width must be pinned, because the sheet is 1100 wide and would
        // let the header grow past the limit.
        page.addWidget(
            fixedWidth(new LHeader({.title = QStringLiteral("Ajustes del negocio"),
                                    .subtitle = QStringLiteral("Nombre, dirección y datos fiscales"),
                                    .onBack = press,
                                    .backLabel = QStringLiteral("Esc · Volver a la venta")}),
                       599));
        page.addWidget(new LSubNav({{1, QStringLiteral("Resumen"), {}},
                                    {2, QStringLiteral("Movimientos"), {}},
                                    {3, QStringLiteral("Cortes"), {}}},
                                   2, [](const QVariant &) {}));
        // The pills need a common parent, since LArrowScroll takes a single widget to move. Zero
        // margins let the first pill start at the very edge of the strip.
        auto *chips = new QWidget;
        auto *chipRow = new QHBoxLayout(chips);
        chipRow->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 14; ++i) {
            chipRow->addWidget(new LPill(QStringLiteral("Departamento %1").arg(i + 1), LTone::neutral, true));
        }
        // Fourteen pills in 700 pixels would leave 50 for each, less than a label like
        // "Departamento 14" needs, so the strip has something to scroll.
        page.addWidget(fixedWidth(new LArrowScroll(chips, 220, QStringLiteral("departamentos")), 700));
    });
}

// Takes a filled table through sorting, paging and filtering in a wide and a narrow window, with
// one picture before the menu opens and one with filters set, and ends with a table that has no
// rows.
TEST_F(DesignSheet, tables)
{
    for (const QSize size : {QSize(1280, 800), QSize(480, 820)}) {
        // Adds the width to the message of any failure inside the loop, which otherwise would not
        // tell which of the two sizes it came from.
        SCOPED_TRACE(size.width());
        QWidget *window = makeWindow(size);
        auto *table = new LDataTable(productTable(40), window);
        // The window has no layout for the table, so it is placed by hand with a border of 16 on
        // each side: 1280 by 800 leaves 1248 by 768.
        table->setGeometry(QRect(QPoint(16, 16), size - QSize(32, 32)));
        // Needed because Qt keeps a child hidden when it is added to a parent that is already
        // visible.
        table->show();
        settle();
        // Index 3 is the price column, one of the two with a sortKey. The page is set after the
        // sort, so a jump back to the first page caused by sorting could not undo it.
        table->change([](LDataTableLogic &state) {
            state.tapSort(3);
            state.setPage(1);
        });
        savePicture(QStringLiteral("table-%1x%2").arg(size.width()).arg(size.height()), window);
        QTest::mouseClick(table->findChild<LDataTableToolbar *>()->filterButton(), Qt::LeftButton);
        settle();
        // The panel is asked for again before each click and its entry looked up by object name. A
        // pointer kept from an earlier step could be stale if a click made the menu rebuild its
        // contents.
        QTest::mouseClick(table->filterMenu().panel()->findChild<QWidget *>(QStringLiteral("filtro-pocas")),
                          Qt::LeftButton);
        settle();
        // The section has to be opened before its option is clicked in the next step. Swapping the
        // two could leave the second lookup without a widget to hit.
        QTest::mouseClick(
            table->filterMenu().panel()->findChild<QWidget *>(QStringLiteral("filtros-seccion-departamento")),
            Qt::LeftButton);
        settle();
        // Of the 40 rows, 14 are in "pocas" (0, 3, up to 39), and seven of those are also
        // "abarrotes" (0, 6, up to 36). These counts help when checking the picture against the
        // data.
        QTest::mouseClick(table->filterMenu().panel()->findChild<QWidget *>(
                              QStringLiteral("filtro-departamento-abarrotes")),
                          Qt::LeftButton);
        settle();
        savePicture(QStringLiteral("table-menu-%1x%2").arg(size.width()).arg(size.height()), window);
    }
    QWidget *window = makeWindow({900, 420});
    LDataTableSpec spec = productTable(0);
    // The height is then taken from sizeHint() below, so this has to be set before the table is
    // built from the spec. The width of 868 is 900 less 16 on both sides.
    spec.fitContent = true;
    auto *empty = new LDataTable(spec, window);
    empty->setGeometry(16, 16, 868, empty->sizeHint().height());
    empty->show();
    // With no rows the search cannot be what hides them. The picture therefore shows which message
    // the table gives when it is empty and a search text is present as well.
    QTest::keyClicks(empty->findChild<QLineEdit *>(QStringLiteral("tabla-buscar")), QStringLiteral("xyz"));
    savePicture(QStringLiteral("table-empty"), window);
}

// Walks one navigator through a module, its tools menu, a screen and a side sheet, saving a
// picture at each stop. Later stops are drawn over earlier ones, so a step inserted in the middle
// changes the pictures after it.
TEST_F(DesignSheet, modules)
{
    for (const QSize size : {QSize(1280, 720), QSize(480, 820)}) {
        SCOPED_TRACE(size.width());
        QWidget *window = makeWindow(size);
        auto *navigator = new LNavigator(window);
        navigator->setGeometry(window->rect());
        navigator->show();
        // A blank page goes in first, so the module is not the bottom of the stack when it is
        // pushed.
        navigator->push(new QWidget);
        auto *summary = new LTextLabel(QStringLiteral("128 productos · 6 por agotarse"),
                                       {.size = 13, .colour = QColor::fromRgba(LPalette::secondaryText)});
        summary->setMaxLines(1);
        auto *body = new LCard({.title = QStringLiteral("Cuerpo del módulo"), .child = new QWidget});
        // Above 500 pixels the module gets a drawer; the 480 window passes nullptr instead. The
        // two passes thus cover a module with a drawer and one without.
        auto *drawer = size.width() > 500
                           ? new LCard({.title = QStringLiteral("Cajón"), .child = new QWidget})
                           : nullptr;
        // The search controller needs an owner before the module exists, because the module is
        // built from a spec that already contains the field. This widget stands in until then.
        auto *holder = new QWidget;
        auto *module = new SModule(
            {.header = new SHeader(
                 {.title = QStringLiteral("Productos"),
                  .onBack = press,
                  .summary = summary,
                  .controls = {fixedWidth(new SField({.controller = text(holder),
                                                      .hint = QStringLiteral("Buscar"),
                                                      .icon = LIcons::search()}),
                                          240),
                               new SSeg({{1, QStringLiteral("Todos"), std::nullopt, {}},
                                         {2, QStringLiteral("Sin precio"), QStringLiteral("4"), {}}},
                                        1, [](const QVariant &) {})},
                  .actions = {new SBtn({.label = QStringLiteral("Nuevo"),
                                        .icon = LIcons::box(),
                                        .onPressed = press,
                                        .tone = SBtnTone::primary,
                                        .keyHint = QStringLiteral("F2")}),
                              new SToolsButton(
                                  {.tools = tools, .labelled = true, .name = QStringLiteral("productos")})}}),
             .body = body,
             .drawer = drawer});
        // Ties the holder, and the controller it owns, to the module's lifetime. It can only
        // happen here, once the module has been constructed.
        holder->setParent(module);
        navigator->push(module);
        settle();
        savePicture(QStringLiteral("module-%1x%2").arg(size.width()).arg(size.height()), window);
        // The name ends in "productos", the name given to SToolsButton above. If that one changes,
        // this lookup has to follow.
        QTest::mouseClick(module->findChild<QWidget *>(QStringLiteral("herramientas-productos")),
                          Qt::LeftButton);
        settle();
        savePicture(QStringLiteral("module-tools-%1x%2").arg(size.width()).arg(size.height()), window);
        // Escape goes to the topmost overlay, which at this point is the tools menu. Without it
        // the menu could still be open when the screen is pushed and end up in the next picture.
        QTest::keyClick(_overlay->topmost(), Qt::Key_Escape);
        auto *screen = new LScreen(
            {.title = QStringLiteral("Orden de compra"),
             .subtitle = QStringLiteral("Proveedor: Lácteos del Norte · 12 renglones"),
             .body = new LCard({.title = QStringLiteral("Renglones"), .child = new QWidget}),
             .actions = {new SBtn(
                 {.label = QStringLiteral("Enviar"), .onPressed = press, .tone = SBtnTone::primary})}});
        navigator->push(screen);
        settle();
        savePicture(QStringLiteral("screen-%1x%2").arg(size.width()).arg(size.height()), window);
        // Comes last because nothing closes the sheet again. The next pass starts with a new
        // window, so the open sheet does not reach its pictures.
        showSideSheet(
            window,
            [](LRoute &) {
                return new LCard({.title = QStringLiteral("Ficha de cliente"),
                                  .subtitle = QStringLiteral("Ana López · crédito $1,500.00"),
                                  .child = new QWidget});
            },
            QStringLiteral("ficha-cliente"));
        settle();
        savePicture(QStringLiteral("side-sheet-%1x%2").arg(size.width()).arg(size.height()), window);
    }
}

TEST_F(DesignSheet, setupFrames)
{
    for (const QSize size : {QSize(1280, 720), QSize(800, 900)}) {
        SCOPED_TRACE(size.width());
        QWidget *window = makeWindow(size);
        QList<QWidget *> cards;
        for (int i = 0; i < 3; ++i) {
            // Only the first card has a subtitle long enough for two lines. Cards of unequal
            // natural height show how the grid lines them up.
            auto *title =
                new LSetupTitle({.title = QStringLiteral("Opción %1").arg(i + 1),
                                 .subtitle = i == 0 ? QStringLiteral("Una explicación más larga que "
                                                                     "ocupa dos renglones en la tarjeta.")
                                                    : QStringLiteral("Corta"),
                                 .titleSize = 16,
                                 .gap = 4,
                                 .subtitleSize = 13});
            // The middle card is the chosen one, so it is drawn with an unchosen neighbour on both
            // sides.
            cards << new LChoiceCard(i == 1, title, press);
        }
        auto *content = new QWidget;
        content->setFixedWidth(520);
        auto *inner = new QVBoxLayout(content);
        inner->addWidget(
            new LStack({new LSetupTitle({.title = QStringLiteral("Abre el turno"),
                                         .subtitle = QStringLiteral("Cuenta el efectivo con el que "
                                                                    "empiezas el día.")}),
                        new LGrid(cards, 10)},
                       18));
        auto *frame = new LSetupFrame({.content = content}, window);
        frame->setGeometry(window->rect());
        frame->show();
        savePicture(QStringLiteral("setup-%1x%2").arg(size.width()).arg(size.height()), window);
    }
}

TEST_F(DesignSheet, forms)
{
    // A fixed date makes the expiry texts below mean the same on whatever day the test runs:
    // "21/5" is one day ahead of 20 May 2026. Noon keeps the moment far from midnight, so a small
    // time zone shift does not move the date.
    FakeClock clock(Timestamp::fromDateTime(QDateTime(QDate(2026, 5, 20), QTime(12, 0))));
    save(QStringLiteral("forms"), {1000, 900}, [&](QVBoxLayout &page) {
        auto *holder = new QWidget;
        // Adding the empty holder to the page gives it a parent, and the controllers it owns go
        // away together with the sheet.
        page.addWidget(holder);
        page.addWidget(caption(QStringLiteral("LSELECT: elegido, pista, con icono · LMENUBUTTON")));
        // The tax option stores 1600 for 16 %, that is, hundredths of a percent, and its 0 is a
        // real choice rather than "nothing chosen". The second select leaves the value out
        // altogether, which is what brings up its hint.
        page.addWidget(row(
            {fixedWidth(
                 new LSelect({.value = 1600,
                              .options = {{1600, QStringLiteral("IVA 16 %")}, {0, QStringLiteral("Exento")}},
                              .onChanged = [](const QVariant &) {},
                              .label = QStringLiteral("Tasa de impuesto")}),
                 260),
             fixedWidth(new LSelect({.options = {{1, QStringLiteral("Uno")}},
                                     .onChanged = [](const QVariant &) {},
                                     .hint = QStringLiteral("Elige un proveedor")}),
                        240),
             fixedWidth(new LSelect({.value = 2,
                                     .options = {{2, QStringLiteral("COM3 · 9600")}},
                                     .onChanged = [](const QVariant &) {},
                                     .icon = LIcons::scale()}),
                        240),
             new LMenuButton({.items = {{QStringLiteral("x"), QStringLiteral("Exportar"), {}, press}},
                              .buttonKey = QStringLiteral("tabla-mas"),
                              .tooltip = QStringLiteral("Más")})}));
        page.addWidget(caption(QStringLiteral("LPHONEFIELD · LEMAILFIELD con error y sugerencias")));
        page.addWidget(
            fixedWidth(new LPhoneField({.controller = text(holder, QStringLiteral("+1 (555) 123-4567")),
                                        .label = QStringLiteral("Teléfono"),
                                        .fieldKey = QStringLiteral("telefono")}),
                       420));
        // The error text is supplied by the spec and not worked out from the content; the doubled
        // @ is there so that text and message agree in the picture.
        auto *email = new LEmailField({.controller = text(holder, QStringLiteral("ana@@x")),
                                       .label = QStringLiteral("Correo"),
                                       .fieldKey = QStringLiteral("correo"),
                                       .error = QStringLiteral("Lleva una sola @")});
        page.addWidget(fixedWidth(email, 420));
        auto *suggesting = new LEmailField({.controller = text(holder),
                                            .label = QStringLiteral("Correo"),
                                            .hint = QStringLiteral("nombre@correo.com"),
                                            .fieldKey = QStringLiteral("correo-2")});
        page.addWidget(fixedWidth(suggesting, 420));
        page.addWidget(caption(QStringLiteral("LEXPIRYFIELD: vacío, en 1 día, no se entiende")));
        auto *expiries = new QWidget;
        auto *expiryRow = new QHBoxLayout(expiries);
        // No text, a day and month without a year, and a date that does not exist, since April has
        // 30 days.
        for (const char *typed : {"", "21/5", "31/4/27"}) {
            auto *field = new LExpiryField(clock, [](std::optional<QDate>) {});
            // The object name carries the text to be typed, so the deferred lambda below can find
            // each field's input without a separate list.
            field->setObjectName(QString::fromUtf8(typed));
            expiryRow->addWidget(field);
        }
        page.addWidget(expiries);
        // Queued, so the typing runs once events are processed, after this lambda has returned and
        // the page is filled. The pointers are captured by value because the local variables are
        // gone by then. With expiries as the context object, Qt drops the call if that widget is
        // destroyed first.
        QMetaObject::invokeMethod(
            expiries,
            [expiries, suggesting] {
                // The order in which the fields are found does not matter, as each one brings its
                // own text. For the empty text keyClicks sends no keys, so that field stays
                // untouched.
                for (auto *field : expiries->findChildren<LExpiryField *>()) {
                    QTest::keyClicks(field->input(), field->objectName());
                }
                // Done after the expiry fields so that the focus ends here. The text stops right
                // after the @, the point where a mail domain can be suggested.
                suggesting->input()->setFocus();
                QTest::keyClicks(suggesting->input(), QStringLiteral("ana@"));
            },
            Qt::QueuedConnection);
    });
}
