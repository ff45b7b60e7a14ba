/*
 * Builds two widgets that adapt to their surroundings. LHeader measures and places its texts and
 * controls by hand, stacked or side by side according to width. LScreen looks up its parent chain
 * and builds either a bare column for a tab or a framed module with a header, and builds again
 * when that answer or the presence of a back action changes. The body and actions given to it
 * outlive these rebuilds: they move out of the old content before it is discarded and into the
 * new.
 */
#include "ui/design/frames/l_screen.h"

#include "ui/design/buttons/l_buttons.h"
#include "ui/design/frames/l_module.h"
#include "ui/design/frames/l_navigator.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/signal/l_signal_module.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_window_watch.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace {

constexpr int groupGap = 9;
constexpr int wideGap = 20;
constexpr int narrowGap = 12;

LTextStyle titleStyle(bool narrow)
{
    return {.size = qreal(narrow ? 22 : 26),
            .weight = 800,
            .colour = QColor::fromRgba(LPalette::ink),
            .lineHeight = 1.2,
            .letterSpacing = -0.65};
}

LTextStyle subtitleStyle()
{
    return {.size = 14, .colour = QColor::fromRgba(LPalette::muted), .figures = LFigures::tabular};
}

} // namespace

LHeader::LHeader(LHeaderSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _title(new LTextLabel(_spec.title, titleStyle(false), this))
    , _group(new QWidget(this))
    , _wrap(new LWrapLayout(groupGap, groupGap, _group))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _title->setObjectName(QStringLiteral("screen-title"));
    if (_spec.subtitle) {
        _subtitle = new LTextLabel(*_spec.subtitle, subtitleStyle(), this);
        _subtitle->setObjectName(_spec.subtitleKey);
    }
    if (_spec.onBack) {
        _back = new LBackButton({.key = QStringLiteral("screen-back"),
                                 .label = _spec.backLabel.value_or(QString()),
                                 .onPressed = _spec.onBack});
        // The way back leaves the page: a page never opens on it, and Enter there loses no typing.
        LFocusHold::markLeaving(_back);
        _wrap->addWidget(_back);
    }
    for (QWidget *action : _spec.actions) {
        _wrap->addWidget(action);
    }
    // Sets the styles a first time; _narrow is still empty and so differs from both modes, which
    // lets this call through.
    applyMode(false);
}

bool LHeader::isNarrow() const
{
    return LBreakpoints::isNarrowAvailable(width());
}

bool LHeader::hasGroup() const
{
    return _back != nullptr || !_spec.actions.isEmpty();
}

void LHeader::applyMode(bool narrow)
{
    // Resizing calls this each time, so an unchanged mode ends here and restyles nothing.
    if (_narrow == narrow) {
        return;
    }
    _narrow = narrow;
    const int lines = narrow ? 4 : 2;
    _title->setStyle(titleStyle(narrow));
    _title->setMaxLines(lines);
    if (_subtitle != nullptr) {
        _subtitle->setMaxLines(lines);
    }
    if (_back != nullptr) {
        _back->setSpec({.key = QStringLiteral("screen-back"),
                        .label = narrow ? QStringLiteral("Volver") : _spec.backLabel.value_or(QString()),
                        .onPressed = _spec.onBack});
    }
    _wrap->setAlignEnd(!narrow);
    updateGeometry();
}

// Measures and places in one calculation, so the height promised to a layout matches the one used
// on resize. With apply false no widget moves.
int LHeader::arrange(int width, bool apply) const
{
    // Judged from the width asked about, not the present one: a layout may ask for widths the
    // header does not have.
    const bool narrow = LBreakpoints::isNarrowAvailable(width);
    const LTextStyle title = titleStyle(narrow);
    const int lines = narrow ? 4 : 2;
    // Measured from the texts themselves, because the labels may still carry the other mode's
    // style.
    const auto titleBlock = [&](int blockWidth) {
        int height = int(std::ceil(layoutText(_spec.title, title, blockWidth, lines).size.height()));
        if (_spec.subtitle) {
            height += 4
                      + int(std::ceil(
                          layoutText(*_spec.subtitle, subtitleStyle(), blockWidth, lines).size.height()));
        }
        return height;
    };
    const auto placeTitle = [&](int x, int y, int blockWidth) {
        const int titleHeight =
            int(std::ceil(layoutText(_spec.title, title, blockWidth, lines).size.height()));
        _title->setGeometry(x, y, blockWidth, titleHeight);
        if (_subtitle != nullptr) {
            const int subtitleHeight =
                int(std::ceil(layoutText(*_spec.subtitle, subtitleStyle(), blockWidth, lines).size.height()));
            _subtitle->setGeometry(x, y + titleHeight + 4, blockWidth, subtitleHeight);
        }
    };
    if (narrow) {
        int height = titleBlock(width);
        if (apply) {
            placeTitle(0, 0, width);
        }
        if (hasGroup()) {
            height += narrowGap;
            const int groupHeight = _wrap->heightForWidth(width);
            if (apply) {
                _group->setGeometry(0, height, width, groupHeight);
            }
            height += groupHeight;
        }
        return height;
    }
    // The group may shrink and wrap, but the title keeps at least half the free width.
    const int free = std::max(0, width - (hasGroup() ? wideGap : 0));
    // At width 800 with a group hint of 500, free is 780, the group gets 390 and the title 390; a
    // hint of 200 leaves the title 580.
    const int groupWidth = hasGroup() ? std::min(_wrap->sizeHint().width(), free / 2) : 0;
    const int titleWidth = free - groupWidth;
    const int titleHeight = titleBlock(titleWidth);
    const int groupHeight = hasGroup() ? _wrap->heightForWidth(groupWidth) : 0;
    const int height = std::max(titleHeight, groupHeight);
    if (apply) {
        // The shorter block is centred on the taller: a title 60 high beside a group of 40 puts
        // the group at y 10.
        placeTitle(0, (height - titleHeight) / 2, titleWidth);
        if (hasGroup()) {
            _group->setGeometry(width - groupWidth, (height - groupHeight) / 2, groupWidth, groupHeight);
        }
    }
    return height;
}

QSize LHeader::sizeHint() const
{
    // No width is given here, so the height is worked out for a sample width of 800.
    const int width = 800;
    return {width, arrange(width, false)};
}

QSize LHeader::minimumSizeHint() const
{
    return {0, 0};
}

int LHeader::heightForWidth(int width) const
{
    return arrange(width, false);
}

void LHeader::resizeEvent(QResizeEvent *)
{
    // The labels take the mode's style before they are placed with sizes measured in that style.
    applyMode(LBreakpoints::isNarrowAvailable(width()));
    _group->setVisible(hasGroup());
    arrange(width(), true);
}

LScreen::LScreen(LScreenSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    keepGiven();
    rebuild();
}

std::function<void()> LScreen::backAction() const
{
    if (_spec.onBack) {
        return _spec.onBack;
    }
    LNavigator *navigator = LNavigator::of(this);
    // On the navigator's first page there is nothing to go back to, so no action results.
    if (navigator != nullptr && navigator->isAboveFirst(this)) {
        // The action may be kept longer than the navigator lives, so it holds a guarded pointer
        // and does nothing once that is gone.
        QPointer<LNavigator> target(navigator);
        return [target] {
            if (target) {
                target->maybePop();
            }
        };
    }
    return {};
}

// Makes the body and actions direct children of the screen again, hidden until rebuild shows them
// in their new place.
void LScreen::keepGiven()
{
    if (_spec.body != nullptr) {
        _spec.body->setParent(this);
        _spec.body->hide();
    }
    for (QWidget *action : _spec.actions) {
        action->setParent(this);
        action->hide();
    }
}

void LScreen::rebuild()
{
    const bool inTab = LModuleScope::inTab(this);
    const bool hasBack = bool(backAction());
    // These two answers decide the structure. _built lets the first build through, as both flags
    // start false and could look unchanged.
    if (_built && inTab == _inTab && hasBack == _hasBack) {
        return;
    }
    _built = true;
    _inTab = inTab;
    _hasBack = hasBack;
    // Must come before the discard: a widget destroys its children with it, and the old content
    // still holds the body and actions.
    keepGiven();
    if (_content != nullptr) {
        lDiscard(_content);
    }
    if (inTab) {
        _content = new QWidget;
        auto *column = new QVBoxLayout(_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (_spec.subtitle || !_spec.actions.isEmpty()) {
            auto *top = new QHBoxLayout;
            top->setSpacing(0);
            // Made even without a subtitle: with its stretch it takes the free width and keeps the
            // actions at the far side.
            auto *subtitle = new LTextLabel(_spec.subtitle.value_or(QString()), subtitleStyle());
            subtitle->setObjectName(QStringLiteral("screen-subtitle"));
            subtitle->setMaxLines(1);
            // Its text width is ignored, so a long subtitle is squeezed instead of widening the
            // screen.
            subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            top->addWidget(subtitle, 1, Qt::AlignVCenter);
            if (!_spec.actions.isEmpty()) {
                auto *group = new QWidget;
                auto *wrap = new LWrapLayout(8, 8, group);
                wrap->setAlignEnd(true);
                for (QWidget *action : _spec.actions) {
                    wrap->addWidget(action);
                    action->show();
                }
                top->addWidget(group, 0, Qt::AlignVCenter);
            }
            column->addLayout(top);
            column->addSpacing(12);
        }
        if (_spec.body != nullptr) {
            column->addWidget(_spec.body, 1);
            _spec.body->show();
        }
    } else {
        QWidget *summary = nullptr;
        if (_spec.subtitle) {
            auto *text = new LTextLabel(*_spec.subtitle,
                                        {.size = 13, .colour = QColor::fromRgba(LPalette::secondaryText)});
            text->setObjectName(QStringLiteral("screen-subtitle"));
            text->setMaxLines(1);
            summary = text;
        }
        auto *header = new SHeader(
            {.title = _spec.title, .onBack = backAction(), .summary = summary, .actions = _spec.actions});
        // keepGiven hid them explicitly, and a new parent does not undo that.
        for (QWidget *action : _spec.actions) {
            action->show();
        }
        _content = new SModule({.header = header, .body = _spec.body});
        if (_spec.body != nullptr) {
            _spec.body->show();
        }
    }
    layout()->addWidget(_content);
    _content->show();
}

bool LScreen::event(QEvent *event)
{
    // ParentChange reaches the moved widget alone; Show catches a tab or navigator put in higher
    // up while the screen was hidden.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        rebuild();
    }
    return QWidget::event(event);
}

bool LScreen::focusNextPrevChild(bool next)
{
    // Falls back to Qt's own focus chain when the layout order yields no move.
    return lFocusNextInLayoutOrder(this, next) || QWidget::focusNextPrevChild(next);
}

void LScreen::paintEvent(QPaintEvent *)
{
    // In a tab the content is a plain widget with no module frame, so the screen fills the page
    // colour itself.
    if (_inTab) {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(LPalette::page));
    }
}

QVBoxLayout *lScrollingScreen(QWidget *host, const QString &title, std::function<void()> onBack)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setSpacing(12);
    // On a narrow window the module's body is already inset from the window's edges: a second
    // inset at the sides would leave a long button label too little room.
    const auto followWindow = [body, column] {
        const int side = LBreakpoints::isNarrowWindow(lWindowWidth(body)) ? 0 : 16;
        column->setContentsMargins(side, 16, side, 16);
    };
    new LWindowWatch(body, followWindow);
    followWindow();
    auto *scroll = new LScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    // The host must come without a layout: Qt keeps the first and does not install a second.
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LScreen({.title = title, .body = scroll, .onBack = std::move(onBack)}));
    // The column belongs to the body, so the pointer is good for as long as the body lives.
    return column;
}
