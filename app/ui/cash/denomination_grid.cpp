/*
 * Lets the user count cash by denomination, with one tile for each bill or coin in a grid that
 * adapts to its width. Typing in a tile updates its own figures, then calls back into the grid,
 * which writes the pieces to the caller's DrawerCount, refits the subtotals and notifies the
 * owner. In the other direction, refresh() pushes the count back into the tiles after an outside
 * change. A resize picks the number of columns first and checks the subtotals later, once the
 * tiles have their new widths.
 */
#include "ui/cash/denomination_grid.h"

#include "domain/cash/drawer_count.h"
#include "ui/cash/cash_texts.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_text_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Used both as the layout's spacing and in the column arithmetic, so the two agree; the spacing is
// cast to int, so a fractional gap would break that.
constexpr qreal tileGap = 9;
constexpr QRgb highlightLabel = 0xFF0066FF;
constexpr QRgb highlightBorder = 0xFFB8D2FF;
constexpr QRgb highlightFill = 0xFFF2F7FF;

LTextStyle labelStyle(bool large, bool counted)
{
    // The tile keeps no flag for its large form and recovers it by testing whether this size is
    // above 15, so the two sizes must stay on either side of 15.
    LTextStyle style;
    style.size = large ? 16 : 14;
    style.weight = 700;
    style.colour = QColor::fromRgba(counted ? highlightLabel : LPalette::faint);
    return style;
}

// Digits only, at most five: 99,999 pieces of one denomination is already more than any drawer.
QString piecesFilter(const QString &before, const QString &after)
{
    // A refused edit is dropped whole, not shortened: pasting "456" after "123" leaves "123".
    // Empty text passes both tests, so the field can be cleared.
    if (after.size() > 5) {
        return before;
    }
    for (const QChar character : after) {
        if (!character.isDigit()) {
            return before;
        }
    }
    return after;
}

} // namespace

int denominationGridColumns(qreal availableWidth, qreal labelColumnWidth, bool large)
{
    // n tiles need n labels and n - 1 gaps, so adding one gap to the width allows a plain
    // division. With 375 px and labels of 84, 384 / 93 gives 4 tiles, which take 363 px.
    const int fits = static_cast<int>(std::floor((availableWidth + tileGap) / (labelColumnWidth + tileGap)));
    // The minimum of two holds even where two do not fit at their label width; the tiles are then
    // narrower than that.
    return std::min(large ? 6 : 8, std::max(fits, 2));
}

qreal denominationLabelColumn(qreal widestLabel, bool large)
{
    // The 24 or 20 is the tile's inset on both sides, 12 or 10 each, and 4 is slack. A large label
    // 70 px wide gives 98, above the floor of 84.
    return std::max(large ? 84.0 : 66.0, widestLabel + (large ? 24.0 : 20.0) + 4.0);
}

// The currency and denomination are copied, so a tile does not depend on the caller's list. A
// count of zero starts as empty text, which lets the field show its "0" hint.
DenominationTile::DenominationTile(const Currency &currency, const Denomination &denomination, qint64 pieces,
                                   bool large, const std::optional<QString> &fieldKey,
                                   std::function<void(qint64)> onChanged, QWidget *parent)
    : QWidget(parent)
    , _currency(currency)
    , _denomination(denomination)
    , _pieces(pieces)
    , _text(new LTextController(pieces > 0 ? QString::number(pieces) : QString(), this))
    , _label(new LTextLabel(denominationLabel(currency, denomination), labelStyle(large, pieces > 0), this))
    , _subtotal(new LTextLabel(
          QString(),
          LTextStyle{.size = large ? 12.0 : 11.0, .weight = 600, .colour = QColor::fromRgba(LPalette::muted)},
          this))
    , _onChanged(std::move(onChanged))
{
    // The last part of the name is the value in hundredths, so a 500 bill ends in 50000.
    setObjectName(QStringLiteral("%1-%2-%3")
                      .arg(currency.code, denominationKindKey(denomination.kind))
                      .arg(denomination.value));
    _label->setMaxLines(1);
    _subtotal->setMaxLines(1);
    _subtotal->setAlignment(Qt::AlignRight);
    auto *field = new LMoneyField(
        LMoneyFieldSpec{.fieldKey = fieldKey.value_or(QString()),
                        .controller = _text,
                        .hint = QStringLiteral("0"),
                        .onChanged =
                            [this](const QString &text) {
                                bool ok = false;
                                // Empty text fails to parse and counts as zero pieces. _pieces is
                                // set before anything else because the subtotal, the label colour
                                // and the painted highlight all derive from it.
                                const qint64 value = text.toLongLong(&ok);
                                _pieces = ok ? value : 0;
                                showSubtotal();
                                _label->setStyle(labelStyle(_label->style().size > 15, _pieces > 0));
                                update();
                                // The owner hears last, when the tile already shows the new
                                // subtotal; the grid measures that subtotal in this callback.
                                if (_onChanged) {
                                    _onChanged(_pieces);
                                }
                            },
                        .keyboardType = LKeyboardType::number,
                        .inputFilters = {piecesFilter},
                        .figureSize = large ? 22.0 : 18.0},
        this);
    field->input()->setAlignment(Qt::AlignCenter);
    auto *column = new QVBoxLayout(this);
    const int inset = large ? 12 : 10;
    column->setContentsMargins(inset, 10, inset, 10);
    column->setSpacing(6);
    column->addWidget(_label);
    column->addWidget(field);
    column->addWidget(_subtotal);
    showSubtotal();
    // Its height never depends on the width it gets: the grid's rows stay whole on a phone.
    setMinimumHeight(column->sizeHint().height());
}

void DenominationTile::setPieces(qint64 pieces)
{
    // After typing, the tile already holds the owner's number, so a refresh stops here and leaves
    // the field being edited alone.
    if (pieces == _pieces) {
        return;
    }
    _pieces = pieces;
    // A typed "0" already means no pieces and stays as the user wrote it; a field showing "12" is
    // emptied when the count returns to zero.
    const bool showsNumber = !_text->text().isEmpty() && _text->text().toLongLong() != 0;
    if (pieces == 0 && showsNumber) {
        _text->setText(QString());
    }
    _label->setStyle(labelStyle(_label->style().size > 15, _pieces > 0));
    showSubtotal();
    update();
}

QString DenominationTile::fieldText() const
{
    return _text->text();
}

void DenominationTile::showSubtotal()
{
    // Both factors are integers and the value is in hundredths, so nothing is rounded: 3 pieces of
    // 50000 make 150000, shown as 1,500.00.
    const qint64 amount = _denomination.value * _pieces;
    _subtotal->setText(_showsCode ? _currency.formatWithCode(amount) : _currency.format(amount));
}

QString DenominationTile::subtotalText() const
{
    return _subtotal->text();
}

bool DenominationTile::subtotalFitsWithCode() const
{
    // The insets repeat the constructor's 12 and 10 and must change with them. The text is
    // measured with its code even while the code is hidden, so the grid can bring the code back
    // when the tiles grow wider.
    const int room = width() - 2 * (_label->style().size > 15 ? 12 : 10);
    return naturalTextWidth(_currency.formatWithCode(_denomination.value * _pieces), _subtotal->style())
           <= room;
}

void DenominationTile::showCode(bool shown)
{
    if (shown != _showsCode) {
        _showsCode = shown;
        showSubtotal();
    }
}

void DenominationTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool counted = _pieces > 0;
    painter.setPen(QPen(QColor::fromRgba(counted ? highlightBorder : LPalette::line), 1));
    painter.setBrush(QColor::fromRgba(counted ? highlightFill : LPalette::surface));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), LRadius::control,
                            LRadius::control);
}

// The count is kept by reference and must outlive the grid. fieldKeyFor is used only during
// construction, while onChanged is copied into each tile's callback.
DenominationGrid::DenominationGrid(DrawerCount &count, const std::vector<Denomination> &denominations,
                                   bool large, const std::function<void()> &onChanged,
                                   const std::function<QString(const Denomination &)> &fieldKeyFor,
                                   QWidget *parent)
    : QWidget(parent)
    , _count(count)
    , _large(large)
    , _layout(new QGridLayout(this))
{
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(static_cast<int>(tileGap));
    // The grid takes the width it is given and lays its tiles out for it, never the other way.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    qreal widest = 0;
    for (const Denomination &denomination : denominations) {
        widest = std::max(widest, naturalTextWidth(denominationLabel(count.currency(), denomination),
                                                   labelStyle(large, false)));
        std::optional<QString> key;
        if (fieldKeyFor) {
            key = fieldKeyFor(denomination);
        }
        auto *tile = new DenominationTile(
            count.currency(), denomination, count.piecesOf(denomination), large, key,
            [this, denomination, onChanged](qint64 pieces) {
                // The count is written before the owner is told, so a total read inside onChanged
                // already includes this edit.
                _count.setPieces(denomination, pieces);
                fitSubtotals();
                if (onChanged) {
                    onChanged();
                }
            },
            this);
        _tiles.push_back(tile);
    }
    // Needs the widest label of the whole set, so it waits for the loop. The grid starts with the
    // most columns it allows, and the first resize corrects that with the real width.
    _labelColumn = denominationLabelColumn(widest, large);
    arrange(large ? 6 : 8);
}

void DenominationGrid::refresh()
{
    for (DenominationTile *tile : _tiles) {
        tile->setPieces(_count.piecesOf(tile->denomination()));
    }
    // New pieces change the length of the subtotals, so whether the code fits has to be decided
    // again.
    fitSubtotals();
}

void DenominationGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs on every resize, but arrange() returns early while the column count stays the same, so
    // dragging a window edge does not rebuild the layout.
    arrange(denominationGridColumns(width(), _labelColumn, _large));
    // The tiles take their new widths once the grid's layout has placed them.
    QTimer::singleShot(0, this, [this] { fitSubtotals(); });
}

void DenominationGrid::fitSubtotals()
{
    // An amount is never cut: tiles too narrow for "$1,500.00 MXN" all show "$1,500.00", the
    // grid's currency being plain from the count it is in.
    bool fits = true;
    // Tiles that are not visible have no say in the decision. Before the grid is shown none is
    // visible, so fits stays true and the codes are displayed.
    for (const DenominationTile *tile : _tiles) {
        fits = fits && (!tile->isVisible() || tile->subtotalFitsWithCode());
    }
    for (DenominationTile *tile : _tiles) {
        tile->showCode(fits);
    }
}

void DenominationGrid::arrange(int columns)
{
    if (columns == _columns) {
        return;
    }
    _columns = columns;
    for (DenominationTile *tile : _tiles) {
        // Every tile leaves the layout before any is added again; otherwise the old cells would
        // remain beside the new ones.
        _layout->removeWidget(tile);
        tile->setMinimumWidth(0);
        // Ignoring the tile's own width hint lets the column stretch alone decide its width, so a
        // long subtotal cannot widen one column.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    }
    // QGridLayout does not drop columns once used. Going from 8 to 3, columns 3 to 7 would keep
    // their stretch and hold space while empty.
    for (int column = 0; column < _layout->columnCount(); ++column) {
        _layout->setColumnStretch(column, 0);
    }
    for (std::size_t index = 0; index < _tiles.size(); ++index) {
        const int at = static_cast<int>(index);
        // Fills row by row: with 3 columns, the tile at index 7 lands in row 2, column 1, both
        // counted from zero.
        _layout->addWidget(_tiles[index], at / columns, at % columns, Qt::AlignTop);
    }
    for (int column = 0; column < columns; ++column) {
        _layout->setColumnStretch(column, 1);
    }
    // Discards the layout's cached sizes; updateGeometry() then lets the parent react to the new
    // number of rows.
    _layout->invalidate();
    updateGeometry();
}

QWidget *denominationGridHeader(const QString &title, const QString &hint, QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new LTextLabel(title.toUpper(),
                                  LTextStyle{.size = 10.5,
                                             .weight = 700,
                                             .colour = QColor::fromRgba(LPalette::muted),
                                             .letterSpacing = 0.945},
                                  header),
                   0, Qt::AlignBottom);
    // The stretch pushes the hint to the right edge, and the shared bottom alignment lines up the
    // two text sizes.
    row->addStretch(1);
    row->addWidget(
        new LTextLabel(hint, LTextStyle{.size = 11.5, .colour = QColor::fromRgba(LPalette::faint)}, header),
        0, Qt::AlignBottom);
    return header;
}
