/*
 * Builds cards by stacking an optional heading and the caller's child in one column and handing
 * that to an SSheet, the single item in the card's layout. Two helpers supply a titled column of
 * widgets and a wrapping body text.
 */
#include "ui/design/frames/l_card.h"

#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/tokens/l_text_label.h"

#include <QVBoxLayout>

LCard::LCard(LCardSpec spec, QWidget *parent)
    : QWidget(parent)
{
    QWidget *content = spec.child;
    // With neither heading the child goes to the sheet directly, without a column around it.
    if (spec.title || spec.subtitle) {
        content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (spec.title) {
            auto *title = new LTextLabel(*spec.title, {.size = 14.5,
                                                       .weight = 800,
                                                       .colour = QColor::fromRgba(LPalette::ink),
                                                       .letterSpacing = -0.25});
            title->setObjectName(QStringLiteral("card-title"));
            column->addWidget(title);
            // The gap depends on what follows: 4 to a subtitle, 15 when the title stands straight
            // above the child.
            column->addSpacing(spec.subtitle ? 4 : 15);
        }
        if (spec.subtitle) {
            auto *subtitle = new LTextLabel(
                *spec.subtitle,
                {.size = 13.5, .colour = QColor::fromRgba(LPalette::muted), .lineHeight = 1.5});
            subtitle->setObjectName(QStringLiteral("card-subtitle"));
            column->addWidget(subtitle);
            column->addSpacing(15);
        }
        if (spec.child != nullptr) {
            column->addWidget(spec.child, 1);
        }
    }
    // Reached with no heading and no child: an empty widget stands in, so the sheet is not handed
    // null.
    if (content == nullptr) {
        content = new QWidget;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SSheet(content, spec.padding));
}

LCard *columnCard(const QString &title, const QList<QWidget *> &children)
{
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget *child : children) {
        layout->addWidget(child);
    }
    return new LCard({.title = title, .child = inner});
}

LTextLabel *cardText(const QString &key, const QString &text, int weight)
{
    auto *label = new LTextLabel(text, {.size = 14, .weight = weight});
    label->setObjectName(key);
    // Zero lifts the line limit, so a long text wraps in full.
    label->setMaxLines(0);
    return label;
}
