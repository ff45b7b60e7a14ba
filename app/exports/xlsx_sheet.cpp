/*
 * Turns one table and its heading into worksheet XML. xlsxSheet feeds the rows from top to bottom
 * to a SheetRows, which numbers them, appends their XML and widens the columns as values pass
 * through. The column widths must stand before the rows in the file but are known only after the
 * last row, so the rows are collected first and the sheet is put together afterwards. The result
 * also carries the absolute filter range, in the form XlsxParts::workbook takes.
 */
#include "exports/xlsx_sheet.h"

#include "exports/export_text.h"
#include "exports/xlsx_xml.h"

#include <algorithm>
#include <cmath>

namespace {

// Positions in the list written by stylesheetCellFormats, as are the bare numbers in stylesOf; a
// change there must be matched here.
enum Style {
    plainStyle = 0,
    businessStyle = 1,
    titleStyle = 2,
    detailStyle = 3,
    headingStyle = 4,
    boldTextStyle = 11,
};

constexpr double widthCap = 60.0;

struct CellStyles
{
    int normal;
    int totals;
};

// Dates have one style for both uses, so a date in a totals row is neither bold nor lined.
CellStyles stylesOf(ExportColumnKind kind)
{
    switch (kind) {
    case ExportColumnKind::money:
        return {5, 12};
    case ExportColumnKind::quantity:
        return {6, 13};
    case ExportColumnKind::integer:
        return {7, 14};
    case ExportColumnKind::dateTime:
        return {8, 8};
    case ExportColumnKind::date:
        return {9, 9};
    case ExportColumnKind::percent:
        return {10, 15};
    case ExportColumnKind::percentPoints:
        return {16, 17};
    case ExportColumnKind::text:
        break;
    }
    return {plainStyle, boldTextStyle};
}

// Grows the XML of the rows while it keeps the column widths.
class SheetRows final
{
public:
    // The columns are held by reference and must outlive this object. The letters are worked out
    // once because each cell reference needs them.
    explicit SheetRows(const std::vector<ExportColumn> &columns)
        : _columns(columns)
        , _widths(columns.size(), 8.0)
    {
        for (int index = 1; index <= static_cast<int>(columns.size()); ++index) {
            _letters.append(columnLetters(index));
        }
    }

    int nextRow() const { return _row + 1; }
    // Writes no row element, so the gap exists only in the numbering and lastRow() ignores it.
    void skipRow() { ++_row; }

    // Puts the text in the first column without widening it, so a long title does not stretch that
    // column. An empty height leaves the sheet's default.
    void textRow(const QString &text, int style, const QString &height = {})
    {
        openRow(height);
        textCell(0, text, style);
        closeRow();
    }

    void emptyRow(const QString &height)
    {
        openRow(height);
        closeRow();
    }

    void headingRow()
    {
        openRow();
        for (std::size_t index = 0; index < _columns.size(); ++index) {
            const QString &header = _columns[index].header;
            // Headings get 4 spare characters, against 2 for values, as the filter button shares
            // the cell.
            widen(index, header.size() + 4);
            textCell(index, header, headingStyle);
        }
        closeRow();
    }

    // `row` must hold a cell for each column; the index is not checked.
    void valuesRow(const ExportRow &row, bool totals)
    {
        openRow();
        for (std::size_t index = 0; index < _columns.size(); ++index) {
            valueCell(index, row[index], totals);
        }
        closeRow();
    }

    // Call this after the last row, when the widths are final. A text of 90 characters asks for 92
    // and is written as 60.0; a column of short texts keeps the starting 8.0.
    QString cols() const
    {
        QString xml = QStringLiteral("<cols>");
        for (std::size_t index = 0; index < _widths.size(); ++index) {
            xml += QStringLiteral(R"(<col min="%1" max="%1" width="%2" customWidth="1"/>)")
                       .arg(index + 1)
                       .arg(std::min(_widths[index], widthCap), 0, 'f', 1);
        }
        return xml + QStringLiteral("</cols>");
    }

    int lastRow() const { return _lastWritten; }
    QString lastLetters() const { return _letters.isEmpty() ? QStringLiteral("A") : _letters.constLast(); }
    const QString &xml() const { return _xml; }

private:
    void openRow(const QString &height = {})
    {
        ++_row;
        _lastWritten = _row;
        _xml += QStringLiteral(R"(<row r=")") + QString::number(_row) + QLatin1Char('"');
        if (!height.isEmpty()) {
            _xml += QStringLiteral(R"( ht=")") + height + QStringLiteral(R"(" customHeight="1")");
        }
        _xml += QLatin1Char('>');
    }

    void closeRow() { _xml += QStringLiteral("</row>"); }

    QString reference(std::size_t column) const
    {
        return _letters.at(static_cast<qsizetype>(column)) + QString::number(_row);
    }

    void textCell(std::size_t column, const QString &text, int style)
    {
        // The text is joined with + rather than arg(), so a "%1" typed in a cell stays as it is.
        // Inline strings need no shared string table, and the preserve attribute keeps spaces at
        // either end.
        _xml += QStringLiteral(R"(<c r=")") + reference(column) + QStringLiteral(R"(" t="inlineStr" s=")")
                + QString::number(style) + QStringLiteral(R"("><is><t xml:space="preserve">)")
                + xmlEscaped(text) + QStringLiteral("</t></is></c>");
    }

    void numberCell(std::size_t column, const QString &number, int style)
    {
        _xml += QStringLiteral(R"(<c r=")") + reference(column) + QStringLiteral(R"(" s=")")
                + QString::number(style) + QStringLiteral(R"("><v>)") + number + QStringLiteral("</v></c>");
    }

    void widen(std::size_t column, qsizetype length)
    {
        _widths[column] = std::max(_widths[column], static_cast<double>(length));
    }

    // The type held by the cell is looked at before the column's kind: empty cells and strings are
    // dealt with first, and only the rest follow the column.
    void valueCell(std::size_t index, const ExportCell &cell, bool totals)
    {
        // An empty cell writes nothing at all, so in a totals row it has no top line either.
        if (std::holds_alternative<std::monostate>(cell)) {
            return;
        }
        const ExportColumn &column = _columns[index];
        const CellStyles styles = stylesOf(column.kind);
        const int style = totals ? styles.totals : styles.normal;
        const int textStyle = totals ? boldTextStyle : plainStyle;
        // Text keeps a text style even in a number column, which lets a label stand in a money
        // column.
        if (const auto *text = std::get_if<QString>(&cell)) {
            widen(index, text->size() + 2);
            textCell(index, *text, textStyle);
            return;
        }
        const auto *when = std::get_if<QDateTime>(&cell);
        switch (column.kind) {
        case ExportColumnKind::text: {
            const QString text = plainText(cell);
            widen(index, text.size() + 2);
            textCell(index, text, textStyle);
            return;
        }
        case ExportColumnKind::dateTime:
        case ExportColumnKind::date:
            // A value that is no date cannot become a serial day, so it is written as plain text.
            if (when == nullptr) {
                const QString text = plainText(cell);
                widen(index, text.size() + 2);
                textCell(index, text, plainStyle);
                return;
            }
            if (column.kind == ExportColumnKind::dateTime) {
                // 16 is the length of dd/mm/yyyy hh:mm and 10 that of dd/mm/yyyy; the serial
                // number itself says nothing about the width shown.
                widen(index, 16 + 2);
                numberCell(index, serialDateTime(*when), style);
            } else {
                widen(index, 10 + 2);
                numberCell(index, QString::number(serialDay(*when)), style);
            }
            return;
        case ExportColumnKind::money:
        case ExportColumnKind::quantity:
        case ExportColumnKind::integer:
        case ExportColumnKind::percent:
        case ExportColumnKind::percentPoints:
            break;
        }
        numericCell(index, cell, style);
    }

    void numericCell(std::size_t index, const ExportCell &cell, int style)
    {
        const ExportColumn &column = _columns[index];
        const double number = *numberIn(cell, column);
        const auto *whole = std::get_if<qint64>(&cell);
        switch (column.kind) {
        case ExportColumnKind::money: {
            // A whole number in a money column already counts cents; other values are rounded to
            // cents first.
            const qint64 cents = whole != nullptr ? *whole : roundedCents(number);
            widen(index, formatPesos(cents).size() + 2);
            // Negating as unsigned keeps the lowest qint64 from overflowing. The sign is added
            // separately because -5 / 100 is 0 and would lose it: -5 cents gives magnitude 5 and
            // the text -0.05.
            const quint64 magnitude =
                cents < 0 ? 0 - static_cast<quint64>(cents) : static_cast<quint64>(cents);
            numberCell(index,
                       QStringLiteral("%1%2.%3")
                           .arg(cents < 0 ? QStringLiteral("-") : QString())
                           .arg(magnitude / 100)
                           .arg(magnitude % 100, 2, 10, QLatin1Char('0')),
                       style);
            return;
        }
        case ExportColumnKind::integer:
            widen(index, formatInteger(number).size() + 2);
            // A qint64 is printed directly, since a double loses digits beyond 2^53. Other values
            // are rounded with halves away from zero, so 2.5 becomes 3.
            numberCell(index, whole != nullptr ? QString::number(*whole) : numberText(std::round(number)),
                       style);
            return;
        case ExportColumnKind::quantity:
            widen(index, formatQuantity(number).size() + 2);
            break;
        // Both percent kinds end here with a fixed width.
        default:
            widen(index, 8 + 2);
            break;
        }
        numberCell(index, whole != nullptr ? QString::number(*whole) : numberText(number), style);
    }

    const std::vector<ExportColumn> &_columns;
    std::vector<double> _widths;
    QStringList _letters;
    QString _xml;
    int _row = 0;
    int _lastWritten = 0;
};

} // namespace

XlsxSheet xlsxSheet(const ExportTable &table, const XlsxSheetHeading &heading)
{
    SheetRows rows(table.columns());
    if (heading.withLogo) {
        // Three rows of 20 points leave 60 points for the logo, which is anchored at A1, and move
        // the business name to row 4.
        for (int room = 0; room < 3; ++room) {
            rows.emptyRow(QStringLiteral("20"));
        }
    }
    rows.textRow(heading.businessName, businessStyle, QStringLiteral("20.0"));
    for (const QString &line : heading.headerLines) {
        rows.textRow(line, detailStyle);
    }
    rows.textRow(heading.title, titleStyle, QStringLiteral("18.0"));
    if (!heading.subtitle.isEmpty()) {
        rows.textRow(heading.subtitle, detailStyle);
    }
    rows.textRow(heading.generatedLine, detailStyle);
    rows.skipRow();
    // Without a logo, one header line and a subtitle put the generated line on row 5, the gap on
    // row 6 and the headings on row 7.
    const int headingRow = rows.nextRow();
    rows.headingRow();
    for (const ExportRow &row : table.rows()) {
        rows.valuesRow(row, false);
    }
    // Taken before the totals and notes, which the filter must not sort or hide. Headings on row 7
    // with 2 data rows give 9; an empty table gives the heading row itself.
    const int lastDataRow = headingRow + static_cast<int>(table.rows().size());
    if (table.totals()) {
        rows.valuesRow(*table.totals(), true);
    }
    if (!table.notes().isEmpty()) {
        rows.skipRow();
        for (const QString &note : table.notes()) {
            rows.textRow(note, plainStyle);
        }
    }

    const QString last = rows.lastLetters();
    const int columns = static_cast<int>(table.columns().size());
    QString xml =
        QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                       R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                       R"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)");
    xml.reserve(rows.xml().size() + 2048);
    xml += QStringLiteral(R"(<dimension ref="A1:%1%2"/>)").arg(last).arg(std::max(1, rows.lastRow()));
    // Freezes everything down to the headings: with headings on row 7, scrolling starts at A8.
    xml += QStringLiteral(R"(<sheetViews><sheetView workbookViewId="0"><pane ySplit="%1" topLeftCell="A%2" )"
                          R"(activePane="bottomLeft" state="frozen"/></sheetView></sheetViews>)")
               .arg(headingRow)
               .arg(headingRow + 1);
    xml += QStringLiteral(R"(<sheetFormatPr defaultRowHeight="15"/>)");
    xml += rows.cols();
    xml += QStringLiteral("<sheetData>") + rows.xml() + QStringLiteral("</sheetData>");
    xml += QStringLiteral(R"(<autoFilter ref="A%1:%2%3"/>)").arg(headingRow).arg(last).arg(lastDataRow);
    xml += QStringLiteral(
        R"(<pageMargins left="0.5" right="0.5" top="0.6" bottom="0.6" header="0.3" footer="0.3"/>)");
    // One page wide and, through the 0, as many pages tall as needed. Six columns still print
    // upright; seven turn the page.
    xml += QStringLiteral(R"(<pageSetup orientation="%1" fitToWidth="1" fitToHeight="0"/>)")
               .arg(columns > 6 ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    // The schema wants the drawing after the page setup. Its id is the one sheetRelationships()
    // defines.
    if (heading.withLogo) {
        xml += QStringLiteral(R"(<drawing r:id="rId1"/>)");
    }
    xml += QStringLiteral("</worksheet>");
    return {xml, QStringLiteral("$A$%1:$%2$%3").arg(headingRow).arg(last).arg(lastDataRow)};
}
