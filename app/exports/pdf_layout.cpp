/*
 * Lays a report out on Letter pages and returns the PDF's bytes. PdfComposer measures each table
 * once, into texts, column edges and row heights, and compose then runs twice over those measures:
 * without a painter to count the pages, and with one to draw them, so that each footer can state
 * the total. Both passes share the cursor _y and the page number and must move them identically,
 * so a missing painter skips the drawing but never the movement. Rows that do not fit continue on
 * a new page under a repeated heading.
 */
#include "exports/pdf_layout.h"

#include "exports/export_labels.h"
#include "exports/export_text.h"
#include "exports/pdf_table_writer.h"
#include "exports/pdf_text.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <numeric>

namespace {

// Sizes are in PDF points: the writer runs at 72 dots per inch.
constexpr int pointsPerInch = 72;
// Half an inch. The writer's own page margins are set to 0, so the composer adds this one to its
// positions itself.
constexpr double margin = 36;
// Both paddings are taken off twice per cell, in rowHeight and again in drawRow; the two must
// agree or the text would not fit the height measured for it.
constexpr double cellPadX = 4;
constexpr double cellPadY = 3;
constexpr double cellTextSize = 8.5;
// The logo is fitted into a box this high and 160 wide.
constexpr double logoHeight = 44;

const QColor navy(0x13, 0x27, 0x5A);
const QColor grey(0x5B, 0x6B, 0x8C);
const QColor stripe(0xF4, 0xF6, 0xFB);
const QColor white(0xFF, 0xFF, 0xFF);

QFont pdfFont(double size, bool bold)
{
    // At 72 dots per inch a point is one layout unit, so font sizes and distances share the same
    // scale.
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(size);
    font.setBold(bold);
    return font;
}

// One table measured once: its printed texts, column edges and row heights.
struct MeasuredTable
{
    // Borrowed from the report's document, which must outlive the measurements.
    const ExportTable *table = nullptr;
    std::vector<double> left;   // x of each column, from the text area's left edge
    std::vector<double> widths; // of each column
    // Column c of row r is at r * columns + c; with 4 columns, row 2 starts at 8.
    std::vector<QString> cells; // row after row
    std::vector<double> rowHeights;
    // Stays empty when the table has no totals.
    QStringList totals;
    double totalsHeight = 0;
    QStringList headers;
    double headingHeight = 0;
};

// The report and the writer are held by reference and must outlive the composer. Measuring happens
// in the constructor, so compose can be repeated without formatting the cells again.
class PdfComposer final
{
public:
    PdfComposer(const PdfReport &report, QPdfWriter &writer)
        : _report(report)
        , _writer(writer)
        , _cellFont(pdfFont(cellTextSize, false))
        , _cellBold(pdfFont(cellTextSize, true))
    {
        // The full sheet in points: upright Letter is 612 by 792, which leaves 540 for the text
        // between the margins.
        const QRectF page = writer.pageLayout().fullRectPoints();
        _pageWidth = page.width();
        _pageHeight = page.height();
        _textWidth = _pageWidth - 2 * margin;
        // Comes after _textWidth is set, since measure divides that width among the columns.
        for (const ExportTable &table : report.document.tables()) {
            _tables.push_back(measure(table));
        }
    }

    // Lays out every page; draws them when a painter is given. Gives the number of pages.
    int compose(QPainter *painter, int pageCount)
    {
        // Every pass starts from the same state, so that the drawing pass breaks pages exactly
        // where the counting pass did.
        _painter = painter;
        _pageCount = pageCount;
        _page = 1;
        _y = margin;
        drawFirstHeader();
        // A single table goes without a section title, as the document's title already heads the
        // page.
        const bool sections = _tables.size() > 1;
        for (std::size_t index = 0; index < _tables.size(); ++index) {
            const MeasuredTable &measured = _tables[index];
            if (sections) {
                sectionTitle(*measured.table, index == 0);
            }
            drawTable(measured);
            // The heading has been drawn by then, so an empty table shows its columns followed by
            // this line.
            if (measured.table->rows().empty()) {
                textLine(_report.labels.noRows(), pdfFont(10, false), grey, 12);
            }
            if (!measured.table->notes().isEmpty()) {
                _y += 12;
                for (const QString &note : measured.table->notes()) {
                    textLine(note, pdfFont(10, false), Qt::black, 0);
                }
            }
        }
        // Closes the last page; the footers of earlier pages are drawn by newPage.
        drawFooter();
        return _page;
    }

private:
    // Passing the writer makes the metrics follow its resolution instead of the screen's.
    double lineHeight(const QFont &font) const { return QFontMetricsF(font, &_writer).height(); }

    // The lowest y that content may reach: above the margin, one footer line and a gap of 8.
    double bottom() const { return _pageHeight - margin - 8 - lineHeight(pdfFont(8, false)); }

    void newPage()
    {
        // The footer must come first, while the painter is still on the old sheet and _page still
        // holds its number.
        drawFooter();
        // The counting pass advances _page and _y as well, but has no sheet to change.
        if (_painter != nullptr) {
            _writer.newPage();
        }
        ++_page;
        _y = margin;
        const QFont font = pdfFont(8, false);
        draw(QRectF(margin, _y, _textWidth, lineHeight(font)), Qt::AlignLeft | Qt::AlignTop,
             _report.branding.businessName + QStringLiteral(" · ") + _report.document.title(), font, grey);
        _y += lineHeight(font) + 8;
    }

    void ensureRoom(double height)
    {
        // The second condition skips the break when the cursor is within 40 points of the top
        // margin. There a new page would gain next to nothing and leave an almost blank one
        // behind.
        if (_y + height > bottom() && _y > margin + 40) {
            newPage();
        }
    }

    void draw(const QRectF &box, int flags, const QString &text, const QFont &font, const QColor &colour)
    {
        if (_painter == nullptr) {
            return;
        }
        _painter->setFont(font);
        _painter->setPen(colour);
        // Text is converted here and also wherever it is measured, so the string drawn is the one
        // whose size was reserved.
        _painter->drawText(box, flags, toPdfText(text));
    }

    void textLine(const QString &text, const QFont &font, const QColor &colour, double inset)
    {
        // The box is given a practically unlimited height, so the width alone decides where the
        // text wraps.
        const double height =
            QFontMetricsF(font, &_writer)
                .boundingRect(QRectF(0, 0, _textWidth - 2 * inset, 1e6), Qt::TextWordWrap, toPdfText(text))
                .height();
        // Must precede the drawing, because it may start a new page and change _y.
        ensureRoom(height + 2 * inset);
        draw(QRectF(margin + inset, _y + inset, _textWidth - 2 * inset, height), Qt::TextWordWrap, text, font,
             colour);
        _y += height + 2 * inset;
    }

    void drawFirstHeader()
    {
        const ExportBranding &branding = _report.branding;
        double x = margin;
        double height = 0;
        if (!_report.logo.isNull()) {
            // Scaled to fit 160 by 44 with its proportions kept: an image of 400 by 200 becomes 88
            // by 44 and is then centred in the box, 36 from its left edge.
            const QSizeF size =
                QSizeF(_report.logo.size()).scaled(QSizeF(160, logoHeight), Qt::KeepAspectRatio);
            if (_painter != nullptr) {
                const QRectF box(x + (160 - size.width()) / 2, _y + (logoHeight - size.height()) / 2,
                                 size.width(), size.height());
                _painter->drawImage(box, _report.logo);
            }
            // Moves on by the width of the box and not of the image, so the text starts at the
            // same x whatever the logo's shape.
            x += 160 + 12;
            height = logoHeight;
        }
        const QString generated = _report.labels.generatedAt(formatDateTime(_report.generatedAt));
        const QFont small = pdfFont(8, false);
        const double generatedWidth = QFontMetricsF(small, &_writer).horizontalAdvance(generated) + 2;
        draw(QRectF(margin + _textWidth - generatedWidth, _y, generatedWidth, lineHeight(small)),
             Qt::AlignRight | Qt::AlignTop, generated, small, grey);
        // What remains between the logo and the generation time, less a gap of 8. Without a logo,
        // on a text width of 540 and with a time 120 wide, that is 412.
        const double columnWidth = margin + _textWidth - generatedWidth - 8 - x;
        // A cursor of its own for the text column; _y stays at the top until the height of the
        // whole header is known.
        double y = _y;
        const auto line = [&](const QString &text, const QFont &font, const QColor &colour) {
            const double lineHeightNow =
                QFontMetricsF(font, &_writer)
                    .boundingRect(QRectF(0, 0, columnWidth, 1e6), Qt::TextWordWrap, toPdfText(text))
                    .height();
            draw(QRectF(x, y, columnWidth, lineHeightNow), Qt::TextWordWrap, text, font, colour);
            y += lineHeightNow;
        };
        line(branding.businessName, pdfFont(11, true), grey);
        for (const QString &detail : branding.headerLines) {
            line(detail, small, grey);
        }
        y += 4;
        line(_report.document.title(), pdfFont(18, true), navy);
        const QString subtitle = _report.document.subtitle().value_or(QString());
        if (!subtitle.isEmpty()) {
            line(subtitle, pdfFont(10, false), grey);
        }
        // The tallest of the logo, the text column and the generation time sets the height, which
        // keeps the rule below all three.
        height = std::max({height, y - _y, lineHeight(small)});
        _y += height + 10;
        if (_painter != nullptr) {
            _painter->fillRect(QRectF(margin, _y, _textWidth, 1.2), navy);
        }
        _y += 1.2 + 14;
    }

    void drawFooter()
    {
        const QFont font = pdfFont(8, false);
        const double height = lineHeight(font);
        // Placed from the bottom edge of the sheet, so it neither reads nor moves _y. The page
        // total is still a placeholder while counting, which does no harm because nothing is drawn
        // then.
        draw(QRectF(margin, _pageHeight - margin - height, _textWidth, height),
             Qt::AlignRight | Qt::AlignBottom,
             QStringLiteral("Lumaro · ") + _report.labels.page(_page, _pageCount), font, grey);
    }

    void sectionTitle(const ExportTable &table, bool first)
    {
        if (!first) {
            _y += 18;
        }
        const QFont titleFont = pdfFont(13, true);
        const QFont subtitleFont = pdfFont(9, false);
        const QString subtitle = table.subtitle().value_or(QString());
        // Title and subtitle are reserved as one block with an allowance of two heading heights,
        // to keep a title from standing alone at the foot of a page.
        const double needed = lineHeight(titleFont) + (subtitle.isEmpty() ? 0 : lineHeight(subtitleFont)) + 6
                              + _tables.front().headingHeight * 2;
        ensureRoom(needed);
        textLine(table.title(), titleFont, navy, 0);
        if (!subtitle.isEmpty()) {
            textLine(subtitle, subtitleFont, grey, 0);
        }
        _y += 6;
    }

    MeasuredTable measure(const ExportTable &table) const
    {
        MeasuredTable measured;
        measured.table = &table;
        const std::size_t columns = table.columns().size();
        std::vector<int> flexes;
        for (std::size_t column = 0; column < columns; ++column) {
            flexes.push_back(autoFlex(table, column));
        }
        // At least 1, so that flexes adding up to 0 cannot cause a division by zero.
        const double flexSum = std::max(1, std::accumulate(flexes.begin(), flexes.end(), 0));
        double left = 0;
        for (const int flex : flexes) {
            // Each column gets its share of the text width: flexes 1, 2 and 3 on 540 give widths
            // of 90, 180 and 270, starting at 0, 90 and 270.
            const double width = _textWidth * flex / flexSum;
            measured.left.push_back(left);
            measured.widths.push_back(width);
            left += width;
        }
        for (const ExportColumn &column : table.columns()) {
            measured.headers.append(column.header);
        }
        // Needs the widths filled in above, since rowHeight walks through them. The bold font is
        // the one the heading is drawn with.
        measured.headingHeight = rowHeight(measured, measured.headers.cbegin(), _cellBold);
        measured.cells.reserve(table.rows().size() * columns);
        measured.rowHeights.reserve(table.rows().size());
        for (const ExportRow &row : table.rows()) {
            const std::size_t first = measured.cells.size();
            for (std::size_t column = 0; column < columns; ++column) {
                // The unchecked index relies on the ExportTable constructor having refused rows of
                // any other width; the totals below rely on it too.
                measured.cells.push_back(formatCell(table.columns()[column], row[column]));
            }
            measured.rowHeights.push_back(
                rowHeight(measured, measured.cells.cbegin() + static_cast<qsizetype>(first), _cellFont));
        }
        if (table.totals()) {
            for (std::size_t column = 0; column < columns; ++column) {
                measured.totals.append(formatCell(table.columns()[column], (*table.totals())[column]));
            }
            measured.totalsHeight = rowHeight(measured, measured.totals.cbegin(), _cellBold);
        }
        return measured;
    }

    // Takes an iterator, so the same code serves the string lists of headings and totals and the
    // flat vector of cells. The iterator must have one text for each column.
    template <typename Texts>
    double rowHeight(const MeasuredTable &measured, Texts texts, const QFont &font) const
    {
        const QFontMetricsF metrics(font, &_writer);
        // Starting from one line keeps a row of empty cells at normal height.
        double tallest = metrics.height();
        for (std::size_t column = 0; column < measured.widths.size(); ++column, ++texts) {
            const double room = measured.widths[column] - 2 * cellPadX;
            const QString text = toPdfText(*texts);
            // Only a text wider than its cell needs the costlier wrapped measurement; a column 90
            // wide has room for 82.
            if (metrics.horizontalAdvance(text) > room) {
                tallest = std::max(
                    tallest, metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, text).height());
            }
        }
        return tallest + 2 * cellPadY;
    }

    template <typename Texts>
    void drawRow(const MeasuredTable &measured, Texts texts, double height, const QFont &font,
                 const QColor &colour)
    {
        if (_painter == nullptr) {
            return;
        }
        for (std::size_t column = 0; column < measured.widths.size(); ++column, ++texts) {
            const bool numeric = measured.table->columns()[column].isNumeric();
            const QRectF box(margin + measured.left[column] + cellPadX, _y + cellPadY,
                             measured.widths[column] - 2 * cellPadX, height - 2 * cellPadY);
            // Headings and totals pass through here too, so the heading of a numeric column is
            // right-aligned above its figures.
            draw(box, (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextWordWrap, *texts,
                 font, colour);
        }
    }

    void drawHeading(const MeasuredTable &measured)
    {
        // The background goes first, or it would cover the texts.
        if (_painter != nullptr) {
            _painter->fillRect(QRectF(margin, _y, _textWidth, measured.headingHeight), navy);
        }
        drawRow(measured, measured.headers.cbegin(), measured.headingHeight, _cellBold, white);
        _y += measured.headingHeight;
    }

    void drawTable(const MeasuredTable &measured)
    {
        const std::size_t columns = measured.widths.size();
        const double firstRow = measured.rowHeights.empty() ? 0 : measured.rowHeights.front();
        // The heading and the first row are reserved together, so that a heading is not left at
        // the foot of a page without data.
        ensureRoom(measured.headingHeight + firstRow);
        drawHeading(measured);
        for (std::size_t row = 0; row < measured.rowHeights.size(); ++row) {
            const double height = measured.rowHeights[row];
            // Tested here instead of through ensureRoom, because a break inside the table must
            // also repeat the heading.
            if (_y + height > bottom()) {
                newPage();
                drawHeading(measured);
            }
            // The stripe follows the row's index in the table, not its place on the page, so the
            // alternation carries on across a page break.
            if (row % 2 == 1 && _painter != nullptr) {
                _painter->fillRect(QRectF(margin, _y, _textWidth, height), stripe);
            }
            drawRow(measured, measured.cells.cbegin() + static_cast<qsizetype>(row * columns), height,
                    _cellFont, navy);
            _y += height;
        }
        if (table(measured).totals()) {
            // The totals may move to a new page by themselves, in which case the heading is not
            // repeated above them.
            ensureRoom(measured.totalsHeight);
            if (_painter != nullptr) {
                _painter->fillRect(QRectF(margin, _y, _textWidth, 1), navy);
            }
            drawRow(measured, measured.totals.cbegin(), measured.totalsHeight, _cellBold, navy);
            _y += measured.totalsHeight;
        }
    }

    static const ExportTable &table(const MeasuredTable &measured) { return *measured.table; }

    const PdfReport &_report;
    QPdfWriter &_writer;
    QFont _cellFont;
    QFont _cellBold;
    std::vector<MeasuredTable> _tables;
    QPainter *_painter = nullptr;
    double _pageWidth = 0;
    double _pageHeight = 0;
    double _textWidth = 0;
    double _y = 0;
    int _page = 1;
    int _pageCount = 1;
};

bool landscape(const ExportDocument &document)
{
    // The orientation is set once for the whole document, so one table with 7 or more columns
    // turns all the pages.
    return std::any_of(document.tables().begin(), document.tables().end(),
                       [](const ExportTable &table) { return table.columns().size() > 6; });
}

} // namespace

QByteArray renderPdfReport(const PdfReport &report)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the painter and the writer, which write through the buffer,
        // before the bytes are returned.
        QPdfWriter writer(&buffer);
        // Resolution and page layout must be set before the composer is built, as its constructor
        // reads the page size and measures fonts against the writer.
        writer.setResolution(pointsPerInch);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::Letter),
                        landscape(report.document) ? QPageLayout::Landscape : QPageLayout::Portrait,
                        QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setTitle(toPdfText(report.document.title()));
        writer.setCreator(QStringLiteral("Lumaro"));
        PdfComposer composer(report, writer);
        // Counts the pages with no painter; the 1 merely fills the place of the total, which the
        // second call supplies.
        const int pages = composer.compose(nullptr, 1);
        QPainter painter(&writer);
        composer.compose(&painter, pages);
        painter.end();
    }
    return bytes;
}
