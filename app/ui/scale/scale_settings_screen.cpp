/*
 * Shows the scale settings as two cards and passes every choice to the logic object it owns. The
 * cards are not updated in place: a choice goes to the logic, the logic emits changed(), and
 * rebuild() discards both cards and makes them again from the logic's getters. Only the label test
 * field outlives a rebuild, moved out of the old card and into the new one. A failed save also
 * arrives as a signal of its own and is shown as a red toast.
 */
#include "ui/scale/scale_settings_screen.h"

#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>

namespace {

// Listed by hand, in the order the select offers them: a protocol added to the enum cannot be
// picked here until it is added to this list too.
const ScaleProtocol scaleProtocols[] = {ScaleProtocol::torrey, ScaleProtocol::mettler8217,
                                        ScaleProtocol::continuous};

} // namespace

ScaleSettingsScreen::ScaleSettingsScreen(ScaleSettingsRepository repository,
                                         const CurrencyCatalog &currencies, SerialPortListing listing,
                                         ScaleTestReader reader, std::function<void()> onBack,
                                         QWidget *parent)
    : QWidget(parent)
    , _logic(repository, currencies, std::move(listing), std::move(reader))
{
    setObjectName(QStringLiteral("scale-settings"));
    _content = lScrollingScreen(this, QStringLiteral("Báscula"), std::move(onBack));

    // Made before the first rebuild(), which already uses it. It starts without a parent and gets
    // one there.
    _labelTest = new QLineEdit;
    _labelTest->setObjectName(QStringLiteral("probar-etiqueta"));
    connect(_labelTest, &QLineEdit::returnPressed, this, [this] { _logic.testLabel(_labelTest->text()); });
    connect(&_logic, &ScaleSettingsLogic::changed, this, &ScaleSettingsScreen::rebuild);
    connect(&_logic, &ScaleSettingsLogic::saveFailed, this,
            [this](const QString &message) { showLToast(this, message, LTone::red); });
    // The first drawing is made by hand, since nothing has emitted changed() yet. Loading starts
    // only after the signals are connected, so the port list brings a redraw however soon it
    // arrives.
    rebuild();
    _logic.start();
}

void ScaleSettingsScreen::rebuild()
{
    // Asked before the field is moved, because changing a widget's parent hides it and takes its
    // focus away. Pressing Enter in the field causes a rebuild itself, so without this the focus
    // would be lost after each label tested.
    const bool typing = _labelTest->hasFocus();
    // Kept with its text and cursor across rebuilds, on the screen so that it never is a window.
    _labelTest->setParent(this);
    // Later, not now: the tap that caused this rebuild may still be running in one of them.
    while (QLayoutItem *item = _content->takeAt(0)) {
        // takeAt() hands over the layout item but not the widget it holds, so the two are freed
        // separately. The stretch at the end is an item without a widget.
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    _content->addWidget(labelCard());
    _content->addWidget(connectedCard());
    // Takes up the spare height so that the cards stay together at the top; the next rebuild
    // removes it along with them.
    _content->addStretch();
    if (typing) {
        _labelTest->setFocus();
    }
}

QWidget *ScaleSettingsScreen::labelCard()
{
    const EmbeddedBarcodeFormat &format = _logic.settings().barcode;
    QList<QWidget *> children;
    children.append(
        cardText(QStringLiteral("etiqueta-ayuda"),
                 QStringLiteral("La báscula etiquetadora imprime un código que empieza con 2 y lleva "
                                "el producto y el peso (o el importe). Copia aquí cómo está "
                                "programada la tuya."),
                 400));
    // The control works with text keys, and both directions treat anything other than "price" as
    // weight.
    auto *value = new LSegmented(
        {{QStringLiteral("weight"), QStringLiteral("Peso")},
         {QStringLiteral("price"), QStringLiteral("Importe")}},
        format.value == EmbeddedValue::price ? QStringLiteral("price") : QStringLiteral("weight"),
        [this](const QVariant &chosen) {
            _logic.chooseValue(chosen.toString() == QLatin1String("price") ? EmbeddedValue::price
                                                                           : EmbeddedValue::weight);
        });
    value->setObjectName(QStringLiteral("valor-etiqueta"));
    auto *valueRow = new QWidget;
    auto *valueLayout = new QHBoxLayout(valueRow);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    valueLayout->addWidget(value);
    // Takes the rest of the row, so the segmented control is not stretched across the card.
    valueLayout->addStretch();
    children.append(valueRow);
    // The option values are the code lengths themselves, so the stored length picks the shown
    // entry and the chosen one goes back as a number. Choosing 6 also makes the logic replace the
    // prefixes.
    children.append(
        new LSelect({.key = QStringLiteral("formato-clave"),
                     .value = format.codeLength,
                     .options = {{5, QStringLiteral("20–29 + clave de 5 dígitos (estándar GS1, Torrey)")},
                                 {6, QStringLiteral("2 + clave de 6 dígitos")}},
                     .onChanged = [this](const QVariant &chosen) { _logic.chooseCodeLength(chosen.toInt()); },
                     .label = QStringLiteral("Formato")}));
    // The decoration is new each time while the field inside is the lasting one. This works
    // because rebuild() has already taken the field out of the old card, which would otherwise
    // delete it along with itself.
    children.append(new LDecoratedInput(
        _labelTest, lInputDecoration({.label = QStringLiteral("Escanea una etiqueta para probar")})));
    // Shown only once it sits in its card: shown without a parent it would open a window of its own.
    _labelTest->show();
    // Empty until a first label is tested. The text is kept in the logic, so it comes back after
    // each rebuild.
    if (const std::optional<QString> &result = _logic.labelResult()) {
        children.append(cardText(QStringLiteral("resultado-etiqueta"), *result, 700));
    }
    return columnCard(QStringLiteral("ETIQUETA CON PESO"), children);
}

QWidget *ScaleSettingsScreen::connectedCard()
{
    const std::optional<QStringList> &ports = _logic.ports();
    QList<QWidget *> children;
    // No list yet and an empty list are different cases: the first means the listing is still
    // running, the second that it finished without a port or failed.
    if (!ports) {
        auto *loading = new QProgressBar;
        loading->setObjectName(QStringLiteral("cargando-puertos"));
        // A range from 0 to 0 turns the bar into a busy indicator, as the listing reports no
        // progress.
        loading->setRange(0, 0);
        loading->setTextVisible(false);
        children.append(loading);
    } else if (ports->isEmpty()) {
        children.append(
            cardText(QStringLiteral("sin-puertos"),
                     QStringLiteral("Esta caja no encuentra puertos serie. Si tu báscula sólo imprime "
                                    "etiquetas, no necesitas nada más."),
                     400));
    } else {
        // Called only with a loaded list, because portControls() reads it without checking.
        children.append(portControls());
    }
    return columnCard(QStringLiteral("BÁSCULA CONECTADA"), children);
}

QWidget *ScaleSettingsScreen::portControls()
{
    const ScaleSettings &settings = _logic.settings();
    const std::optional<QString> shown = _logic.shownPort();
    QList<LSelectOption> portOptions;
    // The empty entry is offered only while no listed port is saved, and choosePort() ignores its
    // empty text. Once a port is shown the entry is gone, so the port can be exchanged here but
    // not cleared.
    if (!shown) {
        portOptions.append({QString(), QStringLiteral("Escoge el puerto")});
    }
    for (const QString &port : *_logic.ports()) {
        portOptions.append({port, port});
    }
    QList<LSelectOption> protocolOptions;
    for (const ScaleProtocol protocol : scaleProtocols) {
        protocolOptions.append({scaleProtocolKey(protocol), scaleProtocolLabel(protocol)});
    }
    auto *controls = new QWidget;
    auto *layout = new QVBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(
        new LSelect({.key = QStringLiteral("puerto"),
                     .value = shown ? QVariant(*shown) : QVariant(),
                     .options = portOptions,
                     .onChanged = [this](const QVariant &chosen) { _logic.choosePort(chosen.toString()); },
                     .label = QStringLiteral("Puerto"),
                     .hint = QStringLiteral("Escoge el puerto")}));
    // Options carry the protocol's key rather than the enum value, so the stored value and the
    // chosen one must both pass through the key functions.
    layout->addWidget(new LSelect({.key = QStringLiteral("protocolo"),
                                   .value = scaleProtocolKey(settings.protocol),
                                   .options = protocolOptions,
                                   .onChanged =
                                       [this](const QVariant &chosen) {
                                           _logic.chooseProtocol(scaleProtocolFromKey(chosen.toString()));
                                       },
                                   .label = QStringLiteral("Protocolo")}));
    LPrimaryButtonSpec test{.key = QStringLiteral("probar-bascula"),
                            .label = _logic.isReading() ? QStringLiteral("Leyendo…")
                                                        : QStringLiteral("Probar lectura"),
                            .icon = LIcons::scale()};
    // With no port saved or a reading under way the button is left without an action. The
    // changed() sent at the start and at the end of a reading redraws it, so the label and the
    // action switch together.
    if (_logic.canTestReading()) {
        test.onPressed = [this] { _logic.testReading(); };
    }
    auto *button = new LPrimaryButton(test);
    button->setObjectName(test.key);
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    rowLayout->addWidget(button);
    // The result is cleared when a new test starts, so an old weight does not stand beside the
    // "Leyendo…" label. Either branch fills the rest of the row, which keeps the button at the
    // left.
    if (const std::optional<QString> &result = _logic.readingResult()) {
        rowLayout->addWidget(cardText(QStringLiteral("resultado-bascula"), *result, 600), 1);
    } else {
        rowLayout->addStretch(1);
    }
    layout->addWidget(row);
    return controls;
}

QWidget *makeScaleSettingsScreen(ScaleSettingsRepository repository, const CurrencyCatalog &currencies,
                                 SerialPortListing listing, ScaleTestReader reader,
                                 std::function<void()> onBack)
{
    // Made without a parent, so the caller owns the screen until it places it under another
    // widget.
    return new ScaleSettingsScreen(repository, currencies, std::move(listing), std::move(reader),
                                   std::move(onBack));
}
