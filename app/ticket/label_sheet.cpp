/*
 * Lays shelf labels out on pages and paints them, either into a PDF in memory or onto an installed
 * printer. LabelSheetPrinter only gathers: each awaited ticket adds one SheetLabel with its price
 * as text, and nothing is painted until labelSheetsPdf or printLabelSheets gets the whole list.
 * Both hand their device to paintSheets, which works out a grid from the page size and has
 * SheetPainter draw one label per cell. Layout is in millimetres and turns into device dots only
 * at the drawing calls, so both outputs share the same arithmetic.
 */
#include "ticket/label_sheet.h"

#include "domain/base/user_error.h"
#include "ticket/printer_transport.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The common office sheet of 21 labels (63.5 × 38.1 mm); everything here is in millimetres.
constexpr qreal sheetLabelWidth = 63.5;
constexpr qreal sheetLabelHeight = 38.1;
// Only columns are set apart; rows touch, so neighbours above and below share an edge.
constexpr qreal sheetColumnGap = 2.5;
// The least margin used when counting what fits; the finished grid is then centred, so the real
// margin is usually wider.
constexpr qreal sheetMargin = 6;
constexpr qreal sheetPadding = 2.5;
// The symbol's nominal module, quiet zones included (113 modules): what every scanner expects.
constexpr qreal sheetModule = 0.33;
constexpr qreal sheetBarsHeight = 10;
constexpr qreal millimetresPerInch = 25.4;

struct SheetGrid
{
    // Never below one: paintSheets divides by the column count and by columns times rows.
    int columns = 1;
    int rows = 1;
    QPointF origin; // millimetres from the page's top left corner
};

SheetGrid gridOn(const QSizeF &page)
{
    SheetGrid grid;
    // One gap is added to the width because n columns have only n - 1 gaps between them.
    grid.columns = std::max(1, static_cast<int>((page.width() - 2 * sheetMargin + sheetColumnGap)
                                                / (sheetLabelWidth + sheetColumnGap)));
    grid.rows = std::max(1, static_cast<int>((page.height() - 2 * sheetMargin) / sheetLabelHeight));
    const qreal used = grid.columns * sheetLabelWidth + (grid.columns - 1) * sheetColumnGap;
    // On a letter page the columns use 195.5 mm and the rows 266.7 mm, which puts the origin at
    // (10.2, 6.35).
    grid.origin = QPointF((page.width() - used) / 2, (page.height() - grid.rows * sheetLabelHeight) / 2);
    return grid;
}

// The description in at most two lines; what does not fit ends the second one in an ellipsis.
QStringList twoLinesOf(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QString first;
    qsizetype taken = 0;
    for (; taken < words.size(); ++taken) {
        const QString candidate = first.isEmpty() ? words[taken] : first + QLatin1Char(' ') + words[taken];
        // The first word is taken even when it is too wide, and the elision below shortens it;
        // without that exception all the words would fall to a single line.
        if (!first.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
            break;
        }
        first = candidate;
    }
    QStringList lines;
    if (!first.isEmpty()) {
        lines.append(metrics.elidedText(first, Qt::ElideRight, width));
    }
    // Empty when the first line took every word, so short text yields one line and blank text
    // none.
    const QString rest = words.mid(taken).join(QLatin1Char(' '));
    if (!rest.isEmpty()) {
        lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
    }
    return lines;
}

// Draws one label from the top down: each piece of text returns the height where the next begins,
// so a missing piece leaves no hole. Callers pass millimetres; the painter must be active and
// outlive this object.
class SheetPainter final
{
public:
    SheetPainter(QPainter &painter, qreal dotsPerInch)
        : _painter(painter)
        , _dots(dotsPerInch / millimetresPerInch)
    {
    }

    void paintLabel(const SheetLabel &label, const QPointF &corner)
    {
        const QRectF cell(corner, QSizeF(sheetLabelWidth, sheetLabelHeight));
        // A hairline around each label, to cut plain paper by.
        _painter.setPen(QPen(QColor(200, 200, 200), 0.1 * _dots));
        _painter.setBrush(Qt::NoBrush);
        _painter.drawRect(dots(cell));
        const qreal left = cell.left() + sheetPadding;
        const qreal width = cell.width() - 2 * sheetPadding;
        qreal top = cell.top() + sheetPadding;

        const QFont description = fontOf(7.5, true);
        const QFontMetricsF descriptionMetrics(description, _painter.device());
        // Font metrics built for the device measure in its dots, hence the width in dots here.
        for (const QString &line : twoLinesOf(label.description, descriptionMetrics, width * _dots)) {
            top = text(line, description, Qt::black, left, width, top);
        }
        top = text(label.priceText, fontOf(18, true), Qt::black, left, width, top);
        // A code that yields no EAN-13 modules gets no bars, and its text moves up to sit right
        // under the price.
        if (const std::optional<std::vector<bool>> modules = ean13Modules(label.code)) {
            // 95 modules of symbol plus 9 of quiet zone on each side make 113 × 0.33 = 37.29 mm,
            // centred in the 58.5 mm between the paddings.
            const qreal barsWidth = (95 + 2 * 9) * sheetModule;
            const QRectF area(left + (width - barsWidth) / 2, top + 0.5, barsWidth, sheetBarsHeight);
            paintEan13(_painter, *modules, dots(area), Qt::black);
            top = area.bottom() + 0.3;
        }
        QFont code = fontOf(7, false);
        code.setLetterSpacing(QFont::AbsoluteSpacing, 0.35 * _dots);
        top = text(label.code, code, Qt::black, left, width, top);
        const QString business = label.businessName.trimmed();
        if (!business.isEmpty()) {
            text(business, fontOf(6, false), QColor(110, 110, 110), left, width, top);
        }
    }

private:
    QRectF dots(const QRectF &millimetres) const
    {
        return {millimetres.left() * _dots, millimetres.top() * _dots, millimetres.width() * _dots,
                millimetres.height() * _dots};
    }

    QFont fontOf(qreal points, bool bold) const
    {
        QFont font(QStringLiteral("Manrope"));
        font.setPointSizeF(points);
        font.setBold(bold);
        return font;
    }

    // One centred line; returns where the next one starts.
    qreal text(const QString &line, const QFont &font, const QColor &colour, qreal left, qreal width,
               qreal top)
    {
        const QFontMetricsF metrics(font, _painter.device());
        // Back to millimetres, since the running position is kept in them.
        const qreal height = metrics.height() / _dots;
        _painter.setFont(font);
        _painter.setPen(colour);
        _painter.drawText(dots(QRectF(left, top, width, height)), Qt::AlignHCenter | Qt::AlignTop,
                          metrics.elidedText(line, Qt::ElideRight, width * _dots));
        return top + height;
    }

    QPainter &_painter;
    // One factor serves both axes; at 600 dots per inch it is about 23.6.
    qreal _dots; // device dots per millimetre
};

// Painted from the page's top left corner: the device has no margins of its own. Safe on a worker
// thread.
bool paintSheets(QPagedPaintDevice &device, const std::vector<SheetLabel> &labels)
{
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    const SheetGrid grid = gridOn(device.pageLayout().fullRect(QPageLayout::Millimeter).size());
    SheetPainter sheet(painter, device.logicalDpiX());
    const std::size_t perPage = static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows);
    for (std::size_t index = 0; index < labels.size(); ++index) {
        const std::size_t onPage = index % perPage;
        // The painter's begin already opened the first page, so a new one starts only from the
        // second sheet on: with 21 per page, at index 21, 42 and so on.
        if (index > 0 && onPage == 0) {
            device.newPage();
        }
        // Labels fill a row from left to right before going down. With three columns, index 25 is
        // the fifth on its page: 25 % 21 = 4, so column 1 and row 1.
        const auto column = static_cast<int>(onPage % static_cast<std::size_t>(grid.columns));
        const auto row = static_cast<int>(onPage / static_cast<std::size_t>(grid.columns));
        sheet.paintLabel(labels[index],
                         grid.origin
                             + QPointF(column * (sheetLabelWidth + sheetColumnGap), row * sheetLabelHeight));
    }
    return painter.end();
}

} // namespace

LabelSheetPrinter::LabelSheetPrinter(const CurrencyCatalog &currencies)
    : _currencies(currencies)
{
}

// The ticket comes by value, so a LabelTicket arrives as its Ticket part, which holds the label.
// The price is written out here, while the currencies are at hand.
QCoro::Task<> LabelSheetPrinter::printTicket(Ticket ticket)
{
    if (!ticket.label) {
        throw UserError(QStringLiteral("En una hoja de etiquetas sólo caben etiquetas."));
    }
    const ShelfLabel &label = *ticket.label;
    _labels.push_back({label.description, label.priceText(_currencies), label.code, label.businessName});
    co_return;
}

QByteArray labelSheetsPdf(const std::vector<SheetLabel> &labels)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the writer before the bytes are returned and before the buffer
        // it writes to goes away.
        QPdfWriter writer(&buffer);
        // Without margins the painter's origin is the paper's corner, which the grid's origin
        // counts from.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        writer.setResolution(600);
        writer.setTitle(QStringLiteral("Etiquetas"));
        writer.setCreator(QStringLiteral("Lumaro"));
        paintSheets(writer, labels);
    }
    return bytes;
}

void printLabelSheets(const QString &printerName, const std::vector<SheetLabel> &labels)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(printerName);
    // The name is read back so that labels never go to a different printer than the one asked for.
    if (!printer.isValid() || printer.printerName() != printerName) {
        throw PrinterException(
            QStringLiteral("No se encontró la impresora «%1». Revisa que siga instalada y conectada.")
                .arg(printerName));
    }
    // Does for a printer what zero margins do for the PDF: coordinates start at the paper's
    // corner.
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("Etiquetas Lumaro"));
    if (!paintSheets(printer, labels) || printer.printerState() == QPrinter::Error) {
        throw PrinterException(QStringLiteral("La impresora «%1» no aceptó las etiquetas.").arg(printerName));
    }
}

QStringList pagePrinterNames()
{
    return QPrinterInfo::availablePrinterNames();
}
