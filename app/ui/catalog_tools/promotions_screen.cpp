/*
 * Shows, adds, switches and deletes the promotions of one product, either as a full screen or
 * embedded as a compact form. The widgets are built at the first show; from then on typing leads
 * to rebuildFeedback(), which hands the field texts to the logic and redraws what follows from
 * them. Writes go through storing(), and a successful one reloads the list from the repository
 * before changed() tells the owner. `_busy` turns away other writes while an add waits for the
 * answer to its loss question. The function at the end puts the embedded form and its list into a
 * dialog.
 */
#include "ui/catalog_tools/promotions_screen.h"

#include "data/promotions/promotion_repository.h"
#include "domain/base/user_error.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_scope.h"
#include "services/detached_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/frames/l_module.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/table/l_row.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

namespace {

// The grey rounded box that holds the compact form.
class PromotionFormBox final : public QWidget
{
public:
    PromotionFormBox()
    {
        setObjectName(QStringLiteral("promo-form"));
        // The box paints its own background below, so style sheet painting stays off.
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(LPalette::page));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// Empties a column so it can be filled again. It handles items that hold widgets, which is what
// the rebuild methods put in; a nested layout would lose its item but leave its widgets behind.
void clearColumn(QVBoxLayout *column)
{
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once so the old widget does not show beside its replacement, but deleted
            // later: a rebuild often starts inside a handler of the very widget being removed,
            // such as a row's switch, and that handler must be able to return.
            widget->hide();
            widget->deleteLater();
        }
        // Taking an item out of a layout hands it to the caller. Deleting it does not delete its
        // widget.
        delete item;
    }
}

QVBoxLayout *bareColumn(QWidget *host, int spacing)
{
    // Becomes the host's own layout, so the host must not have one yet. Margins go to zero because
    // Qt otherwise adds the style's default ones at each level of nesting.
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

LTextLabel *sectionLabel(const QString &text)
{
    return new LTextLabel(text, LTextStyle{.size = 12,
                                           .weight = 700,
                                           .colour = QColor::fromRgba(LPalette::muted),
                                           .letterSpacing = 0.6});
}

} // namespace

PromotionsScreen::PromotionsScreen(PromotionRepository &repository, PromotionsScreenInputs inputs,
                                   QWidget *parent)
    : QWidget(parent)
    , _repository(repository)
    , _inputs(std::move(inputs))
    , _quantity(new LTextController(QString(), this))
    , _price(new LTextController(QString(), this))
{
    setObjectName(QStringLiteral("promo-editor"));
    // The controllers belong to the screen and not to the fields, so the typed text outlives every
    // rebuild of the fields. They can report a change before the first show, which is why typed()
    // checks for the logic.
    connect(_quantity, &LTextController::changed, this, [this] { typed(); });
    connect(_price, &LTextController::changed, this, [this] { typed(); });
    bareColumn(this, 0);
}

PromotionsScreen::~PromotionsScreen() = default;

void PromotionsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The logic doubles as the mark that the screen is built. Hiding and showing the screen again
    // keeps its widgets, the chosen kind and the typed text.
    if (!_logic) {
        build();
    }
}

void PromotionsScreen::build()
{
    // The language is the one in force where the editor is first drawn.
    const PromotionTexts texts(l10n(this)->localeName() == QLatin1String("es"));
    // Made before any widget, because the chooser, the labels and the three rebuilds at the end
    // all read it.
    _logic = std::make_unique<PromotionEditorLogic>(_inputs.product, texts, _inputs.moneyText);
    _promotions = _repository.all(_inputs.product.id);

    // The same form serves both layouts. Only its frame, spacing and sizes differ, and `embedded`
    // decides them.
    auto *form = _inputs.embedded ? static_cast<QWidget *>(new PromotionFormBox) : new QWidget;
    QVBoxLayout *formColumn = bareColumn(form, 10);
    if (_inputs.embedded) {
        formColumn->setContentsMargins(14, 12, 14, 14);
    } else {
        formColumn->addWidget(sectionLabel(texts.pick("NUEVA PROMOCIÓN", "NEW PROMOTION")));
    }
    // Kept in a member because chooseKind() swaps this widget for a new one in the same place of
    // the form.
    _kindChooser = buildKindChooser();
    formColumn->addWidget(_kindChooser);
    auto *fields = new QWidget;
    _fields = bareColumn(fields, 0);
    formColumn->addWidget(fields);
    auto *feedback = new QWidget;
    // Stays empty until there is a margin line, an example or an error to show.
    _feedback = bareColumn(feedback, 6);
    formColumn->addWidget(feedback);
    formColumn->addWidget(
        new LPrimaryButton({.key = QStringLiteral("promo-add"),
                            .label = _logic->addLabel(),
                            .onPressed = [this] { runDetachedAdd(); },
                            .tone = _inputs.embedded ? LButtonTone::blue : LButtonTone::charge,
                            .height = _inputs.embedded ? 40 : 50,
                            .fullWidth = true}));

    auto *listHost = new QWidget;
    _list = bareColumn(listHost, 0);

    // The column the constructor gave this widget. A widget holds one layout, so it is filled here
    // and not replaced.
    QVBoxLayout *root = qobject_cast<QVBoxLayout *>(layout());
    if (_inputs.embedded) {
        root->setSpacing(12);
        root->addWidget(form);
        if (_inputs.showList) {
            root->addWidget(listHost);
        } else {
            // Without a list the host gets no parent that would delete it, so it is let go here.
            // `_list` lives on that host and has to be null before rebuildList() runs, which takes
            // null to mean that no list is shown.
            listHost->deleteLater();
            _list = nullptr;
        }
        // Only the height it needs: a taller host leaves the room under it.
        root->addStretch(1);
    } else {
        auto *column = new QWidget;
        // Keeps the fields and rows from stretching across a wide window.
        column->setMaximumWidth(760);
        QVBoxLayout *cards = bareColumn(column, 16);
        cards->setContentsMargins(0, 0, 0, 24);
        cards->addWidget(new LCard({.child = form}));
        auto *listCard = new QWidget;
        QVBoxLayout *listColumn = bareColumn(listCard, 8);
        listColumn->addWidget(
            sectionLabel(texts.pick("PROMOCIONES DE ESTE PRODUCTO", "PROMOTIONS FOR THIS PRODUCT")));
        listColumn->addWidget(listHost);
        cards->addWidget(new LCard({.child = listCard}));
        cards->addStretch(1);
        auto *body = new QWidget;
        auto *bodyRow = new QHBoxLayout(body);
        bodyRow->setContentsMargins(0, 0, 0, 0);
        // The column keeps the fields' own height for their width; the room beside it stays empty.
        bodyRow->addWidget(column, 1);
        bodyRow->addStretch(0);
        auto *scroll = new LScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(body);
        scroll->viewport()->setAutoFillBackground(false);
        // Has to come after setWidget(), which turns the automatic background on for the widget it
        // receives.
        body->setAutoFillBackground(false);
        root->addWidget(
            new LScreen({.title = texts.pick("Promociones · ", "Promotions · ") + _inputs.product.description,
                         .subtitle = texts.pick("Precio normal: ", "Regular price: ")
                                     + _inputs.moneyText(_inputs.product.price),
                         .body = scroll}));
    }
    // Last, once the columns exist and `_list` is settled. From here on each part is redrawn on
    // its own.
    rebuildFields();
    rebuildFeedback();
    rebuildList();
}

QWidget *PromotionsScreen::buildKindChooser()
{
    // The chooser gets its selection when it is made, so chooseKind() makes a new one instead of
    // updating this.
    const bool bundle = _logic->kind() == PromotionKind::bundle;
    if (_inputs.embedded) {
        const PromotionTexts &texts = _logic->texts();
        // The values 0 and 1 exist only between this list and the handler below: 0 is the bundle,
        // anything else the volume promotion. Both layouts use the same two keys for the choices.
        return new LSubNav(
            {{QVariant::fromValue(0), texts.pick("Paquete", "Bundle"), QStringLiteral("promo-kind-bundle")},
             {QVariant::fromValue(1), texts.pick("Por volumen", "Volume"),
              QStringLiteral("promo-kind-volume")}},
            QVariant::fromValue(bundle ? 0 : 1), [this](const QVariant &value) {
                chooseKind(value.toInt() == 0 ? PromotionKind::bundle : PromotionKind::fromQuantity);
            });
    }
    auto *pills = new QWidget;
    // The two pills go one under the other where they do not fit side by side.
    auto *row = new LWrapLayout(8, 8, pills);
    row->addWidget(new LFilterPill({.key = QStringLiteral("promo-kind-bundle"),
                                    .label = _logic->bundlePillLabel(),
                                    .selected = bundle,
                                    .onTap = [this] { chooseKind(PromotionKind::bundle); }}));
    row->addWidget(new LFilterPill({.key = QStringLiteral("promo-kind-volume"),
                                    .label = _logic->volumePillLabel(),
                                    .selected = !bundle,
                                    .onTap = [this] { chooseKind(PromotionKind::fromQuantity); }}));
    return pills;
}

void PromotionsScreen::rebuildFields()
{
    // The labels depend on the kind, so the pair is made anew when it changes. Both fields are
    // given the same controllers again, which brings the typed text back.
    clearColumn(_fields);
    auto *pair = new QWidget;
    auto *row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const qreal figure = _inputs.embedded ? 22 : 28;
    row->addWidget(new LMoneyField({.fieldKey = QStringLiteral("promo-quantity"),
                                    .controller = _quantity,
                                    .label = _logic->quantityLabel(),
                                    .suffix = _logic->quantitySuffix(),
                                    .hint = QStringLiteral("0"),
                                    .figureSize = figure}),
                   1);
    // Enter in the price takes the same way as the add button, including its check for an add
    // already running.
    row->addWidget(new LMoneyField({.fieldKey = QStringLiteral("promo-price"),
                                    .controller = _price,
                                    .label = _logic->priceLabel(),
                                    .prefix = QStringLiteral("$ "),
                                    .hint = QStringLiteral("0.00"),
                                    .onSubmitted = [this](const QString &) { runDetachedAdd(); },
                                    .figureSize = figure}),
                   1);
    _fields->addWidget(pair);
}

void PromotionsScreen::rebuildFeedback()
{
    clearColumn(_feedback);
    // The logic has no link to the fields, so their texts are copied in before anything is asked
    // of it. Code that needs the logic up to date, such as add(), calls this method first.
    _logic->setQuantityText(_quantity->text());
    _logic->setPriceText(_price->text());
    // Only the compact form shows the margin line, and there it takes the place of the example.
    // The full screen leaves it empty and so falls through to the example.
    const std::optional<PromotionMarginLine> margin =
        _inputs.embedded ? _logic->marginLine() : std::optional<PromotionMarginLine>();
    const std::optional<QString> example = _logic->example();
    if (margin) {
        auto *line = new LTextLabel(
            margin->text,
            LTextStyle{.size = 13,
                       .weight = 600,
                       .colour = margin->loses ? QColor::fromRgba(LPalette::danger)
                                               : QColor::fromRgba(toneColors(LTone::green).ink)});
        line->setObjectName(QStringLiteral("promo-ganancia"));
        _feedback->addWidget(line);
    } else if (example && _inputs.embedded) {
        auto *line =
            new LTextLabel(*example, LTextStyle{.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
        line->setObjectName(QStringLiteral("promo-example"));
        _feedback->addWidget(line);
    } else if (example) {
        auto *note = new LNote(*example, LTone::green, LIcons::tag());
        note->setObjectName(QStringLiteral("promo-example"));
        _feedback->addWidget(note);
    }
    // The error goes under the margin line or example and does not replace it. It stays through
    // rebuilds until `_error` is cleared, as typing or changing the kind does.
    if (!_error.isEmpty()) {
        QWidget *shown = nullptr;
        if (_inputs.embedded) {
            shown = new LTextLabel(
                _error, LTextStyle{.size = 13, .weight = 700, .colour = QColor::fromRgba(LPalette::danger)});
        } else {
            shown = new LNote(_error, LTone::red, LIcons::warning());
        }
        shown->setObjectName(QStringLiteral("promo-error"));
        _feedback->addWidget(shown);
    }
}

void PromotionsScreen::rebuildList()
{
    // Null when the embedded form was asked to leave the list out; reload() may still call this
    // after a write.
    if (_list == nullptr) {
        return;
    }
    clearColumn(_list);
    const PromotionTexts &texts = _logic->texts();
    if (_promotions.empty()) {
        auto *empty = new LTextLabel(
            texts.pick("Este producto no tiene promociones.", "This product has no promotions."),
            LTextStyle{.size = 14, .colour = QColor::fromRgba(LPalette::muted)});
        empty->setObjectName(QStringLiteral("promo-empty"));
        _list->addWidget(empty);
        return;
    }
    for (size_t index = 0; index < _promotions.size(); ++index) {
        // A copy, because the row's handlers keep it and may run long after `_promotions` has been
        // replaced by a reload.
        const Promotion promotion = _promotions[index];
        auto *trailing = new QWidget;
        auto *controls = new QHBoxLayout(trailing);
        controls->setContentsMargins(0, 0, 0, 0);
        controls->setSpacing(6);
        controls->addWidget(
            new LToggle({.key = QStringLiteral("promo-switch-") + promotion.id,
                         .value = promotion.active,
                         .onChanged = [this, promotion](bool active) { setActive(promotion, active); }}));
        // Takes only the id, since deleting needs nothing else of the promotion.
        controls->addWidget(new LIconButton({.key = QStringLiteral("promo-delete-") + promotion.id,
                                             .icon = {.markup = LIcons::close()},
                                             .onPressed = [this, id = promotion.id] { remove(id); },
                                             .tooltip = texts.pick("Borrar promoción", "Delete promotion"),
                                             .colour = QColor::fromRgba(LPalette::danger),
                                             .size = 34}));
        QWidget *leading = nullptr;
        if (!_inputs.embedded) {
            leading = new LIconTile(LIcons::percent(), promotion.active ? LTone::green : LTone::neutral, 36);
        }
        // The divider separates rows, so the last one has none: of three rows, the first two carry
        // it.
        _list->addWidget(new LRow({.key = QStringLiteral("promo-row-") + promotion.id,
                                   .title = promotion.label(),
                                   .subtitle = _logic->rowSubtitle(promotion),
                                   .leading = leading,
                                   .trailing = trailing,
                                   .divider = index + 1 < _promotions.size(),
                                   .verticalInset = 10}));
    }
}

void PromotionsScreen::chooseKind(PromotionKind kind)
{
    _logic->setKind(kind);
    // An error about the old kind may not hold for the new one, so it goes before the feedback is
    // redrawn.
    _error.clear();
    QWidget *old = _kindChooser;
    _kindChooser = buildKindChooser();
    if (auto *box = old->parentWidget(); box != nullptr && box->layout() != nullptr) {
        // replaceWidget() returns the layout item of the old widget, or null if it was not found,
        // and leaves it to the caller to delete. The old widget itself is not deleted by it.
        delete box->layout()->replaceWidget(old, _kindChooser);
    }
    // This usually runs inside the old chooser's own handler, so the widget is hidden now and
    // deleted once control is back in the event loop.
    old->hide();
    old->deleteLater();
    // The quantity and price labels change with the kind, and the same two numbers now mean
    // another promotion, so both parts are redrawn.
    rebuildFields();
    rebuildFeedback();
}

void PromotionsScreen::typed()
{
    // Before the first show there is no logic and no feedback column. The text is not lost:
    // build() ends by reading it from the controllers.
    if (!_logic) {
        return;
    }
    _error.clear();
    rebuildFeedback();
}

void PromotionsScreen::reload()
{
    // Read again from the repository and not patched in memory, so the list shows what was really
    // recorded.
    _promotions = _repository.all(_inputs.product.id);
    rebuildList();
}

void PromotionsScreen::changed()
{
    // The callback is optional. The callers run it after reload(), outside storing(), so a failure
    // in the owner's code is not reported as a failed save.
    if (_inputs.onChanged) {
        _inputs.onChanged();
    }
}

// Runs one write and tells whether it went through. On success the caller does the refreshing; on
// failure the message, the list and the feedback are already dealt with here, and the caller only
// has to stop.
bool PromotionsScreen::storing(const std::function<void()> &change)
{
    try {
        change();
        return true;
    } catch (const UserError &error) {
        // A UserError carries its own words for the user. Other exceptions get a general sentence,
        // so their technical text does not reach the screen.
        _error = error.userMessage();
    } catch (const std::exception &) {
        _error = _logic->texts().pick("No se pudo guardar la promoción. Intenta de nuevo.",
                                      "The promotion could not be saved. Try again.");
    }
    // What was recorded before the failure stays recorded: the list shows the store as it is.
    reload();
    // After `_error` is set, since this is what puts it on the screen.
    rebuildFeedback();
    return false;
}

void PromotionsScreen::runDetachedAdd()
{
    // A second Enter or click while the loss question is open would start another add of the same
    // promotion. The task runs at once up to its first wait, so `_busy` is already set when this
    // method returns.
    if (_busy) {
        return;
    }
    runDetached(add(), QStringLiteral("agregar promoción"));
}

QCoro::Task<> PromotionsScreen::add()
{
    _busy = true;
    // The screen can be destroyed while the question is open. The coroutine carries on regardless,
    // so it asks this pointer before touching a member again.
    QPointer<PromotionsScreen> alive(this);
    // Called on each way out below. It goes through the pointer and not through `this`, because
    // the screen may be gone by then, after the wait or after the owner's callback.
    const auto done = [alive] {
        if (alive) {
            alive->_busy = false;
        }
    };
    // Brings the logic level with the fields, so the check judges the text that is there now.
    rebuildFeedback();
    if (const std::optional<QString> problem = _logic->problem()) {
        _error = *problem;
        rebuildFeedback();
        done();
        co_return;
    }
    // entered() has a value here, because problem() reports a missing quantity or price first. A
    // new id is asked for only once the check has passed. The promotion is fixed before the wait,
    // so what is saved is what the question was about.
    const Promotion promotion = *_logic->entered(_inputs.newId());
    // Without the callback the stock counts as not near its expiry, so a price under cost does
    // lead to the question.
    const bool nearExpiry = _inputs.nearExpiry && _inputs.nearExpiry(_inputs.product);
    if (const std::optional<PromotionLossQuestion> question = _logic->lossQuestion(promotion, nearExpiry)) {
        // Named before the wait: g++ 12 destroys an aggregate temporary of a co_await twice.
        LConfirmSpec spec{.title = question->title,
                          .message = question->message,
                          .confirmLabel = QStringLiteral("Guardar de todos modos"),
                          .cancelLabel = QStringLiteral("Cambiar precio"),
                          .cancelKey = QStringLiteral("promo-bajo-costo-cambiar"),
                          .confirmKey = QStringLiteral("promo-bajo-costo-guardar"),
                          .icon = LIcons::warning(),
                          .key = QStringLiteral("promo-bajo-costo"),
                          .tone = LTone::red};
        QCoro::Task<bool> asking = showLConfirmAsync(this, std::move(spec));
        const bool confirmed = co_await std::move(asking);
        // `alive` is tested first. Cancelling keeps the typed numbers, so the price can be
        // corrected and added again.
        if (!alive || !confirmed) {
            done();
            co_return;
        }
    }
    // The fields are emptied only after a successful save; a failure leaves them as typed, with
    // the error under them. The feedback is redrawn last so that it works from the empty fields.
    if (storing([this, &promotion] { _repository.save(promotion); })) {
        _error.clear();
        _quantity->setText(QString());
        _price->setText(QString());
        reload();
        rebuildFeedback();
        changed();
    }
    done();
}

void PromotionsScreen::setActive(const Promotion &promotion, bool active)
{
    if (_busy) {
        return;
    }
    // Saves a copy that differs in its active flag. The rows are then made anew, because the
    // subtitle and the tile colour follow that flag too.
    if (storing([this, &promotion, active] { _repository.save(promotion.copyWith(active)); })) {
        reload();
        changed();
    }
}

void PromotionsScreen::remove(const QString &promotionId)
{
    if (_busy) {
        return;
    }
    // Noted before the delete, because reloading hides the row and with it the button that may
    // hold the focus. Focus outside this screen is left where it is.
    QWidget *focus = QApplication::focusWidget();
    const bool keyboardHere = focus != nullptr && isAncestorOf(focus);
    if (storing([this, &promotionId] { _repository.remove(promotionId); })) {
        reload();
        changed();
        // The row and its delete are gone: the keyboard goes to the form's first field rather than
        // to the next row's delete, where an Enter pressed again before looking would delete that
        // one too.
        if (QWidget *first = findChild<QWidget *>(QStringLiteral("promo-quantity"));
            keyboardHere && first != nullptr) {
            first->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Opens the embedded form with its list and ends when the dialog closes. The repository is held by
// reference through the whole wait and inside the form, so it must outlive the dialog.
QCoro::Task<> showPromotionsDialog(QPointer<QWidget> context, PromotionRepository &repository,
                                   PromotionsScreenInputs inputs)
{
    // The context is a guarded pointer because its widget may be gone by the time this starts;
    // then nothing opens.
    if (!context) {
        co_return;
    }
    // Set on this function's own copy, whatever the caller asked for: the dialog supplies the
    // frame and title, so the form has to be the compact one.
    inputs.embedded = true;
    inputs.showList = true;
    const QString title = inputs.product.id.isEmpty()
                              ? QStringLiteral("Promociones")
                              : QStringLiteral("Promociones de ") + inputs.product.description;
    const QString subtitle = QStringLiteral("Precio normal ") + inputs.moneyText(inputs.product.price);
    // The builder takes its own copies of the inputs and texts, since the dialog's code decides
    // when it runs.
    LDialogBuilder builder = [&repository, inputs, title, subtitle](LRoute &route) -> QWidget * {
        auto *close = new LSecondaryButton({.key = QStringLiteral("promociones-cerrar"),
                                            .label = QStringLiteral("Cerrar"),
                                            .onPressed = [&route] { route.close(QVariant()); },
                                            .keyHint = QStringLiteral("Esc")});
        return new LDialog({.key = QStringLiteral("promociones-ventana"),
                            .title = title,
                            .subtitle = subtitle,
                            .icon = LIcons::tag(),
                            .tone = LTone::blue,
                            .body = {new PromotionsScreen(repository, inputs)},
                            .actions = {close},
                            .maxWidth = 720});
    };
    // The result is not used: each change was already stored and reported through onChanged while
    // the dialog was open.
    co_await showLDialogAsync(context, std::move(builder));
}
