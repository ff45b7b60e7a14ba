/*
 * Renders sample states of the buttons, icons, switches, fields, brand marks, dialogs and
 * first-run frames into named pictures. Five tests pass save() a lambda that fills one column of
 * captions and rows. The dialog and boot tests instead make a window per size and call
 * savePicture() themselves, because their layout is to be compared across sizes. Handlers are
 * stubs: where one is present it makes a control look usable, and leaving it out is how the
 * disabled look is requested. The test bodies hold no EXPECT of their own.
 */
#include "design_sheet.h"

#include "ui/brand_logo/brand_logo.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_key_hint.h"
#include "ui/line_icon/line_icon.h"
#include "ui/qr_view/qr_view.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

TEST_F(DesignSheet, buttons)
{
    save(QStringLiteral("buttons"), {1100, 760}, [](QVBoxLayout &column) {
        column.addWidget(
            caption(QStringLiteral("PRIMARIO: cobro, azul, marino, peligro · deshabilitado · compacto")));
        QList<QWidget *> primaries;
        // Writing std::pair without template arguments turns each label into a const char pointer.
        // The four pairs then have one common type even though the labels differ in length, which
        // the braced list needs to compile.
        for (const auto &[tone, label] :
             {std::pair{LButtonTone::charge, "Cobrar"}, std::pair{LButtonTone::blue, "Guardar"},
              std::pair{LButtonTone::navy, "Registrar"}, std::pair{LButtonTone::danger, "Eliminar"}}) {
            primaries << new LPrimaryButton({.label = label,
                                             .onPressed = press,
                                             .keyHint = "F12",
                                             .icon = {.markup = LIcons::check()},
                                             .tone = tone});
        }
        column.addWidget(row(primaries));
        QList<QWidget *> disabled;
        // Goes through the same four tones as above, this time without onPressed, so each disabled
        // button can be compared with its active twin in the row before.
        for (const LButtonTone tone :
             {LButtonTone::charge, LButtonTone::blue, LButtonTone::navy, LButtonTone::danger}) {
            disabled << new LPrimaryButton({.label = "Guardando…",
                                            .keyHint = "Enter",
                                            .icon = {.markup = LIcons::printer()},
                                            .tone = tone});
        }
        // Joins the row of disabled buttons but has a handler, so it is drawn active. Its label
        // contains digits and separators to show how figures look in the compact size.
        disabled << new LPrimaryButton({.label = "Compacto 1,234.50", .onPressed = press, .compact = true});
        column.addWidget(row(disabled));
        column.addWidget(
            caption(QStringLiteral("SECUNDARIO: normal, acento, peligro, deshabilitado · botón atrás")));
        // One option is changed per button against the plain form, so a difference in the picture
        // can be traced to a single setting. "Sin acción" keeps its icon but has no handler.
        column.addWidget(
            row({new LSecondaryButton({.label = "Cancelar", .onPressed = press, .keyHint = "Esc"}),
                 new LSecondaryButton({.label = "Ver detalle", .onPressed = press, .accent = true}),
                 new LSecondaryButton({.label = "Vaciar",
                                       .onPressed = press,
                                       .icon = {.markup = LIcons::close()},
                                       .danger = true}),
                 new LSecondaryButton({.label = "Sin acción", .icon = {.markup = LIcons::pause()}}),
                 new LSecondaryButton({.label = "Compacto", .onPressed = press, .compact = true}),
                 new LBackButton({.label = "Volver", .onPressed = press})}));
        column.addWidget(caption(QStringLiteral("SOBRE OSCURO")));
        // The row is painted on navy. The last button is enabled and goes without onDark, while
        // the other three set it; keep that contrast when adding variants here.
        column.addWidget(
            row({new LSecondaryButton({.label = "Pausar", .onPressed = press, .onDark = true}),
                 new LSecondaryButton({.label = "Deshabilitado", .onDark = true}),
                 new LPrimaryButton({.label = "Sin acción", .tone = LButtonTone::blue, .onDark = true}),
                 new LPrimaryButton({.label = "Entrar", .onPressed = press, .tone = LButtonTone::blue})},
                LPalette::navy));
        column.addWidget(
            caption(QStringLiteral("ICONO (cuadrado, redondo, sin acción) · ENLACE · ETIQUETA LARGA")));
        // 200 pixels cannot hold this label together with an icon and a key hint, so the picture
        // shows what gives way. The width is set on the button itself, since a row would otherwise
        // be free to grant it more.
        auto *narrow = new LPrimaryButton({.label = "Una etiqueta muy larga que no cabe",
                                           .onPressed = press,
                                           .keyHint = "F12",
                                           .icon = {.markup = LIcons::receipt()}});
        narrow->setFixedWidth(200);
        // The lock button leaves out the handler, and so does the second link; they show the
        // inactive look of the two kinds. The link colours are given by the caller.
        column.addWidget(
            row({new LIconButton(
                     {.icon = {.markup = LIcons::printer()}, .onPressed = press, .tooltip = "Imprimir"}),
                 new LIconButton({.icon = {.markup = LIcons::pencil()}, .onPressed = press, .round = true}),
                 new LIconButton({.icon = {.markup = LIcons::lock()}}),
                 new LLinkButton({.label = "Olvidé mi PIN",
                                  .onPressed = press,
                                  .colour = QColor::fromRgba(LPalette::accent),
                                  .icon = {.markup = LIcons::key()}}),
                 new LLinkButton({.label = "Enlace apagado", .colour = QColor::fromRgba(LPalette::accent)}),
                 narrow}));
        auto *wide = new LPrimaryButton({.label = "Cobrar $1,250.00",
                                         .onPressed = press,
                                         .keyHint = "F12",
                                         .tone = LButtonTone::charge,
                                         .height = 58,
                                         .fullWidth = true});
        column.addWidget(caption(QStringLiteral("ANCHO COMPLETO")));
        // Added straight to the column and not through row(), so the full width it asks for is
        // that of the sheet.
        column.addWidget(wide);
        column.addWidget(caption(QStringLiteral("PISTAS DE TECLA")));
        column.addWidget(row({new LKeyHint("Esc"), new LKeyHint("Enter"), new LKeyHint("F12"),
                              new LKeyHint("1", QColor::fromRgba(LPalette::accent))}));
    });
}

TEST_F(DesignSheet, icons)
{
    save(QStringLiteral("icons"), {1100, 420}, [](QVBoxLayout &column) {
        // The array takes its length from the list, so a new icon only has to be added here. At
        // size 40 the 25 icons already take 1000 of the sheet's 1100 pixels before any gap, so the
        // sheet may need widening too.
        const QString icons[] = {
            LIcons::printer(),  LIcons::warning(),      LIcons::info(),        LIcons::box(),
            LIcons::tag(),      LIcons::check(),        LIcons::key(),         LIcons::scale(),
            LIcons::lock(),     LIcons::search(),       LIcons::pencil(),      LIcons::download(),
            LIcons::filter(),   LIcons::chevronRight(), LIcons::chevronLeft(), LIcons::percent(),
            LIcons::pause(),    LIcons::receipt(),      LIcons::note(),        LIcons::camera(),
            LIcons::bolt(),     LIcons::cloud(),        LIcons::close(),       DesignIcons::cart(),
            DesignIcons::sync()};
        for (const qreal size : {18.0, 24.0, 40.0}) {
            column.addWidget(caption(QStringLiteral("TAMAÑO %1").arg(size)));
            QList<QWidget *> line;
            // Restarts for each size, which gives an icon the same tone index in each of the three
            // lines.
            int i = 0;
            for (const QString &icon : icons) {
                // Cycles through the five tones: icons 0, 5 and 10 share the first one. The
                // increment sits inside the expression, so the index is used once per icon and
                // must not be read again further down.
                const LTone tone = LTone(i++ % 5);
                // Only the middle size is drawn in tone colours; the other two use plain ink. The
                // largest size gets 1.5 instead of 1.8 as its last argument. Comparing these sizes
                // with == is exact, because 18, 24 and 40 have exact floating point values.
                line << new LineIcon(icon, size,
                                     QColor::fromRgba(size == 24 ? toneColors(tone).accent : LPalette::ink),
                                     size == 40 ? 1.5 : 1.8);
            }
            column.addWidget(row(line));
        }
        QList<QWidget *> tiles;
        for (int tone = 0; tone < 5; ++tone) {
            tiles << new LDialogIcon(LIcons::warning(), LTone(tone), 40);
        }
        // One tile at twice the size of the others, so the scaling of the icon inside its tile can
        // be judged.
        tiles << new LDialogIcon(LIcons::receipt(), LTone::green, 80);
        column.addWidget(caption(QStringLiteral("MOSAICOS DE DIÁLOGO")));
        column.addWidget(row(tiles));
    });
}

TEST_F(DesignSheet, switchesAndNotes)
{
    save(QStringLiteral("switches"), {900, 900}, [](QVBoxLayout &column) {
        column.addWidget(
            caption(QStringLiteral("FILAS: apagada, encendida, mixta, sin acción, con icono y tecla")));
        // Leaves value at its default, while the next row sets it to true; together they show the
        // off and the on state.
        column.addWidget(new LSwitchRow({.title = "Imprimir ticket al cobrar",
                                         .subtitle = "Se imprime en la impresora de tickets configurada.",
                                         .onChanged = [](bool) {}}));
        column.addWidget(new LSwitchRow({.title = "Entiendo que se pierde todo lo de esta caja",
                                         .value = true,
                                         .onChanged = [](bool) {},
                                         .keyHint = "F3"}));
        // The mixed state is a flag of its own beside value, as for a group in which some entries
        // are on and others off.
        column.addWidget(
            new LSwitchRow({.title = "Todos los departamentos", .onChanged = [](bool) {}, .mixed = true}));
        // On, but without onChanged. A disabled row thus still has to show its state.
        column.addWidget(new LSwitchRow(
            {.title = "Sin acción (deshabilitada)", .subtitle = "Dibujada al 55 %.", .value = true}));
        // The key hint slot holds a weight here, not a key. Changes to how hints are drawn
        // therefore also have to suit ordinary text.
        column.addWidget(new LSwitchRow({.title = "Báscula",
                                         .value = true,
                                         .onChanged = [](bool) {},
                                         .keyHint = "1,250 g",
                                         .icon = {.markup = LIcons::scale()}}));
        column.addWidget(caption(QStringLiteral("CASILLAS E INTERRUPTORES")));
        // The two mixed boxes carry opposite values, true and false, which shows whether value
        // still matters once mixed is set. The second one also has no handler, so it differs in
        // that respect as well.
        column.addWidget(row(
            {new LCheck({.onChanged = [](bool) {}}), new LCheck({.value = true, .onChanged = [](bool) {}}),
             new LCheck({.value = true, .onChanged = [](bool) {}, .mixed = true}),
             new LCheck({.value = false, .mixed = true}), new LToggle({.onChanged = [](bool) {}}),
             new LToggle({.value = true, .onChanged = [](bool) {}})}));
        column.addWidget(caption(QStringLiteral("FILAS DE AJUSTE (ancha y angosta)")));
        column.addWidget(new LSettingRow({.title = "Nombre del negocio",
                                          .description = "Aparece en el ticket y en los reportes.",
                                          .control = new QLineEdit(QStringLiteral("Abarrotes Lupita"))}));
        auto *narrowRow = new LSettingRow({.title = "Teléfono",
                                           .description = "Diez dígitos.",
                                           .control = new QLineEdit(QStringLiteral("55 1234 5678")),
                                           .noSeparator = true});
        // A maximum, not a fixed width: the row may still be narrower, but on this 900 pixel sheet
        // it cannot spread out like the one above, which brings up the narrow arrangement.
        narrowRow->setMaximumWidth(420);
        column.addWidget(narrowRow);
        column.addWidget(caption(QStringLiteral("NOTAS Y CAJAS")));
        // The same long text in five tones, so that colour is the main difference. Tone 2 alone
        // names an icon; the others leave the choice to the note.
        for (int tone = 0; tone < 5; ++tone) {
            column.addWidget(
                new LNote(QStringLiteral("Quedan 3 productos por contar: 1,204.50 en efectivo y 980.00 en "
                                         "tarjeta; revisa antes de cerrar el turno."),
                          LTone(tone), tone == 2 ? LIcons::check() : QString()));
        }
        // The value of the box is a widget supplied by the caller, so a key hint can serve to
        // display an amount.
        column.addWidget(new LInfoBox(QStringLiteral("Total del turno"), new LKeyHint("$12,480.00")));
    });
}

TEST_F(DesignSheet, fieldsAndChoices)
{
    // Created before save() because the lambda is what builds the fields, and the three pointers
    // are captured by reference for it. They start without a parent and get one inside.
    auto *name = new LTextController(QStringLiteral("Abarrotes Lupita"));
    // Shared by five fields below: the tax id, the note, the withdrawal, the weight and the
    // search. That works because nothing is typed in this test; a test that typed into one of them
    // would need separate controllers.
    auto *empty = new LTextController;
    auto *amount = new LTextController(QStringLiteral("1250.50"));
    save(QStringLiteral("fields-choices"), {900, 1050}, [&](QVBoxLayout &column) {
        // Gives the controllers to the sheet's window, so they are released with it. This depends
        // on save() having set _window before it calls the lambda.
        name->setParent(_window.get());
        empty->setParent(_window.get());
        amount->setParent(_window.get());
        column.addWidget(caption(QStringLiteral("CAMPOS DE TEXTO: normal, con error, con ayuda")));
        auto *fields = new QHBoxLayout;
        fields->addWidget(
            new LTextField({.fieldKey = "nombre", .controller = name, .label = "Nombre del negocio"}));
        // Has a hint and an error but no text, so the error is seen together with a placeholder.
        // The field after it has help text in place of the error.
        fields->addWidget(new LTextField({.fieldKey = "rfc",
                                          .controller = empty,
                                          .label = "RFC",
                                          .hint = "XAXX010101000",
                                          .error = "El RFC tiene 12 o 13 caracteres."}));
        fields->addWidget(new LTextField({.fieldKey = "nota",
                                          .controller = empty,
                                          .label = "Nota",
                                          .hint = "Opcional",
                                          .helpText = "Se imprime al pie del ticket."}));
        column.addLayout(fields);
        column.addWidget(caption(QStringLiteral("CAMPOS DE IMPORTE: normal, con error, sin etiqueta")));
        auto *money = new QHBoxLayout;
        money->addWidget(new LMoneyField({.fieldKey = "recibido",
                                          .controller = amount,
                                          .label = "Recibido",
                                          .helpText = "Cambio: $49.50",
                                          .prefix = "$",
                                          .hint = "0.00"}));
        // Carries a help text and an error at once, which makes the picture show which of the two
        // is displayed.
        money->addWidget(new LMoneyField({.fieldKey = "retiro",
                                          .controller = empty,
                                          .label = "Retiro",
                                          .helpText = "Ayuda",
                                          .error = "No alcanza el efectivo.",
                                          .prefix = "$",
                                          .hint = "0.00"}));
        // No label, help or error, a suffix instead of a prefix, and a figure size given by hand:
        // the bare form, as for a weight.
        money->addWidget(new LMoneyField(
            {.fieldKey = "peso", .controller = empty, .suffix = "kg", .hint = "0.350", .figureSize = 22}));
        column.addLayout(money);
        column.addWidget(
            new LSearchField({.fieldKey = "buscar", .controller = empty, .hint = "Nombre o teléfono…"}));
        column.addWidget(caption(QStringLiteral("CHIPS, PASTILLAS, SEGMENTOS")));
        // The selection is made by the value in the first slot, not by position, so 2 marks
        // "Importe" because that entry carries the value 2.
        column.addWidget(new LChoiceChips(
            {{1, "Porcentaje", "tipo-porcentaje"},
             {2, "Importe", "tipo-importe"},
             {3, "Precio final", "tipo-precio"}},
            2, [](const QVariant &) {}, 48));
        column.addWidget(new LChoicePills({{1, "Hoy", "hoy"},
                                           {2, "Ayer", "ayer"},
                                           {3, "7 días", "semana"},
                                           {4, "30 días", "mes"},
                                           {5, "Este año 2026", "anio"}},
                                          3, [](const QVariant &) {}));
        // 260 pixels for four segments is 65 each on average, too little for "Transferencia" at
        // its natural size, so the labels have to adapt.
        auto *shrunk = new LSegmented({{1, "Efectivo"}, {2, "Tarjeta"}, {3, "Transferencia"}, {4, "Vale"}}, 1,
                                      [](const QVariant &) {});
        shrunk->setFixedWidth(260);
        // Here value and position clearly differ: the selected 80 is the paper width stored in the
        // second entry. Passing an index such as 1 would match neither option.
        column.addWidget(row({new LSegmented({{58, "58 mm"}, {80, "80 mm"}}, 80, [](const QVariant &) {}),
                              shrunk, new LFilterPill({.label = "Sin acción", .height = 32})}));
        column.addWidget(caption(QStringLiteral("MOSAICOS DE MARCA")));
        auto *tiles = new QGridLayout;
        const char *names[] = {"Telcel", "Movistar", "AT&T", "CFE", "Izzi", "Megacable"};
        // The bound has to match the length of names. Division and remainder by 3 place the tiles
        // in rows of three: tile 4 goes to row 1, column 1. The index also picks the palette
        // entry, so the six tiles ask for six different ones.
        for (int i = 0; i < 6; ++i) {
            tiles->addWidget(new LBrandTile({.title = names[i],
                                             .subtitle = "Recargas y paquetes",
                                             .selected = i == 1,
                                             .onTap = press,
                                             .paletteIndex = i}),
                             i / 3, i % 3);
        }
        column.addLayout(tiles);
    });
}

TEST_F(DesignSheet, qrAndBrand)
{
    save(QStringLiteral("qr-brand"), {900, 420}, [](QVBoxLayout &column) {
        column.addWidget(caption(QStringLiteral("QR · SÍMBOLO (56, 44 al 16 %, 92 al 20 %) · LOGOTIPOS")));
        // A long content and a single letter give codes of different density at different sizes.
        // The lockup is built from a height, so heightForLockupWidth() turns the wanted width of
        // 168 into one.
        column.addWidget(
            row({new QrView(QStringLiteral("https://lumaro.mx/f/R1-000123"), 160, QStringLiteral("Factura")),
                 new QrView(QStringLiteral("A"), 100, QStringLiteral("A")), new BrandMark(56),
                 new BrandMark(44, 0.16), new BrandMark(92, 0.2),
                 new BrandLockup(BrandLockup::heightForLockupWidth(168), false)}));
        // The second argument is true for the lockups in this navy row and false for the one on
        // the light row above. The last lockup passes a height directly instead of deriving it
        // from a width.
        column.addWidget(
            row({new BrandLockup(BrandLockup::heightForLockupWidth(240), true),
                 new BrandLockup(BrandLockup::heightForLockupWidth(150), true), new BrandLockup(30.42, true)},
                LPalette::navy));
    });
}

TEST_F(DesignSheet, dialogsAndToasts)
{
    // A roomy window, a narrow one and a low one: the same dialog has to cope with little width
    // and with little height.
    for (const QSize size : {QSize(1000, 720), QSize(480, 760), QSize(900, 560)}) {
        SCOPED_TRACE(size.width());
        QWidget *window = makeWindow(size);
        // Fills the window edge to edge, hence the zero margins below, so the dialog and the toast
        // are seen over a page background.
        auto *screen = new Surface(LPalette::page);
        auto *outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(screen);
        // The builder creates its widgets when the dialog asks for them, so each pass gets a new
        // set. The return type is written out because the lambda would otherwise return an LDialog
        // pointer instead of the QWidget pointer it declares.
        showLDialog(window, [](LRoute &) -> QWidget * {
            LDialogSpec spec;
            spec.key = "ajuste-precio";
            spec.title = QStringLiteral("Cambiar el precio");
            spec.subtitle = QStringLiteral("Coca-Cola 600 ml · código 7501055300075");
            spec.headerExtra = new LFilterPill({.label = "3 sucursales", .selected = true, .height = 28});
            spec.body = {
                new LDialogIcon(LIcons::tag(), LTone::blue, 40),
                new LNote(QStringLiteral("El precio nuevo se aplica a partir de la siguiente venta."),
                          LTone::amber, LIcons::warning())};
            spec.side = {new LInfoBox(QStringLiteral("Precio actual"), new LKeyHint("$18.50"))};
            // Asks for the side content to stand next to the body. The request is the same in the
            // 480 pixel window, so that picture shows what becomes of it where there is little
            // room.
            spec.sideBySide = true;
            spec.actions = {new LSecondaryButton({.label = "Cancelar", .onPressed = press, .keyHint = "Esc"}),
                            new LPrimaryButton({.label = "Guardar", .onPressed = press, .keyHint = "Enter"})};
            spec.footerNote = QStringLiteral("Esc para cancelar · Enter para aplicar.");
            return new LDialog(spec);
        });
        // Shown after the dialog and while it is still open, so the picture tells how the two are
        // stacked. The toast lasts three seconds, so nothing slow should be put between this call
        // and savePicture().
        showLToast(window, QStringLiteral("Venta registrada. Cambio: $49.50"), LTone::green,
                   std::chrono::seconds(3), LToastAction{"after-sale-reimprimir", "Reimprimir", press});
        savePicture(QStringLiteral("dialog-%1x%2").arg(size.width()).arg(size.height()), window);
    }
    QWidget *window = makeWindow({800, 600});
    (new Surface(LPalette::page))->setParent(window);
    // Nothing presses a button here, so the answer handler can ignore its argument.
    showLConfirm(window,
                 {.title = "¿Vaciar el carrito?",
                  .message = "Se quitan los 12 productos de la venta en curso.",
                  .confirmLabel = "Vaciar",
                  .cancelKey = "no",
                  .confirmKey = "si"},
                 [](bool) {});
    // Long enough to need more than one line, unlike the toast above, and without an action. The
    // two toasts between them cover the short and the long form.
    showLToast(window,
               QStringLiteral("No se pudo imprimir el ticket: la impresora no responde. Revisa el cable y el "
                              "papel, y vuelve a intentarlo."),
               LTone::red, std::chrono::seconds(8));
    savePicture(QStringLiteral("confirm"), window);
}

TEST_F(DesignSheet, bootFrames)
{
    for (const QSize size : {QSize(1280, 800), QSize(480, 820)}) {
        SCOPED_TRACE(size.width());
        QWidget *window = makeWindow(size);
        auto *outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        QList<LBootStep> steps;
        // Labels and icons are parallel arrays: entry i of one belongs to entry i of the other. A
        // new step needs an entry in both, a higher loop bound, and a matching stepCount and "Paso
        // 2 de 7" text further down.
        const char *labels[] = {"Tu negocio", "Moneda",  "Impuestos", "Impresora",
                                "Báscula",    "Cajeros", "Listo"};
        const QString icons[] = {LIcons::box(),   LIcons::tag(), LIcons::percent(), LIcons::printer(),
                                 LIcons::scale(), LIcons::key(), LIcons::check()};
        for (int i = 0; i < 7; ++i) {
            steps << LBootStep{icons[i], QString::fromUtf8(labels[i])};
        }
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        column->addWidget(
            new LBootHeading(QStringLiteral("Paso 2 de 7"), QStringLiteral("¿En qué moneda cobras?"),
                             QStringLiteral("Los precios del catálogo y los tickets usan esta moneda.")));
        column->addWidget(new LBootGroupLabel(QStringLiteral("Moneda principal")));
        // Four kinds of mark: a selected currency code, a plain code, an icon with circularMark
        // turned off, and an option with neither code nor icon. The third also has a subtitle too
        // long for one line, which is why it asks for two; its string pieces are joined by the
        // compiler.
        column->addWidget(new LBootGrid(
            {new LBootOption({.title = "Peso mexicano",
                              .subtitle = "MXN · $",
                              .code = QStringLiteral("MXN"),
                              .selected = true,
                              .onTap = press}),
             new LBootOption(
                 {.title = "Dólar", .subtitle = "USD · US$", .code = QStringLiteral("USD"), .onTap = press}),
             new LBootOption({.title = "Varias cajas",
                              .subtitle = "Sincroniza con las "
                                          "demás cajas de la "
                                          "sucursal",
                              .icon = LIcons::cloud(),
                              .circularMark = false,
                              .onTap = press,
                              .subtitleLines = 2}),
             new LBootOption({.title = "Sin icono", .onTap = press})},
            2));
        column->addWidget(new LBootHint(QStringLiteral("Puedes cambiarla después en Ajustes › Moneda.")));
        // The first two buttons set their heights, 36 and 40, and the others take the default, so
        // the row also shows how unequal heights are aligned.
        column->addWidget(
            row({new LBootButton({.label = "Plano", .onPressed = press, .keyHint = "F2", .height = 36}),
                 new LBootButton({.label = "Primario",
                                  .onPressed = press,
                                  .tone = LBootButtonTone::primary,
                                  .keyHint = "Enter",
                                  .icon = LIcons::check(),
                                  .height = 40}),
                 new LBootButton({.label = "Cobro", .onPressed = press, .tone = LBootButtonTone::charge}),
                 new LBootButton({.label = "Enlace", .onPressed = press, .tone = LBootButtonTone::link}),
                 new LCodeText(QStringLiteral("R1-000123"), QColor::fromRgba(LPalette::ink), 13, 600)},
                LPalette::page));
        // The current step counts from 0, so the 1 given to the step list and to the footer stands
        // for "Paso 2 de 7" in the heading; the two have to change together. The content width of
        // 560 fits the 1280 window but is more than the 480 one has, so there the frame cannot
        // grant it.
        auto *frame =
            new LBootFrame({.sideItems = {new LBootSteps(steps, 1, QStringLiteral("Configuración inicial"))},
                            .sideBottom = new LBootHint(QStringLiteral("¿Dudas? Llama al 55 1234 5678.")),
                            .content = content,
                            .footer = new LBootFooter({.onBack = press,
                                                       .onNext = press,
                                                       .stepCount = 7,
                                                       .currentStep = 1,
                                                       .nextLabel = "Continuar",
                                                       .nextKey = "siguiente-paso"}),
                            .phoneTitle = QStringLiteral("Configuración inicial"),
                            .bootVersionText = QStringLiteral("0.6.1"),
                            .contentWidth = 560});
        outer->addWidget(frame);
        savePicture(QStringLiteral("boot-%1x%2").arg(size.width()).arg(size.height()), window);
    }
}
