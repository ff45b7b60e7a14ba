/*
 * Builds the widgets for one pending suggestion and for one already decided, keeping no decision
 * of its own. The card's constructor lays out head, actions and facts strip once from its spec;
 * screenWidth puts head and actions side by side above 1100 and stacks them otherwise. Figures and
 * colours come from the si_card_logic functions, and taps leave through the spec's callbacks.
 * Nothing is updated after construction, so a new value, an opened strip or another width needs a
 * new card.
 */
#include "ui/intelligence/si_card.h"

#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/line_icon/line_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Both values begin with the alpha byte, which QColor::fromRgba keeps: without the leading FF they
// would paint fully transparent.
constexpr QRgb siDoneGreen = 0xFF04724D;
constexpr QRgb siStripFill = 0xFFF6F8FB;

LTextStyle siCardStyle(qreal size, int weight, QRgb colour)
{
    return LTextStyle{.size = size, .weight = weight, .colour = QColor::fromRgba(colour)};
}

LTextLabel *siCardLabel(const QString &text, const LTextStyle &style, int maxLines)
{
    auto *label = new LTextLabel(text, style);
    label->setMaxLines(maxLines);
    return label;
}

// The icon in its rounded, tinted tile.
class SiIconTile final : public QWidget
{
public:
    SiIconTile(const SiCardLook &look, QWidget *parent = nullptr)
        : QWidget(parent)
        , _tile(QColor::fromRgba(look.tile))
    {
        // The size is the icon plus the margin on both sides, 8 + 20 + 8 = 36, so the three
        // numbers have to change together.
        setFixedSize(36, 36);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(new LineIcon(look.icon, 20, QColor::fromRgba(look.colour), sIconStroke));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_tile);
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
    }

private:
    QColor _tile;
};

// The tinted strip of facts: a tap anywhere on it opens or closes the reasons.
class SiFactsStrip final : public LTapSurface
{
public:
    explicit SiFactsStrip(QWidget *parent = nullptr)
        : LTapSurface(parent)
    {
        setDisablesWithoutAction(false);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(siStripFill));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

} // namespace

// _productId and _key are read from _spec, since the parameter has been moved from by then. This
// relies on _spec being declared first in the class: members are initialised in declaration order.
SiCard::SiCard(SiCardSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _productId(_spec.suggestion.productId())
    , _key(_spec.suggestion.key)
{
    setObjectName(QStringLiteral("insight-") + QString::fromUtf8(nameOf(_spec.suggestion.insight.kind))
                  + QLatin1Char('-') + _productId);
    // head() and actions() test the same limit again, so the three have to change together. At
    // exactly 1100 the card still stacks.
    const bool desk = _spec.screenWidth > 1100;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, desk ? 9 : 10, 12, desk ? 9 : 10);
    column->setSpacing(8);
    if (desk) {
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        line->addWidget(head(), 1);
        line->addWidget(actions(), 0);
        column->addLayout(line);
    } else {
        column->addWidget(head());
        column->addWidget(actions());
    }
    column->addWidget(strip());
    // The list gives each card its estimated height: the card keeps to the top of it.
    column->addStretch(1);
}

// The texts take the width that icon and amount leave. At 500 or less the icon tile is left out,
// which gives its 36 px and the gap to the title and detail.
QWidget *SiCard::head()
{
    const SiInsight &insight = _spec.suggestion.insight;
    const SiCardLook look = siCardLook(insight.kind);
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (_spec.screenWidth > 500) {
        row->addWidget(new SiIconTile(look), 0, Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        siCardLabel(QString::fromStdString(insight.title), siCardStyle(14, 700, LPalette::ink), 2));
    texts->addWidget(
        siCardLabel(QString::fromStdString(insight.detail), siCardStyle(12.5, 400, LPalette::muted), 2));
    texts->addStretch(1);
    row->addLayout(texts, 1);
    auto *amount = new QWidget;
    auto *amountColumn = new QVBoxLayout(amount);
    amountColumn->setContentsMargins(0, 0, 0, 0);
    amountColumn->setSpacing(2);
    auto *label = siCardLabel(look.amountLabel, siCardStyle(11.5, 600, LPalette::muted), 1);
    label->setAlignment(Qt::AlignRight);
    amountColumn->addWidget(label);
    amountColumn->addWidget(
        new SMoney(SMoneySpec{.amount = insight.impact, .primary = _spec.primary, .size = 15}), 0,
        Qt::AlignRight);
    amountColumn->addStretch(1);
    // With a fixed width here, the length of the figure does not change the room left for the
    // texts.
    if (_spec.screenWidth > 1100) {
        amount->setFixedWidth(118);
    }
    row->addWidget(amount, 0, Qt::AlignTop);
    return box;
}

QWidget *SiCard::actions()
{
    const bool desk = _spec.screenWidth > 1100;
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (_spec.valueText && _spec.suggestion.kind != SiSuggestionKind::other) {
        const std::function<void(int)> step = _spec.onStep;
        SStepperSpec stepper{.text = *_spec.valueText,
                             .textWidth = 54,
                             .minusKey = QStringLiteral("menos-") + _productId,
                             .plusKey = QStringLiteral("mas-") + _productId};
        // Only a callback that is set gets wrapped. A lambda around an empty one would pass for an
        // action, and pressing the button would throw std::bad_function_call.
        if (step) {
            stepper.onMinus = [step] { step(-1); };
            stepper.onPlus = [step] { step(1); };
        }
        row->addWidget(new SStepper(stepper));
    }
    if (_spec.onCount) {
        row->addWidget(new SBtn(SBtnSpec{.key = QStringLiteral("contar-") + _productId,
                                         .label = QStringLiteral("Contar"),
                                         .onPressed = _spec.onCount,
                                         .tone = SBtnTone::neutral}));
    }
    // A label alone is not enough: the kind other gets neither this button nor the stepper. In the
    // stacked layout the button takes the row's spare width.
    if (_spec.approveLabel && _spec.suggestion.kind != SiSuggestionKind::other) {
        auto *approve = new SBtn(SBtnSpec{.key = QStringLiteral("aplicar-") + _productId,
                                          .label = *_spec.approveLabel,
                                          .onPressed = _spec.onApprove,
                                          .tone = SBtnTone::primary,
                                          .expand = !desk});
        if (desk) {
            approve->setMinimumWidth(124);
        }
        row->addWidget(approve, desk ? 0 : 1);
    }
    row->addWidget(new SBtn(SBtnSpec{.key = QStringLiteral("descartar-") + _productId,
                                     .icon = LIcons::close(),
                                     .onPressed = _spec.onDismiss,
                                     .tone = SBtnTone::quiet,
                                     .tooltip = QStringLiteral("Descartar")}));
    // This has to stay the opposite of the approve button's condition. Without that button nothing
    // else in the stacked row takes the spare width, and the stretch keeps the remaining controls
    // at the left.
    if (!desk && !(_spec.approveLabel && _spec.suggestion.kind != SiSuggestionKind::other)) {
        row->addStretch(1);
    }
    return box;
}

// A tap only calls onToggle and leaves _spec.open as it was. The owner has to build the card again
// with the other value for the reasons to appear or go.
QWidget *SiCard::strip()
{
    auto *strip = new SiFactsStrip;
    strip->setObjectName(QStringLiteral("por-que-") + _key);
    strip->setAction(_spec.onToggle);
    auto *column = new QVBoxLayout(strip);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(6);
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    auto *facts = siCardLabel(siFactsLine(_spec.keyFacts), siCardStyle(12, 500, LPalette::secondaryText), 1);
    facts->setObjectName(QStringLiteral("datos-") + _key);
    line->addWidget(facts, 1);
    if (_spec.sales) {
        auto *bars = new SSalesBars(*_spec.sales, 18, 4);
        bars->setToolTip(QStringLiteral("Lo vendido por día, últimas 2 semanas"));
        line->addWidget(bars, 0, Qt::AlignVCenter);
    }
    line->addWidget(siCardLabel(_spec.open ? QStringLiteral("Ocultar") : QStringLiteral("Por qué"),
                                siCardStyle(12, 700, LPalette::accent), 1));
    column->addLayout(line);
    if (_spec.open) {
        column->addWidget(reasons());
    }
    return strip;
}

QWidget *SiCard::reasons()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("respaldo-") + _key);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(4);
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    // A plain QWidget has no background of its own to show. The palette made from one colour uses
    // it for the window role too, and this call makes the widget fill itself with it.
    rule->setAutoFillBackground(true);
    rule->setPalette(QPalette(QColor::fromRgba(LPalette::line)));
    column->addWidget(rule);
    if (_spec.sales) {
        auto *chart = new QHBoxLayout;
        chart->setSpacing(10);
        chart->addWidget(new SSalesBars(*_spec.sales, 30, 7), 0, Qt::AlignVCenter);
        chart->addWidget(siCardLabel(siSalesLine(*_spec.sales, _spec.unit),
                                     siCardStyle(12, 500, LPalette::secondaryText), 2),
                         1);
        column->addLayout(chart);
    }
    // The facts flow in rows, 18 px apart.
    auto *flow = new QHBoxLayout;
    flow->setSpacing(18);
    int inRow = 0;
    const int perRow = _spec.screenWidth <= 500 ? 2 : 4;
    // A full row goes into the column at once and a new one is begun. Nine facts give rows of 4, 4
    // and 1 above a width of 500, and four rows of 2 and one of 1 otherwise.
    for (const SiFact &fact : _spec.whyFacts) {
        auto *pair = new QHBoxLayout;
        pair->setSpacing(4);
        pair->addWidget(siCardLabel(fact.label, siCardStyle(12, 500, LPalette::muted), 1));
        pair->addWidget(siCardLabel(fact.value, siCardStyle(12, 700, LPalette::ink), 1));
        flow->addLayout(pair);
        if (++inRow == perRow) {
            // The stretch keeps the pairs together at the left; without it they would spread over
            // the whole row.
            flow->addStretch(1);
            column->addLayout(flow);
            flow = new QHBoxLayout;
            flow->setSpacing(18);
            inRow = 0;
        }
    }
    if (inRow > 0) {
        flow->addStretch(1);
        column->addLayout(flow);
    } else {
        // After a full last row, or with no facts, the row begun last is empty and has no owner,
        // so it is deleted here. With eight facts in rows of four, that is the third row.
        delete flow;
    }
    column->addWidget(siCardLabel(siCardLook(_spec.suggestion.insight.kind).meaning,
                                  siCardStyle(12, 400, LPalette::muted), 0));
    return panel;
}

void SiCard::paintEvent(QPaintEvent *)
{
    // The separator is the last pixel row inside the card, so a card 90 px high draws it at y =
    // 89.
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), QColor::fromRgba(LPalette::line));
}

// done is read only while the row is being built and no reference to it is kept, so the caller's
// entry may change or go afterwards. The undo callback moves into the button.
SiDoneRow::SiDoneRow(const SiDone &done, int screenWidth, std::function<void()> onUndo, QWidget *parent)
    : QWidget(parent)
{
    const QString productId = done.suggestion.productId();
    setObjectName(QStringLiteral("hecho-") + done.suggestion.key);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, screenWidth <= 500 ? 10 : 8, 12, screenWidth <= 500 ? 10 : 8);
    row->setSpacing(10);
    // Approved and dismissed rows share the green; the check or the cross tells them apart, along
    // with the label.
    row->addWidget(new LineIcon(done.approved ? LIcons::check() : LIcons::close(), 18,
                                QColor::fromRgba(siDoneGreen), sIconStroke),
                   0, Qt::AlignVCenter);
    row->addWidget(
        siCardLabel(done.label + QStringLiteral(": ") + QString::fromStdString(done.suggestion.insight.title),
                    siCardStyle(13, 500, LPalette::secondaryText), 2),
        1, Qt::AlignVCenter);
    row->addWidget(new SBtn(SBtnSpec{.key = QStringLiteral("deshacer-") + productId,
                                     .label = QStringLiteral("Deshacer"),
                                     .onPressed = std::move(onUndo),
                                     .tone = SBtnTone::quiet}),
                   0, Qt::AlignVCenter);
}

void SiDoneRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), QColor::fromRgba(LPalette::line));
}
