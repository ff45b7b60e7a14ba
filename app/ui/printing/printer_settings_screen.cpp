/*
 * Draws the printer settings page from the state of the logic and draws it again on each changed()
 * signal. A control calls a setter or start(), the logic changes and emits, and rebuild() throws
 * the old sections away and makes new ones. Only the three line edits are carried from one page to
 * the next, so they keep their text and cursor. Since the other controls are replaced, rebuild()
 * also puts back the scroll position and the keyboard focus, finding the new control by object
 * name; those names must stay the same from one rebuild to the next.
 */
#include "ui/printing/printer_settings_screen.h"

#include "services/detached_task.h"
#include "ticket/thermal_printer.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_form_keys.h"
#include "ui/design/table/l_row.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

namespace {

struct LinkChoice
{
    PrinterLinkKind link;
    const char *title;
    const char *description;
};

// The cards appear in this order. The texts are plain UTF-8 bytes, so they have to be read with
// QString::fromUtf8 to keep their accents.
const LinkChoice linkChoices[] = {
    {PrinterLinkKind::none, "Sin impresora", "El ticket no sale en papel."},
    {PrinterLinkKind::bluetooth, "Bluetooth", "La térmica de mostrador de 58 mm, emparejada al equipo."},
    {PrinterLinkKind::windows, "USB o puerto de Windows",
     "La impresora instalada en Windows, normalmente de 80 mm."},
    {PrinterLinkKind::network, "En red (Wi-Fi o cable)", "Impresora con IP propia, puerto 9100."},
};

LTextStyle greyText()
{
    return {.size = 13, .colour = QColor::fromRgba(LPalette::muted)};
}

QWidget *hint(const QString &text)
{
    auto *label = new LTextLabel(text, greyText());
    label->setMaxLines(0);
    return label;
}

// A selectable card: title, grey description, highlighted when chosen; without an action it is
// drawn disabled and ignores taps.
QWidget *choice(const QString &key, const QString &title, const QString &description, bool selected,
                std::function<void()> onTap)
{
    // Read before onTap is moved into the row below; a moved-from std::function can no longer be
    // relied on to tell whether there was an action.
    const bool enabled = static_cast<bool>(onTap);
    auto *row = new LRow({.key = key,
                          .title = title,
                          .subtitle = description,
                          .onTap = std::move(onTap),
                          .divider = false,
                          // The focus ring is drawn inside the row: the texts keep clear of it.
                          .horizontalInset = 12,
                          .highlighted = selected});
    // rebuild() looks for this name to give the focus back to the same card in the new page.
    row->setObjectName(key);
    row->setEnabled(enabled);
    if (!enabled) {
        auto *faded = new QGraphicsOpacityEffect(row);
        faded->setOpacity(0.55);
        row->setGraphicsEffect(faded);
    }
    return row;
}

QWidget *section(const QString &title, const QList<QWidget *> &children)
{
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *child : children) {
        // The layout hands each child to the inner widget, so the children are deleted together
        // with the section.
        layout->addWidget(child);
    }
    return new LCard({.title = title, .child = inner});
}

QWidget *sideBySide(const QList<QWidget *> &children, const QList<int> &stretches)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (qsizetype index = 0; index < children.size(); ++index) {
        // A child without a stretch of its own counts as 1. With {3, 1} the first child is given
        // three parts of the width for each one of the second.
        layout->addWidget(children[index], stretches.value(index, 1));
    }
    return row;
}

} // namespace

PrinterSettingsScreen::PrinterSettingsScreen(ThermalPrinter &printer, QString businessName,
                                             QString settingsPath, QWidget *parent)
    : QWidget(parent)
    , _logic(printer, std::move(businessName), std::move(settingsPath))
{
    setObjectName(QStringLiteral("printer-settings"));
    _body = new QWidget;
    _content = new QVBoxLayout(_body);
    _content->setContentsMargins(16, 16, 16, 16);
    _content->setSpacing(12);
    // The scroll area and the content layout must exist before the first rebuild(), which reads
    // the scroll bar and empties the layout.
    _scroll = new LScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidget(_body);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LScreen({.title = QStringLiteral("Impresora de tickets"), .body = _scroll}));
    connect(&_logic, &PrinterSettingsLogic::changed, this, &PrinterSettingsScreen::rebuild);
    // The logic emits nothing while it is constructed, so the first page is drawn by hand.
    rebuild();
    new LFormKeys(*this, [this] {
        // The keyboard reaches this without going through the save button, so it needs its own
        // check that no action is running.
        if (_logic.canSave()) {
            start(PrinterSettingsLogic::Action::save);
        }
    });
}

// Wraps one of the kept line edits in a fresh decoration. The edit is created on the first call
// and stored through the reference; from then on the text argument is ignored and the edit shows
// what was typed. The handler listens to textEdited, which Qt emits for the user's typing and not
// for setText().
QWidget *PrinterSettingsScreen::field(QLineEdit *&edit, const QString &key, const QString &label,
                                      const QString &hintText, const QString &text,
                                      void (PrinterSettingsLogic::*onEdited)(const QString &))
{
    if (edit == nullptr) {
        edit = new QLineEdit(text);
        edit->setObjectName(key);
        connect(edit, &QLineEdit::textEdited, this,
                [this, onEdited](const QString &edited) { (_logic.*onEdited)(edited); });
    }
    auto *decorated = new LDecoratedInput(edit, lInputDecoration({.label = label, .hint = hintText}));
    // rebuild() hid the edit explicitly, and a new parent does not undo that, so it has to be made
    // visible again here.
    edit->setVisible(true);
    return decorated;
}

void PrinterSettingsScreen::start(PrinterSettingsLogic::Action action)
{
    // Nobody awaits the action. Its outcome comes back through changed(), which draws the page
    // again with the error or success text.
    runDetached(_logic.run(action), QStringLiteral("impresora"));
}

QWidget *PrinterSettingsScreen::linkSection()
{
    QList<QWidget *> choices;
    for (const LinkChoice &link : linkChoices) {
        const PrinterLinkKind kind = link.link;
        std::function<void()> onTap;
        if (_logic.linkEnabled(kind)) {
            // Left empty when the link has no transport, which is what makes choice() draw the
            // card disabled. The kind is captured by value because the tap comes long after this
            // loop.
            onTap = [this, kind] { _logic.chooseLink(kind); };
        }
        choices.append(choice(QStringLiteral("printer-link-") + toKey(kind), QString::fromUtf8(link.title),
                              QString::fromUtf8(link.description), _logic.working().link == kind, onTap));
    }
    return section(QStringLiteral("Cómo se conecta"), choices);
}

QWidget *PrinterSettingsScreen::deviceSection()
{
    const PrinterSettings &working = _logic.working();
    QList<QWidget *> children;
    // Shown for all links. A device without a name is shown by its id.
    if (!working.deviceId.isEmpty()) {
        children.append(
            new LTextLabel(QStringLiteral("Elegida: ")
                               + (working.deviceName.isEmpty() ? working.deviceId : working.deviceName),
                           {.size = 14, .weight = 600}));
    }
    if (working.link == PrinterLinkKind::network) {
        QWidget *ip = field(_ip, QStringLiteral("printer-ip"), QStringLiteral("IP"),
                            QStringLiteral("192.168.1.50"), _logic.ipText(), &PrinterSettingsLogic::setIp);
        QWidget *port = field(_port, QStringLiteral("printer-port"), QStringLiteral("Puerto"), QString(),
                              _logic.portText(), &PrinterSettingsLogic::setPort);
        // field() has stored both edits by now, so the pointers are not null even on the first
        // visit to this section.
        _ip->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        _port->setInputMethodHints(Qt::ImhDigitsOnly);
        children.append(sideBySide({ip, port}, {3, 1}));
        LSecondaryButtonSpec probe{.key = QStringLiteral("printer-probe"), .label = QStringLiteral("Probar")};
        // Typing an IP changes the device id and so redraws the page, which lets this button
        // follow the text: it has an action once the host is not empty and no action is running.
        if (_logic.canProbe()) {
            probe.onPressed = [this] { start(PrinterSettingsLogic::Action::probe); };
        }
        auto *probeButton = new LSecondaryButton(probe);
        probeButton->setObjectName(probe.key);
        children.append(probeButton);
        children.append(
            hint(QStringLiteral("La IP la imprime la propia impresora si la enciendes con el botón de "
                                "avance apretado.")));
        // A network printer is reached by its typed address, so the search button and the list of
        // found printers are left out.
        return section(QStringLiteral("Cuál impresora"), children);
    }
    const bool bluetooth = working.link == PrinterLinkKind::bluetooth;
    LSecondaryButtonSpec search{.key = QStringLiteral("printer-search"),
                                .label = bluetooth ? QStringLiteral("Buscar impresoras emparejadas")
                                                   : QStringLiteral("Buscar impresoras instaladas")};
    if (_logic.canSearch()) {
        search.onPressed = [this] { start(PrinterSettingsLogic::Action::search); };
    }
    auto *searchButton = new LSecondaryButton(search);
    searchButton->setObjectName(search.key);
    children.append(searchButton);
    if (bluetooth) {
        children.append(
            hint(QStringLiteral("La impresora se empareja una sola vez desde los ajustes de Bluetooth "
                                "del equipo; aquí aparece ya emparejada.")));
    }
    // Each handler holds its own copy of the printer, because a new search or another link
    // replaces the list. The id is part of the key, so two printers with the same name can still
    // be told apart when the focus is restored.
    for (const DiscoveredPrinter &printer : _logic.found()) {
        children.append(choice(QStringLiteral("printer-found-") + printer.id, printer.name, printer.id,
                               printer.id == working.deviceId,
                               [this, printer] { _logic.choosePrinter(printer); }));
    }
    if (working.link == PrinterLinkKind::windows) {
        // This field and the cards above write the same device id, so the last one used wins.
        // Choosing a card leaves the typed text standing.
        QWidget *port = field(_windowsPort, QStringLiteral("printer-windows-port"),
                              QStringLiteral("O escribe el puerto (COM3, LPT1)"), QStringLiteral("COM3"),
                              _logic.windowsPortText(), &PrinterSettingsLogic::setWindowsPort);
        children.append(port);
    }
    return section(QStringLiteral("Cuál impresora"), children);
}

QWidget *PrinterSettingsScreen::paperSection()
{
    QList<QWidget *> papers;
    for (const PaperWidth paper : {PaperWidth::mm58, PaperWidth::mm80}) {
        // Choosing a width changes only the working copy. The redraw that follows moves the
        // highlight, so the cards need no link between them.
        papers.append(choice(QStringLiteral("printer-paper-") + toKey(paper), paperLabel(paper),
                             QString::number(paperColumns(paper)) + QStringLiteral(" columnas"),
                             _logic.working().paper == paper, [this, paper] { _logic.setPaper(paper); }));
    }
    return section(QStringLiteral("Papel"), {sideBySide(papers, {1, 1})});
}

QWidget *PrinterSettingsScreen::codePageSection()
{
    QList<LSelectOption> options;
    for (const EscPosCodePage page :
         {EscPosCodePage::cp850, EscPosCodePage::cp437, EscPosCodePage::cp858, EscPosCodePage::wpc1252}) {
        // The option carries the enum value as an int and onChanged casts it back without a check,
        // so nothing but values of the enum may be put in this list.
        options.append({static_cast<int>(page), codePageLabel(page)});
    }
    auto *select = new LSelect({.key = QStringLiteral("printer-code-page"),
                                .value = static_cast<int>(_logic.working().codePage),
                                .options = options,
                                .onChanged = [this](const QVariant &value) {
                                    _logic.setCodePage(static_cast<EscPosCodePage>(value.toInt()));
                                }});
    select->setObjectName(QStringLiteral("printer-code-page"));
    return section(
        QStringLiteral("Acentos y ñ"),
        {hint(QStringLiteral("Si en la prueba la ñ o los acentos salen como símbolos raros, cambia la "
                             "tabla y vuelve a imprimir.")),
         select});
}

// Both switches start from the working copy and write back to it; the printer service sees them
// only once the settings are saved.
QWidget *PrinterSettingsScreen::endingSection()
{
    auto *cut =
        new LSwitchRow({.key = QStringLiteral("printer-cut"),
                        .title = QStringLiteral("Cortar el papel"),
                        .subtitle = QStringLiteral("Sólo si la impresora trae cortador. Las de 58 mm casi "
                                                   "nunca."),
                        .value = _logic.working().cut,
                        .onChanged = [this](bool on) { _logic.setCut(on); }});
    cut->setObjectName(QStringLiteral("printer-cut"));
    auto *drawer = new LSwitchRow({.key = QStringLiteral("printer-drawer"),
                                   .title = QStringLiteral("Abrir el cajón de dinero"),
                                   .subtitle = QStringLiteral("El cajón se conecta al cable telefónico de la "
                                                              "impresora."),
                                   .value = _logic.working().openDrawer,
                                   .onChanged = [this](bool on) { _logic.setOpenDrawer(on); }});
    drawer->setObjectName(QStringLiteral("printer-drawer"));
    return section(QStringLiteral("Al terminar el ticket"), {cut, drawer});
}

QWidget *PrinterSettingsScreen::labelsSection()
{
    QList<LSelectOption> options;
    for (const LabelBarcodeMode mode :
         {LabelBarcodeMode::native, LabelBarcodeMode::raster, LabelBarcodeMode::digits}) {
        // The same round trip through int as for the code pages: onChanged casts the chosen value
        // straight back to the enum.
        options.append({static_cast<int>(mode), labelBarcodeLabel(mode)});
    }
    auto *select = new LSelect({.key = QStringLiteral("printer-label-barcode"),
                                .value = static_cast<int>(_logic.working().labelBarcode),
                                .options = options,
                                .onChanged = [this](const QVariant &value) {
                                    _logic.setLabelBarcode(static_cast<LabelBarcodeMode>(value.toInt()));
                                }});
    select->setObjectName(QStringLiteral("printer-label-barcode"));
    auto *cut =
        new LSwitchRow({.key = QStringLiteral("printer-label-cut"),
                        .title = QStringLiteral("Cortar entre etiquetas"),
                        .subtitle = QStringLiteral("Apagado, sale una tira con espacio para cortarla con "
                                                   "tijera."),
                        .value = _logic.working().labelCut,
                        .onChanged = [this](bool on) { _logic.setLabelCut(on); }});
    cut->setObjectName(QStringLiteral("printer-label-cut"));
    return section(
        QStringLiteral("Etiquetas de anaquel"),
        {hint(QStringLiteral("Si las barras no salen o el lector no las lee, prueba «como imagen».")), select,
         cut});
}

QWidget *PrinterSettingsScreen::actionsRow()
{
    LSecondaryButtonSpec test{.key = QStringLiteral("printer-test"),
                              .label = QStringLiteral("Imprimir prueba"),
                              .height = 56,
                              .fullWidth = true};
    if (_logic.canTest()) {
        // The test prints with the working copy, so a code page or paper width can be tried before
        // it is saved.
        test.onPressed = [this] { start(PrinterSettingsLogic::Action::test); };
    }
    LPrimaryButtonSpec save{.key = QStringLiteral("printer-save"),
                            .label = QStringLiteral("Guardar"),
                            .keyHint = QStringLiteral("F12"),
                            .height = 56,
                            .fullWidth = true};
    if (_logic.canSave()) {
        save.onPressed = [this] { start(PrinterSettingsLogic::Action::save); };
    }
    auto *testButton = new LSecondaryButton(test);
    testButton->setObjectName(test.key);
    auto *saveButton = new LPrimaryButton(save);
    saveButton->setObjectName(save.key);
    return sideBySide({testButton, saveButton}, {1, 1});
}

// Replaces the whole page in a fixed order: note the focus and scroll position, move the line
// edits to the screen, retire the old sections, build and show the new ones, then restore the
// scroll position and the focus. The notes must be taken first, since each later step disturbs
// them.
void PrinterSettingsScreen::rebuild()
{
    // Which field has the focus is read before any is taken out: taking the focused one out hands
    // the focus to the next field, which would then be the one given it back.
    QWidget *focused = nullptr;
    for (QLineEdit *edit : {_ip, _port, _windowsPort}) {
        if (edit != nullptr && edit->hasFocus()) {
            focused = edit;
        }
    }
    // Taking the focused field out hands the focus on, and the scroll area scrolls to wherever it
    // went: the view is put back below, so the page stays still under the cashier's typing.
    const int scrolled = _scroll->verticalScrollBar()->value();
    // Any other control of the page is drawn anew; its namesake in the new page gets the focus.
    QString focusedKey;
    if (QWidget *current = QApplication::focusWidget();
        focused == nullptr && current != nullptr && _body->isAncestorOf(current)) {
        focusedKey = current->objectName();
    }
    // Kept with their text and cursor across rebuilds, on the screen so that none ever is a window of
    // its own: made one, it takes the window system's keyboard away from the register.
    for (QLineEdit *edit : {_ip, _port, _windowsPort}) {
        if (edit != nullptr) {
            // This has to come before the old sections go: an edit still inside one would be
            // deleted with it, and the member would point to freed memory.
            edit->setParent(this);
            edit->hide();
        }
    }
    // Later, not now: the tap that caused this rebuild may still be running in one of them.
    while (QLayoutItem *item = _content->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        // takeAt() hands the item over to the caller. Deleting it does not delete its widget,
        // which is why the widget was dealt with separately.
        delete item;
    }
    _content->addWidget(linkSection());
    // Without a printer there is nothing to set up: only the link cards, a possible note and the
    // buttons remain, and the line edits wait hidden on the screen.
    if (_logic.working().link != PrinterLinkKind::none) {
        _content->addWidget(deviceSection());
        _content->addWidget(paperSection());
        _content->addWidget(codePageSection());
        _content->addWidget(endingSection());
        _content->addWidget(labelsSection());
    }
    if (_logic.errorText()) {
        auto *note = new LNote(*_logic.errorText(), LTone::red);
        note->setObjectName(QStringLiteral("printer-error"));
        _content->addWidget(note);
    }
    if (_logic.successText()) {
        auto *note = new LNote(*_logic.successText(), LTone::green);
        note->setObjectName(QStringLiteral("printer-success"));
        _content->addWidget(note);
    }
    _content->addWidget(actionsRow());
    _content->addStretch(1);

    // The new sections are shown now rather than on the next turn of the event loop, so the focus
    // is back before the next key is read: keys typed quickly would otherwise land nowhere.
    QList<QWidget *> fresh;
    for (int index = 0; index < _content->count(); ++index) {
        // The stretch at the end is an item without a widget.
        if (QWidget *widget = _content->itemAt(index)->widget()) {
            widget->show();
            fresh.append(widget);
        }
    }
    // A scroll bar clamps a value to its current range, so the new layout is worked out before the
    // old position is set.
    _content->activate();
    _scroll->verticalScrollBar()->setValue(scrolled);
    // Searches only the new sections. The old ones wait for their deletion as children of the same
    // body and carry the same names, so a search from the body could return a control that is
    // about to vanish.
    const auto namesakeOf = [&fresh](const QString &key) -> QWidget * {
        for (QWidget *widget : fresh) {
            if (QWidget *namesake =
                    widget->objectName() == key ? widget : widget->findChild<QWidget *>(key)) {
                return namesake;
            }
        }
        return nullptr;
    };
    // A printer that answered the probe is ready for its test print: the keyboard that waited on
    // "Probar" moves on to it, beside the answer, so one more Enter prints the test.
    const bool busy = !_logic.canSave();
    // True just in the first redraw after an action ends. run() emits once while busy, which
    // stores true in _wasBusy, and again when done, which finds busy false.
    const bool answered = _wasBusy && !busy;
    const QString probeKey = QStringLiteral("printer-probe");
    if (answered && _logic.nextStep() == PrinterSettingsLogic::Action::test
        && (_waitingKey == probeKey || (focused == nullptr && focusedKey == probeKey))) {
        _waitingKey = QStringLiteral("printer-test");
    }
    if (QWidget *waiting = _waitingKey.isEmpty() ? nullptr : namesakeOf(_waitingKey);
        waiting != nullptr && waiting->isEnabled()) {
        // A waiting button that can be used again takes precedence over wherever the focus went in
        // the meantime.
        focusedKey = _waitingKey;
        focused = nullptr;
    }
    // Cleared on each redraw and set again below only if the control that should have the focus is
    // disabled.
    _waitingKey.clear();
    // An edit whose parent is still the screen was not placed in the new page, for example the IP
    // field after switching to Bluetooth. It is hidden, so it gets no focus.
    if (focused != nullptr && focused->parent() != this) {
        focused->setFocus(Qt::OtherFocusReason);
    } else if (QWidget *namesake = focusedKey.isEmpty() ? nullptr : namesakeOf(focusedKey)) {
        if (namesake->isEnabled()) {
            namesake->setFocus(Qt::OtherFocusReason);
        } else {
            // A disabled widget cannot take the keyboard. Its key is kept so that a later redraw
            // can give the focus back once it is enabled.
            _waitingKey = focusedKey;
        }
    }
    // The answer of an action stands under the page's sections: it is brought into sight, with
    // the control that holds the keyboard.
    if (answered) {
        if (auto *note = _body->findChild<LNote *>(_logic.errorText() ? QStringLiteral("printer-error")
                                                                      : QStringLiteral("printer-success"))) {
            // Put off until control returns to the event loop, after this redraw is finished. With
            // the note as context, Qt drops the call if the note is deleted first; the scroll area
            // is guarded by its own pointer.
            QTimer::singleShot(0, note, [scroll = QPointer<LScrollArea>(_scroll), note] {
                if (scroll) {
                    scroll->bringIntoSight(note);
                }
            });
        }
    }
    // Stored last, because the comparison above needs the value from the previous redraw.
    _wasBusy = busy;
}
