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

QString utf8Text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::vector<QString> readSharedStrings(std::string_view xml)
{
    std::vector<QString> strings;
    XmlTokenizer tokens(xml);
    XmlToken token;
    std::optional<std::string> buffer;
    int phoneticDepth = 0;
    bool inText = false;
    while (tokens.next(token)) {
        if (token.isStart("si")) {
            if (token.selfClosing) {
                strings.emplace_back();
            } else {
                buffer.emplace();
            }
        } else if (token.isEnd("si")) {
            strings.push_back(buffer ? utf8Text(*buffer) : QString());
            buffer.reset();
        } else if (token.isStart("rPh") && !token.selfClosing) {
            ++phoneticDepth;
        } else if (token.isEnd("rPh")) {
            --phoneticDepth;
        } else if (token.isStart("t") && !token.selfClosing) {
            inText = true;
        } else if (token.isEnd("t")) {
            inText = false;
        } else if (token.kind == XmlToken::Kind::text && inText && phoneticDepth == 0 && buffer) {
            token.appendTextTo(*buffer);
        }
    }
    return strings;
}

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

    ImportRows finish()
    {
        _tokens.finish();
        // A row never closed is not part of the sheet: its cells are left in the scratch.
        return _grid.takeRows();
    }

private:
    void take(const XmlToken &token)
    {
        if (token.kind == XmlToken::Kind::text) {
            if (_inValue && _value.present) {
                token.appendTextTo(_value.text);
            }
            if (_inText && _inline.present) {
                token.appendTextTo(_inline.text);
            }
        } else if (token.kind == XmlToken::Kind::end) {
            takeEnd(token);
        } else if (token.isStart("row")) {
            startRow(token);
        } else if (token.isStart("c")) {
            const std::optional<std::string> reference = token.attribute("r");
            _column = reference ? columnIndex(*reference)
                                : (_filling ? static_cast<std::int64_t>(_cells.size()) : 0);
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
            if (_filling) {
                // One exact allocation per row; the scratch keeps its capacity for the next.
                _grid.row(*_filling).assign(std::make_move_iterator(_cells.begin()),
                                            std::make_move_iterator(_cells.end()));
                _cells.clear();
            }
            _filling.reset();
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

    void startRow(const XmlToken &token)
    {
        const std::optional<std::string> attribute = token.attribute("r");
        std::optional<std::int64_t> number = attribute ? integerOf(*attribute) : std::nullopt;
        if (!number) {
            number = _previousRow ? *_previousRow + 1 : 1;
        }
        _previousRow = number;
        if (_filling) {
            _cells.clear();
            _filling.reset();
        }
        // Rows past the sheet's last row are ignored, as the XLS reader ignores them.
        if (*number - 1 > SheetGrid::maxRowIndex) {
            return;
        }
        _grid.ensureRows(*number - 1);
        _grid.ensureRows(static_cast<std::int64_t>(_grid.rowCount()) + 1);
        if (!token.selfClosing) {
            _filling = _grid.rowCount() - 1;
        }
    }

    QString cellText() const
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
            return _inline.present ? utf8Text(_inline.text) : QString();
        }
        if (type == "b") {
            return _value.present && _value.text == "1" ? QStringLiteral("VERDADERO")
                                                        : QStringLiteral("FALSO");
        }
        if (type == "str" || type == "e") {
            return _value.present ? utf8Text(_value.text) : QString();
        }
        return xlsxNumberText(_value.view());
    }

    void putCell()
    {
        if (_filling) {
            _grid.putInto(_cells, _column, cellText());
        }
    }

    const std::vector<QString> &_sharedStrings;
    XmlPieceTokenizer _tokens;
    SheetGrid _grid;
    std::optional<std::size_t> _filling;
    std::optional<std::int64_t> _previousRow;
    std::int64_t _column = 0;
    std::optional<std::string> _type;
    CellScratch _value;
    CellScratch _inline;
    // The cells of the row being read, moved into the grid when the row closes.
    ImportCells _cells;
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
        number = std::min<std::int64_t>(number * 26 + letter, SheetGrid::maxColumnIndex + 2);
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
    ZipDirectory archive(bytes);
    const auto readEntry = [&archive](const std::string &name) -> std::optional<std::string> {
        if (!archive.contains(name)) {
            return std::nullopt;
        }
        return archive.read(name);
    };
    const std::string sheetPath = firstSheetPath(archive.names(), readEntry);
    if (!archive.contains(sheetPath)) {
        throw ImportFileException(noSheetMessage);
    }
    std::vector<QString> sharedStrings;
    if (archive.contains(sharedStringsPart)) {
        sharedStrings = readSharedStrings(archive.read(sharedStringsPart));
    }
    SheetReader sheet(sharedStrings);
    archive.readInPieces(sheetPath, [&sheet](std::string_view piece) { sheet.feed(piece); });
    return sheet.finish();
}
