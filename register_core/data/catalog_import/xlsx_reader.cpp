#include "xlsx_reader.h"

#include "data/catalog_import/number_text.h"
#include "data/catalog_import/sheet_grid.h"
#include "data/catalog_import/xml_tokens.h"
#include "data/catalog_import/zip_directory.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace {

const std::string workbookPart = "xl/workbook.xml";
const std::string relationshipsPart = "xl/_rels/workbook.xml.rels";
const std::string sharedStringsPart = "xl/sharedStrings.xml";
const QString noSheetMessage = QString::fromUtf8("El Excel no trae ninguna hoja con datos.");

std::optional<std::int64_t> integerOf(std::string_view text)
{
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// A row number as written, held within a row or two past the sheet's ends: a number far beyond
// them means the same (the row is ignored) and cannot overflow when one is added or taken.
std::optional<std::int64_t> rowNumberOf(std::string_view text)
{
    constexpr std::int64_t bound = SheetGrid::rowLimit + 2;
    const bool negative = text.starts_with('-');
    if (negative) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char character : text) {
        if (character < '0' || character > '9') {
            return std::nullopt;
        }
        value = std::min(value * 10 + (character - '0'), bound);
    }
    return negative ? -value : value;
}

// Spreadsheet programs hold at most this many characters in a cell; a longer text in a file is
// cut there, so one crafted text of many megabytes is never held whole more than once.
constexpr qsizetype cellTextLimit = 32767;
// UTF-8 bytes enough for that many characters, whatever they are.
constexpr std::size_t cellBytesLimit = 4 * cellTextLimit;

QString boundedText(QString text)
{
    if (text.size() > cellTextLimit) {
        text.truncate(cellTextLimit);
        if (text.back().isHighSurrogate()) {
            text.chop(1);
        }
    }
    return text;
}

QString utf8Text(std::string_view utf8)
{
    return boundedText(
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(std::min(utf8.size(), cellBytesLimit))));
}

void appendCellText(const XmlToken &token, std::string &target)
{
    token.appendTextTo(target, cellBytesLimit);
}

// The texts of the shared-strings part, one per `si`, read as the part is inflated. Every text and
// its characters are spent from the sheet's budget: a part of millions of empty strings is as
// large as a sheet of millions of cells. A text is spent when its `si` opens, so nested ones that
// never close in time are counted too.
class SharedStringsReader final
{
public:
    SharedStringsReader(std::vector<QString> &strings, CellBudget &budget)
        : _strings(strings)
        , _budget(budget)
        , _tokens([this](const XmlToken &token) { take(token); })
    {
    }
    SharedStringsReader(const SharedStringsReader &) = delete;
    SharedStringsReader &operator=(const SharedStringsReader &) = delete;

    void feed(std::string_view piece) { _tokens.feed(piece); }
    void finish() { _tokens.finish(); }

private:
    // A shared text costs its entry in the list, its own block of memory and the cell that names it.
    static constexpr std::int64_t cellsPerText = 4;

    void add(QString text)
    {
        _budget.spendCharacters(text.size());
        _strings.push_back(std::move(text));
    }

    void take(const XmlToken &token)
    {
        if (token.isStart("si")) {
            _budget.spend(cellsPerText);
            if (token.selfClosing) {
                add({});
            } else {
                _buffer.emplace();
            }
        } else if (token.isEnd("si")) {
            if (!_buffer) {
                _budget.spend(cellsPerText);
            }
            add(_buffer ? utf8Text(*_buffer) : QString());
            _buffer.reset();
        } else if (token.isStart("rPh") && !token.selfClosing) {
            ++_phoneticDepth;
        } else if (token.isEnd("rPh")) {
            --_phoneticDepth;
        } else if (token.isStart("t") && !token.selfClosing) {
            _inText = true;
        } else if (token.isEnd("t")) {
            _inText = false;
        } else if (token.kind == XmlToken::Kind::text && _inText && _phoneticDepth == 0 && _buffer) {
            appendCellText(token, *_buffer);
        }
    }

    std::vector<QString> &_strings;
    CellBudget &_budget;
    XmlPieceTokenizer _tokens;
    std::optional<std::string> _buffer;
    int _phoneticDepth = 0;
    bool _inText = false;
};

// A cell's text that may be absent; its storage is kept from cell to cell, so a long text does not
// cost an allocation per cell.
struct CellScratch
{
    std::string text;
    bool present = false;

    void start()
    {
        text.clear();
        present = true;
    }
    std::string_view view() const { return present ? std::string_view(text) : std::string_view(); }
};

// The row a cell reference names after its column letters ("B7" is 7), when it names one.
std::optional<std::int64_t> referenceRow(std::string_view reference)
{
    const auto digits = std::find_if(reference.begin(), reference.end(), [](char character) {
        return !((character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z'));
    });
    const std::string_view number = reference.substr(static_cast<std::size_t>(digits - reference.begin()));
    if (number.empty() || number.front() < '0' || number.front() > '9') {
        return std::nullopt;
    }
    return rowNumberOf(number);
}

// A cell read inside a row element, placed in the grid when the element closes.
struct StagedCell
{
    std::int64_t row = 0;
    std::int64_t column = 0;
    QString text;
};

// Reads the worksheet's cells into the grid, one token at a time, as the sheet is inflated.
class SheetReader final
{
public:
    explicit SheetReader(const std::vector<QString> &sharedStrings)
        : _sharedStrings(sharedStrings)
        , _tokens([this](const XmlToken &token) { take(token); })
    {
    }
    // The tokenizer calls back into this very object.
    SheetReader(const SheetReader &) = delete;
    SheetReader &operator=(const SheetReader &) = delete;

    void feed(std::string_view piece) { _tokens.feed(piece); }
    CellBudget &budget() { return _grid.budget(); }

    ImportTable finish()
    {
        _tokens.finish();
        // A row never closed is not part of the sheet: its cells are left in the scratch.
        ImportRows rows = _grid.takeRows();
        return ImportTable(std::move(rows), _grid.takeClashes());
    }

private:
    void take(const XmlToken &token)
    {
        if (token.kind == XmlToken::Kind::text) {
            if (_inValue && _value.present) {
                appendCellText(token, _value.text);
            }
            if (_inText && _inline.present) {
                appendCellText(token, _inline.text);
            }
        } else if (token.kind == XmlToken::Kind::end) {
            takeEnd(token);
        } else if (token.isStart("row")) {
            startRow(token);
        } else if (token.isStart("c")) {
            const std::optional<std::string> reference = token.attribute("r");
            _column = reference ? columnIndex(*reference) : (_inRow ? _width : 0);
            _cellRow = reference ? referenceRow(*reference) : std::nullopt;
            _type = token.attribute("t");
            _value.present = false;
            _inline.present = false;
            if (token.selfClosing) {
                putCell();
            }
        } else if (token.isStart("v") && !token.selfClosing) {
            _value.start();
            _inValue = true;
        } else if (token.isStart("is") && !token.selfClosing) {
            _inline.start();
        } else if (token.isStart("t") && !token.selfClosing) {
            _inText = true;
        }
    }

    void takeEnd(const XmlToken &token)
    {
        if (token.name == "row") {
            if (_inRow) {
                // Counted again where they land.
                _grid.budget().giveBack(static_cast<std::int64_t>(_staged.size()));
                for (StagedCell &cell : _staged) {
                    _grid.placeOnce(cell.row, cell.column, std::move(cell.text));
                }
            }
            _staged.clear();
            _inRow = false;
        } else if (token.name == "c") {
            putCell();
            _type.reset();
            _value.present = false;
            _inline.present = false;
        } else if (token.name == "v") {
            _inValue = false;
        } else if (token.name == "t") {
            _inText = false;
        }
    }

    // A row element places its cells where their own addresses put them, as spreadsheet programs
    // read them; its number places the cells that carry none. A number the sheet already used
    // opens nothing that was read before: coming back to it costs the cells it brings and the
    // return itself, never the row it comes back to.
    void startRow(const XmlToken &token)
    {
        const std::optional<std::string> attribute = token.attribute("r");
        std::optional<std::int64_t> number = attribute ? rowNumberOf(*attribute) : std::nullopt;
        if (!number) {
            number = _previousRow ? *_previousRow + 1 : 1;
        }
        // No sheet a program writes goes back to a row it has passed, and a few kilobytes of
        // crafted file can go back millions of times: each time is paid for, so such a file is
        // refused as soon as it could no longer be a catalogue, long before its tags take seconds.
        if (_previousRow && *number <= *_previousRow) {
            _grid.budget().spend(rowReturnCells);
        }
        _previousRow = number;
        _staged.clear();
        // Rows outside the sheet (numbered below 1 or past its last row) are ignored, as the XLS
        // reader ignores them.
        _rowNumber = *number >= 1 && *number <= SheetGrid::rowLimit ? number : std::nullopt;
        _inRow = !token.selfClosing;
        _width = 0;
    }

    QString cellText()
    {
        const std::string_view type = _type ? std::string_view(*_type) : std::string_view();
        if (type == "s") {
            const std::optional<std::int64_t> index = _value.present ? integerOf(_value.text) : std::nullopt;
            if (!index || *index < 0 || *index >= static_cast<std::int64_t>(_sharedStrings.size())) {
                return {};
            }
            return _sharedStrings[static_cast<std::size_t>(*index)];
        }
        if (type == "inlineStr") {
            return spent(_inline.present ? utf8Text(_inline.text) : QString());
        }
        if (type == "b") {
            return _value.present && _value.text == "1" ? QStringLiteral("VERDADERO")
                                                        : QStringLiteral("FALSO");
        }
        if (type == "str" || type == "e") {
            return spent(_value.present ? utf8Text(_value.text) : QString());
        }
        return spent(boundedText(xlsxNumberText(_value.view())));
    }

    // A text of the cell's own, not shared with others, counted against the budget.
    QString spent(QString text)
    {
        _grid.budget().spendCharacters(text.size());
        return text;
    }

    void putCell()
    {
        if (!_inRow) {
            return;
        }
        const std::optional<std::int64_t> row = _cellRow ? _cellRow : _rowNumber;
        const bool inSheet = row && *row >= 1 && *row <= SheetGrid::rowLimit && _column >= 0
                             && _column < SheetGrid::columnLimit;
        if (_column >= 0 && _column < SheetGrid::columnLimit) {
            _width = std::max(_width, _column + 1);
        }
        if (!inSheet) {
            return;
        }
        // Held until the row closes, and paid for now: a row that never closes is still memory.
        _grid.budget().spend(1);
        _staged.push_back({*row - 1, _column, cellText()});
    }

    // What a row element costs that does not move past the one before it: 125,000 of them fill
    // the budget, while a catalogue of 5,000 rows numbered all alike still reads.
    static constexpr std::int64_t rowReturnCells = 16;

    const std::vector<QString> &_sharedStrings;
    XmlPieceTokenizer _tokens;
    SheetGrid _grid;
    // A row element is open: its cells are read.
    bool _inRow = false;
    // The open row element's own row, when it lies in the sheet.
    std::optional<std::int64_t> _rowNumber;
    std::optional<std::int64_t> _previousRow;
    std::int64_t _column = 0;
    // The row the cell's own address names, if it names one.
    std::optional<std::int64_t> _cellRow;
    std::optional<std::string> _type;
    CellScratch _value;
    CellScratch _inline;
    // The cells of the open row element, placed in the grid when it closes.
    std::vector<StagedCell> _staged;
    // The columns this `row` element has placed so far: a cell without an address follows them.
    std::int64_t _width = 0;
    bool _inValue = false;
    bool _inText = false;
};

std::optional<std::string> firstSheetRelationship(std::string_view workbook)
{
    XmlTokenizer tokens(workbook);
    XmlToken token;
    while (tokens.next(token)) {
        if (token.isStart("sheet")) {
            std::optional<std::string> id = token.attribute("r:id");
            if (!id) {
                id = token.attributeEndingWith(":id");
            }
            return id;
        }
    }
    return std::nullopt;
}

std::optional<std::string> relationshipTarget(std::string_view relationships, const std::string &id)
{
    XmlTokenizer tokens(relationships);
    XmlToken token;
    while (tokens.next(token)) {
        if (token.isStart("Relationship") && token.attribute("Id") == id) {
            const std::string target = token.attribute("Target").value_or(std::string());
            return target.starts_with('/') ? target.substr(1) : "xl/" + target;
        }
    }
    return std::nullopt;
}

} // namespace

std::int64_t columnIndex(std::string_view reference)
{
    std::int64_t number = 0;
    for (const char character : reference) {
        int letter = 0;
        if (character >= 'A' && character <= 'Z') {
            letter = character - 'A' + 1;
        } else if (character >= 'a' && character <= 'z') {
            letter = character - 'a' + 1;
        } else {
            break;
        }
        // Past the last column the exact number no longer matters: the cell is ignored.
        number = std::min<std::int64_t>(number * 26 + letter, SheetGrid::columnLimit + 1);
    }
    return number == 0 ? 0 : number - 1;
}

std::string firstSheetPath(const std::vector<std::string> &entryNames,
                           const std::function<std::optional<std::string>(const std::string &)> &readEntry)
{
    const std::optional<std::string> workbook = readEntry(workbookPart);
    const std::optional<std::string> relationships = workbook ? readEntry(relationshipsPart) : std::nullopt;
    if (workbook && relationships) {
        const std::string id = firstSheetRelationship(*workbook).value_or(std::string());
        if (!id.empty()) {
            if (std::optional<std::string> target = relationshipTarget(*relationships, id)) {
                return *target;
            }
        }
    }
    std::vector<std::string> sheets;
    std::copy_if(
        entryNames.begin(), entryNames.end(), std::back_inserter(sheets),
        [](const std::string &name) { return name.starts_with("xl/worksheets/") && name.ends_with(".xml"); });
    return sheets.empty() ? "xl/worksheets/sheet1.xml" : *std::min_element(sheets.begin(), sheets.end());
}

ImportRows readXlsx(const QByteArray &bytes)
{
    return readXlsxTable(bytes).rows();
}

ImportTable readXlsxTable(const QByteArray &bytes)
{
    ZipDirectory archive(bytes);
    if (!archive.contains(workbookPart) && archive.contains("content.xml")
        && archive.contains("META-INF/manifest.xml")) {
        throw ImportFileException(QString::fromUtf8(
            "El archivo es de LibreOffice u OpenOffice (.ods) y no se puede importar así. Guárdalo como "
            "Excel (.xlsx o .xls) o como CSV y vuelve a escogerlo."));
    }
    const auto readEntry = [&archive](const std::string &name) -> std::optional<std::string> {
        if (!archive.contains(name)) {
            return std::nullopt;
        }
        return archive.read(name);
    };
    const std::string sheetPath = firstSheetPath(archive.names(), readEntry);
    // A worksheet relationship that leads back to the workbook's own parts is a damaged file, not
    // an empty sheet.
    if (sheetPath == workbookPart || sheetPath == sharedStringsPart || sheetPath.ends_with(".rels")) {
        throw ImportFileException(invalidXlsxMessage());
    }
    if (!archive.contains(sheetPath)) {
        throw ImportFileException(noSheetMessage);
    }
    // The shared strings are read into the table the sheet reader already holds, so both spend
    // from one budget.
    std::vector<QString> sharedStrings;
    SheetReader sheet(sharedStrings);
    if (archive.contains(sharedStringsPart)) {
        SharedStringsReader strings(sharedStrings, sheet.budget());
        archive.readInPieces(sharedStringsPart, [&strings](std::string_view piece) { strings.feed(piece); });
        strings.finish();
    }
    archive.readInPieces(sheetPath, [&sheet](std::string_view piece) { sheet.feed(piece); });
    return sheet.finish();
}
