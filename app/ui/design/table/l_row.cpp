/*
 * Builds a row's contents once from its spec in the constructor, then paints its background, shade
 * and divider by hand. The spec is kept because painting still reads its highlight and divider
 * flags. Whether the row has a tap action decides its focus policy, its minimum side margin and
 * its shade. Arrow keys are handled by looking up the sibling rows afresh on each press, so rows
 * need no links to each other.
 */
#include "ui/design/table/l_row.h"

#include "ui/design/tokens/l_text_label.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr qreal focusClearance = 10;
}

LRow::LRow(LRowSpec spec, QWidget *parent)
    : LTapSurface(parent)
    , _spec(std::move(spec))
{
    setObjectName(_spec.key);
    setDisablesWithoutAction(false);
    setAction(_spec.onTap);
    setFocusPolicy(_spec.onTap ? Qt::StrongFocus : Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    const int inset = int(_spec.verticalInset);
    // The focus ring is drawn inside the row's edge: a row the keyboard can reach keeps its texts
    // clear of it, or the ring covers their first letter.
    const int side = int(std::max(_spec.horizontalInset, _spec.onTap ? focusClearance : 0.0));
    // The divider takes one extra pixel at the bottom: with an inset of 12 the contents keep 12
    // pixels above and 13 below.
    row->setContentsMargins(side, inset, side, inset + (_spec.divider ? 1 : 0));
    row->setSpacing(0);
    if (_spec.leading != nullptr) {
        row->addWidget(_spec.leading, 0, Qt::AlignVCenter);
        row->addSpacing(14);
    }
    auto *text = new QVBoxLayout;
    text->setSpacing(0);
    auto *title = new LTextLabel(
        _spec.title,
        {.size = 14, .weight = 700, .colour = QColor::fromRgba(LPalette::ink), .letterSpacing = -0.2});
    title->setObjectName(QStringLiteral("row-title"));
    title->setMaxLines(1);
    // With an ignored width hint, a long title cannot widen the row; it gets whatever the leading
    // and trailing parts leave.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(title);
    if (_spec.subtitle) {
        text->addSpacing(2);
        auto *subtitle = new LTextLabel(
            *_spec.subtitle,
            {.size = 12.5, .colour = QColor::fromRgba(LPalette::muted), .figures = LFigures::tabular});
        subtitle->setObjectName(QStringLiteral("row-subtitle"));
        subtitle->setMaxLines(2);
        text->addWidget(subtitle);
    }
    row->addLayout(text, 1);
    if (_spec.trailing != nullptr) {
        row->addSpacing(12);
        row->addWidget(_spec.trailing, 0, Qt::AlignVCenter);
    }
}

QColor LRow::background() const
{
    return _spec.highlighted ? QColor::fromRgba(0xFFEAF2FF) : QColor(Qt::transparent);
}

void LRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), background());
    // Focus without a press shares the hover shade, and a press takes the stronger claim over
    // both.
    if (hasAction() && (isHovered() || isDown() || hasFocus())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(LPalette::ink, isDown() ? LPalette::pressedOverlayOpacity
                                                             : LPalette::hoverOverlayOpacity));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    if (_spec.divider) {
        painter.fillRect(QRectF(0, height() - 1, width(), 1), QColor::fromRgba(LPalette::line));
    }
}

void LRow::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Down ? 1 : event->key() == Qt::Key_Up ? -1 : 0;
    if (step == 0 || parentWidget() == nullptr) {
        LTapSurface::keyPressEvent(event);
        return;
    }
    QList<LRow *> rows;
    // Only direct children of the same parent count as the list, so rows nested deeper are not
    // reached.
    for (LRow *row : parentWidget()->findChildren<LRow *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (row->hasAction() && row->isVisible()) {
            rows << row;
        }
    }
    // Children come in the order they were added, which may differ from their place on screen, so
    // height decides.
    std::sort(rows.begin(), rows.end(), [](const LRow *a, const LRow *b) { return a->y() < b->y(); });
    const qsizetype next = rows.indexOf(this) + step;
    // The ends do not wrap: Down on the last of three rows gives index 3, and the focus stays put.
    if (next >= 0 && next < rows.size()) {
        rows.at(next)->setFocus(Qt::TabFocusReason);
    }
}
