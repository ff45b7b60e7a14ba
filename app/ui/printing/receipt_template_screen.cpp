/*
 * Builds the receipt template page as three cards, the preview, the section switches and the
 * footer, over one ReceiptTemplateLogic that holds the edits. A change in a control goes into the
 * logic first, and refreshPreview then renders the sample ticket again from it, so the preview
 * shows edits that are not stored yet. Saving runs as a coroutine: the admin check answers first,
 * then the logic writes, then the caller's callback gets the saved settings and a toast tells the
 * outcome. The language is settled before the cards are built, because they take their texts while
 * being constructed.
 */
#include "ui/printing/receipt_template_screen.h"

#include "domain/base/app_locales.h"
#include "domain/base/user_error.h"
#include "l10n/locale_controller.h"
#include "l10n/locale_scope.h"
#include "services/detached_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_text_label.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>

namespace {

// Screen width from which the preview stands beside the other cards: 1000 gives two columns, 999
// gives one.
constexpr int sideBySideWidth = 1000;

// Takes ownership of the children, since adding them to the layout makes the column their parent.
// The stretch at the end takes up spare height, so the children stay together at the top instead
// of spreading out.
QWidget *stack(const QList<QWidget *> &children)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget *child : children) {
        layout->addWidget(child);
    }
    layout->addStretch(1);
    return column;
}

} // namespace

// The logic is built in the initialiser list because the cards read their starting values from it.
// The body must create the cards before the closing refreshPreview call, which uses the label and
// scroll area made by previewCard.
ReceiptTemplateScreen::ReceiptTemplateScreen(ReceiptTemplateLogic::AdminCheck adminCheck,
                                             BusinessSettingsRepository &store,
                                             const CurrencyCatalog &currencies,
                                             std::optional<QString> invoiceLegend, PaperWidth paper,
                                             ReceiptTemplateLogic::SavedCallback onSaved, QWidget *parent)
    : QWidget(parent)
    , _adminCheck(std::move(adminCheck))
    , _onSaved(std::move(onSaved))
    , _logic(store, currencies, std::move(invoiceLegend), paper)
{
    setObjectName(QStringLiteral("receipt-template"));
    // With no locale controller in scope the page stays in Spanish, the default of _english. The
    // choice is made once here, so a later change of language does not alter texts already set.
    if (const LocaleController *locale = LocaleScope::maybeOf(parent)) {
        _english = AppLocales::normalize(locale->locale()) == QStringLiteral("en");
    }
    auto *body = new QWidget;
    _columns = new QBoxLayout(QBoxLayout::TopToBottom, body);
    _columns->setContentsMargins(16, 16, 16, 16);
    _columns->setSpacing(12);
    // Added first, so the preview is on top when stacked and on the left when side by side.
    // AlignTop keeps the card at its own height rather than stretched down the column.
    _columns->addWidget(previewCard(), 1, Qt::AlignTop);
    _columns->addWidget(stack({sectionsCard(), footerCard()}), 1);
    auto *scroll = new LScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    auto *saveButton = new LPrimaryButton({.key = QStringLiteral("receipt-template-save"),
                                           .label = text("Guardar", "Save"),
                                           .onPressed = [this] { save(); }});
    saveButton->setObjectName(QStringLiteral("receipt-template-save"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString name = _logic.shownBusinessName();
    layout->addWidget(new LScreen(
        {.title = text("Ticket", "Receipt"),
         .subtitle = _english ? QStringLiteral("This is how ") + name + QStringLiteral("'s receipt prints")
                              : QStringLiteral("Así sale impreso el ticket de ") + name,
         .body = scroll,
         .actions = {saveButton}}));
    // The preview label is still empty up to here; this first rendering also sets the height of
    // its scroll area.
    refreshPreview();
}

// The literals hold accents and «», so they are decoded as UTF-8; reading them as Latin-1 would
// garble them.
QString ReceiptTemplateScreen::text(const char *spanish, const char *english) const
{
    return QString::fromUtf8(_english ? english : spanish);
}

// Creates _preview and _previewScroll, which refreshPreview relies on, but leaves the label
// without text.
QWidget *ReceiptTemplateScreen::previewCard()
{
    // The options carry the enum values as ints, because the choice comes back in a QVariant and
    // is cast to PaperWidth again.
    auto *paper = new LSegmented({{static_cast<int>(PaperWidth::mm58), QStringLiteral("58 mm")},
                                  {static_cast<int>(PaperWidth::mm80), QStringLiteral("80 mm")}},
                                 static_cast<int>(_logic.previewPaper()), [this](const QVariant &value) {
                                     _logic.setPreviewPaper(static_cast<PaperWidth>(value.toInt()));
                                     refreshPreview();
                                 });
    paper->setObjectName(QStringLiteral("receipt-paper"));
    // Plain text, line for line as the printer gets it: the paper's columns, never reflowed.
    _preview = new QLabel;
    _preview->setTextFormat(Qt::PlainText);
    // A fixed-width font keeps characters of the same column under each other from line to line.
    _preview->setFont(LTextStyle{.size = 12, .mono = true}.font());
    _preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _preview->setMargin(12);
    // A label does not fill its background unless told to; with this the white set as the Window
    // colour below shows as paper.
    _preview->setAutoFillBackground(true);
    QPalette paperColours = _preview->palette();
    paperColours.setColor(QPalette::Window, Qt::white);
    paperColours.setColor(QPalette::WindowText, QColor::fromRgba(LPalette::ink));
    _preview->setPalette(paperColours);
    _preview->setObjectName(QStringLiteral("receipt-preview-text"));
    auto *sideways = new LScrollArea;
    _previewScroll = sideways;
    sideways->setWidget(_preview);
    sideways->setWidgetResizable(true);
    sideways->setFrameShape(QFrame::NoFrame);
    // refreshPreview makes this area tall enough for the whole ticket, so moving up and down is
    // left to the page's outer scroll area.
    sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *note =
        new LNote(text("La fecha, las partidas y el TOTAL van siempre: sin ellos el papel deja de ser un "
                       "comprobante.",
                       "Date, line items and TOTAL always print: without them the paper is no longer a "
                       "receipt."),
                  LTone::neutral);
    auto *card =
        new LCard({.title = text("Vista previa", "Preview"),
                   .subtitle = text("Una venta de ejemplo, con el papel que elijas. Es el mismo texto que "
                                    "sale de la impresora.",
                                    "A sample sale on the paper you pick. It is the same text the printer "
                                    "gets."),
                   .child = stack({paper, sideways, note})});
    card->setObjectName(QStringLiteral("receipt-preview-card"));
    return card;
}

// Makes one switch per entry of receiptSections, so an entry added there appears here without
// further code. The member pointer in the entry says which bool of the template the switch reads
// and writes.
QWidget *ReceiptTemplateScreen::sectionsCard()
{
    QList<QWidget *> rows;
    for (const ReceiptSection &section : receiptSections()) {
        LSwitchRowSpec spec{.key = QString::fromLatin1(section.key),
                            .title = text(section.spanish, section.english),
                            .value = _logic.edited().profile.receipt.*section.field};
        // The row is created before its callback because the callback needs a pointer to it; the
        // setSpec call below then hands over the completed spec. Without that second step the
        // switch would not reach the logic.
        auto *row = new LSwitchRow(spec);
        // The row shows what the template now holds: left as it was drawn, it would offer the same
        // change again on the next press.
        spec.onChanged = [this, field = section.field, row = QPointer<LSwitchRow>(row)](bool on) {
            _logic.setSection(field, on);
            if (row) {
                LSwitchRowSpec shown = row->spec();
                shown.value = _logic.edited().profile.receipt.*field;
                row->setSpec(std::move(shown));
            }
            refreshPreview();
        };
        row->setSpec(std::move(spec));
        row->setObjectName(QString::fromLatin1(section.key));
        rows.append(row);
    }
    // Looked up once while building: the page has no control that loads or removes a logo, so the
    // hint needs no refresh.
    const bool hasLogo = _logic.edited().profile.logoPng.has_value();
    auto *logoHint =
        new LTextLabel(hasLogo ? text("El logotipo se elige en «Datos del negocio», aquí sólo se prende o "
                                      "se apaga.",
                                      "The logo is picked in «Business details»; here it is only turned "
                                      "on or off.")
                               : text("Sin logotipo cargado: no sale nada aunque esté encendido.",
                                      "No logo loaded: nothing prints even when this is on."),
                       {.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
    logoHint->setMaxLines(0);
    logoHint->setObjectName(QStringLiteral("receipt-logo-hint"));
    rows.append(logoHint);
    auto *card =
        new LCard({.title = text("Qué mostrar", "What to show"),
                   .subtitle = text("Lo que apagues aquí deja de imprimirse en todas las cajas del negocio.",
                                    "Whatever you turn off here stops printing on every register of the "
                                    "business."),
                   .child = stack(rows)});
    card->setObjectName(QStringLiteral("receipt-show-card"));
    return card;
}

// Lets the footer be edited but only displays the invoicing legend, which the logic receives at
// construction and this page offers no way to change.
QWidget *ReceiptTemplateScreen::footerCard()
{
    _footer = new QLineEdit(_logic.footer());
    _footer->setMaxLength(300);
    _footer->setObjectName(QStringLiteral("receipt-footer-text"));
    // Connected after the field got its first text, so opening the page does not count as an edit.
    // The signal covers text set by code as well as typing, and the logic takes the text before
    // the preview is drawn from it.
    connect(_footer, &QLineEdit::textChanged, this, [this](const QString &typed) {
        _logic.setFooter(typed);
        refreshPreview();
    });
    auto *field =
        new LDecoratedInput(_footer, lInputDecoration({.label = text("Texto del pie", "Footer text"),
                                                       .hint = QStringLiteral("¡Gracias por su compra!")}));
    auto *caption = new LTextLabel(text("LEYENDA PARA FACTURAR", "INVOICING LEGEND"),
                                   {.size = 12, .weight = 700, .colour = QColor::fromRgba(LPalette::muted)});
    // A missing legend and one made of blanks alone both end up empty here, and both show the
    // explanation instead.
    const QString legend = _logic.invoiceLegend().value_or(QString()).trimmed();
    auto *legendText =
        new LTextLabel(legend.isEmpty() ? text("Todavía no hay leyenda. Se configura en el panel del "
                                               "dueño y baja sola a la caja.",
                                               "No legend yet. It is set in the owner's panel and "
                                               "reaches the register on its own.")
                                        : legend,
                       {.size = 13});
    legendText->setMaxLines(0);
    legendText->setObjectName(QStringLiteral("receipt-legend"));
    auto *card = new LCard(
        {.title = text("Pie del ticket", "Receipt footer"),
         .subtitle = text("Lo último que lee el cliente. Vacío, se imprime «¡Gracias por su compra!».",
                          "The last thing the customer reads. Left empty, «¡Gracias por su "
                          "compra!» prints."),
         .child = stack({field, caption, legendText})});
    card->setObjectName(QStringLiteral("receipt-footer-card"));
    return card;
}

// Call it after the logic has taken a change, since the text comes from there and not from the
// controls.
void ReceiptTemplateScreen::refreshPreview()
{
    // The text has to be set before the size hint is read, because the hint follows the new number
    // of lines. A label 400 pixels high gives a minimum height of 420.
    _preview->setText(_logic.previewText());
    // The whole ticket shows; only a paper wider than the card scrolls sideways.
    _previewScroll->setMinimumHeight(_preview->sizeHint().height() + 20);
}

// Turns the same layout between row and column instead of rebuilding it, so the cards stay, along
// with the text and cursor in the footer field.
void ReceiptTemplateScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _columns->setDirection(width() >= sideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// For callers that cannot wait, such as the button; saveAsync can be awaited when the end of the
// save matters.
void ReceiptTemplateScreen::save()
{
    runDetached(saveAsync(), QStringLiteral("plantilla del ticket"));
}

// Asks the admin check again on each call, as no earlier approval is kept here. An absent check
// counts as permission, and a refusal ends the save without a message from this method.
QCoro::Task<> ReceiptTemplateScreen::saveAsync()
{
    // The screen can be closed while the check waits for its answer. The guard then turns null,
    // and the coroutine must leave before it touches a member.
    QPointer<ReceiptTemplateScreen> alive(this);
    const bool allowed = _adminCheck ? co_await _adminCheck() : true;
    if (!allowed || !alive) {
        co_return;
    }
    try {
        const BusinessSettings saved = _logic.save();
        // Passes on what save returned, not the page's own edits. The callback must leave this
        // screen alive, because the toast after it still uses it.
        if (_onSaved) {
            _onSaved(saved);
        }
        showLToast(this, text("Configuración guardada.", "Settings saved."), LTone::green);
    } catch (const std::exception &error) {
        // A UserError supplies its own message for the user; other exceptions fall back on what().
        // The pointer form of dynamic_cast gives null on a mismatch instead of throwing.
        const auto *user = dynamic_cast<const UserError *>(&error);
        const QString detail = user != nullptr ? user->userMessage() : QString::fromUtf8(error.what());
        showLToast(this, text("No se pudo guardar: ", "Could not save: ") + detail, LTone::red,
                   std::chrono::seconds(8));
    }
}
