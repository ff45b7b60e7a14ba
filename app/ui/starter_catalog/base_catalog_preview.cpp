/*
 * Builds a catalogue preview once, from a summary, as a column of widgets: a box with the total,
 * one row for each leading department, then a grid of sample cards. The free functions make the
 * labels, cards and rule without a parent, and the layouts that take them supply one. After
 * construction only the arrangement of the cards changes: `placeCards` runs at the end of the
 * constructor and again on each resize. The constructor may stop early, for an empty summary or
 * one without samples, and the card grid then stays null.
 */
#include "ui/starter_catalog/base_catalog_preview.h"

#include "l10n/money_format.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/product_icon/product_icon.h"
#include "ui/starter_catalog/base_catalog_picker_logic.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

LTextLabel *catalogPreviewText(const QString &text, qreal size, int weight, QRgb colour, int lines = 1)
{
    auto *label =
        new LTextLabel(text, LTextStyle{.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
    label->setMaxLines(lines);
    return label;
}

LTextLabel *smallCaps(const QString &text)
{
    return catalogPreviewText(text, 11, 700, LPalette::muted);
}

// A rounded box on the light grey of the preview.
class PreviewBox final : public QWidget
{
public:
    PreviewBox() = default;

protected:
    // Fills a rounded path instead of the whole rectangle, so the corners outside the curve stay
    // unpainted and show what lies behind the box.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, QColor::fromRgba(LPalette::quietFill));
    }
};

// The returned card has no parent yet; adding it to the grid in `placeCards` gives it one. The
// presentation line is left out when the split description has none.
QWidget *sampleCard(const BaseCatalogEntry &entry)
{
    const BaseCatalogPicking::SplitDescription split =
        BaseCatalogPicking::splitPresentation(entry.description);
    auto *card = new PreviewBox;
    card->setObjectName(QStringLiteral("muestra-") + entry.code);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(2);
    auto *icon = new ProductIcon(BaseCatalogPicking::sampleProduct(entry), 54,
                                 ProductIcon::Card{.height = 54, .glyphSize = 26});
    icon->setObjectName(QStringLiteral("muestra-icono-") + entry.code);
    column->addWidget(icon);
    column->addSpacing(6);
    column->addWidget(catalogPreviewText(split.name, 13, 700, LPalette::ink, 2));
    if (split.presentation) {
        column->addWidget(catalogPreviewText(*split.presentation, 12, 500, LPalette::secondaryText));
    }
    column->addWidget(catalogPreviewText(entry.code, 11, 500, LPalette::faint));
    // Takes up the spare height, so the contents stay at the top when a neighbour makes the row
    // taller.
    column->addStretch(1);
    return card;
}

} // namespace

QWidget *catalogueRule()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    // A plain QWidget does not paint its palette's window colour unless this is on, and the rule
    // would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(LPalette::line));
    line->setPalette(palette);
    return line;
}

BaseCatalogPreview::BaseCatalogPreview(const BaseCatalogSummary &summary, int departments, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vista-previa-catalogo"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (summary.entryCount == 0) {
        return;
    }
    column->addWidget(smallCaps(QStringLiteral("LO QUE VAS A TENER")));
    auto *total = new PreviewBox;
    auto *totals = new QVBoxLayout(total);
    totals->setContentsMargins(14, 12, 14, 12);
    auto *count = catalogPreviewText(groupedCount(summary.entryCount) + QStringLiteral(" productos"), 22, 800,
                                     LPalette::ink);
    count->setObjectName(QStringLiteral("vista-previa-total"));
    totals->addWidget(count);
    totals->addWidget(
        catalogPreviewText(QStringLiteral("Todos sin precio: cada uno te lo pregunta la primera vez que lo "
                                          "pasas por la caja."),
                           12.5, 500, LPalette::muted, 0));
    column->addWidget(total);

    column->addWidget(smallCaps(QStringLiteral("POR DEPARTAMENTO")));
    // Never lists more rows than there are departments: with 6 asked for and 4 in the summary, 4
    // are shown.
    const int listed = std::min<int>(departments, static_cast<int>(summary.departmentCounts.size()));
    for (int at = 0; at < listed; ++at) {
        const BaseCatalogDepartmentCount &department = summary.departmentCounts[static_cast<std::size_t>(at)];
        // The rule goes before each row except the first, so 4 rows get 3 rules and none trails at
        // the end.
        if (at > 0) {
            column->addWidget(catalogueRule());
        }
        auto *row = new QHBoxLayout;
        // The stretch gives the name the spare width and pushes the count to the right edge.
        row->addWidget(catalogPreviewText(department.department, 13, 500, LPalette::ink), 1);
        row->addWidget(catalogPreviewText(groupedCount(department.count), 13, 700, LPalette::ink));
        column->addLayout(row);
    }
    if (const std::optional<QString> more = BaseCatalogPicking::moreDepartmentsText(
            static_cast<int>(summary.departmentCounts.size()), listed)) {
        auto *line = catalogPreviewText(*more, 12.5, 500, LPalette::muted);
        line->setObjectName(QStringLiteral("vista-previa-mas"));
        column->addWidget(line);
    }
    if (summary.sampleEntries.empty()) {
        return;
    }
    column->addWidget(smallCaps(QStringLiteral("ASÍ SE VEN")));
    // From here on the grid exists, which is what `placeCards` tests before doing any work.
    _cardArea = new QWidget;
    _cardGrid = new QGridLayout(_cardArea);
    _cardGrid->setContentsMargins(0, 0, 0, 0);
    _cardGrid->setSpacing(10);
    for (const BaseCatalogEntry &entry : summary.sampleEntries) {
        _cards.push_back(sampleCard(entry));
    }
    column->addWidget(_cardArea);
    column->addWidget(
        catalogPreviewText(QStringLiteral("Datos de Open Food Facts · ODbL 1.0"), 11, 500, LPalette::faint));
    // The cards enter the grid only here. The width is still the one from before any layout, so
    // the first resize may rearrange them.
    placeCards();
}

void BaseCatalogPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCards();
}

void BaseCatalogPreview::placeCards()
{
    if (!_cardGrid) {
        return;
    }
    const int perRow = BaseCatalogPicking::cardsPerRow(width());
    // `_perRow` starts at 0, so the first positive count places the cards. Later resizes that keep
    // the same count stop here and leave the grid alone.
    if (perRow == _perRow) {
        return;
    }
    _perRow = perRow;
    // Removing a widget from a layout does not delete it, so the same cards are placed again. On
    // the first run none is in the grid yet.
    for (QWidget *card : _cards) {
        _cardGrid->removeWidget(card);
    }
    for (std::size_t at = 0; at < _cards.size(); ++at) {
        // Fills row by row: with 2 per row, the card at index 3 goes to row 1, column 1.
        _cardGrid->addWidget(_cards[at], static_cast<int>(at) / perRow, static_cast<int>(at) % perRow);
    }
    // A grid remembers the stretch of columns that have become empty. Going from 3 per row to 2
    // sets column 2 back to 0, so it claims no share of the width.
    for (int column = 0; column < 3; ++column) {
        _cardGrid->setColumnStretch(column, column < perRow ? 1 : 0);
    }
}
