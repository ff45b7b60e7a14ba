/*
 * Builds the picture of one label out of child widgets, all in the constructor, and keeps neither
 * the label nor the currency catalogue, so a changed label needs a new preview. The text rows go
 * through centredText(), stack in one column in reading order, and the finished column is handed
 * to a card that fills the widget.
 */
#include "ui/labels/shelf_label_preview.h"

#include "ui/design/frames/l_card.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/labels/ean13_barcode.h"

#include <QVBoxLayout>

namespace {

// The key becomes the object name, by which findChild() can tell the rows apart.
LTextLabel *centredText(const QString &text, const LTextStyle &style, const QString &key)
{
    auto *label = new LTextLabel(text, style);
    label->setAlignment(Qt::AlignHCenter);
    label->setObjectName(key);
    return label;
}

} // namespace

ShelfLabelPreview::ShelfLabelPreview(const ShelfLabel &label, const CurrencyCatalog &currencies,
                                     QWidget *parent)
    : QWidget(parent)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    LTextLabel *description = centredText(label.description, LTextStyle{.size = 15, .weight = 700},
                                          QStringLiteral("label-preview-description"));
    description->setMaxLines(2);
    column->addWidget(description);
    column->addWidget(centredText(label.priceText(currencies),
                                  LTextStyle{.size = 36,
                                             .weight = 700,
                                             .colour = QColor::fromRgba(LPalette::ink),
                                             .figures = LFigures::tabular},
                                  QStringLiteral("label-preview-price")));
    // A code without bars leaves this row out altogether; the code itself still shows as text
    // below.
    if (label.hasBarcode()) {
        auto *bars = new Ean13Barcode(label.code, 56, Qt::black);
        bars->setObjectName(QStringLiteral("label-preview-barcode"));
        column->addWidget(bars, 0, Qt::AlignHCenter);
    }
    column->addWidget(centredText(label.code, LTextStyle{.size = 13, .letterSpacing = 2},
                                  QStringLiteral("label-preview-code")));
    // A name of spaces alone counts as none, since an empty label would still take up the column's
    // spacing of 6.
    if (!label.businessName.trimmed().isEmpty()) {
        column->addWidget(centredText(label.businessName.trimmed(),
                                      LTextStyle{.size = 12, .colour = QColor::fromRgba(LPalette::muted)},
                                      QStringLiteral("label-preview-business")));
    }
    // This layout adds no margin of its own, so the space around the content is the card's 16 on
    // each side.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LCard(LCardSpec{.child = content, .padding = QMarginsF(16, 16, 16, 16)}));
}
