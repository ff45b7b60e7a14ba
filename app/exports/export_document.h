#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

struct BusinessSettings;
struct ReportTable;

enum class ExportColumnKind { text, money, quantity, integer, dateTime, date, percent, percentPoints };

struct ExportColumn
{
    QString header;
    ExportColumnKind kind = ExportColumnKind::text;

    // Numbers are right-aligned in the PDF.
    bool isNumeric() const;
};

// No value, a text (always printed as given), a whole number, a real number or a date-time. Money is
// a number of cents; date-times are read by their calendar fields, never converted between zones.
using ExportCell = std::variant<std::monostate, QString, qint64, double, QDateTime>;
using ExportRow = std::vector<ExportCell>;

// One table of an export. The constructor refuses rows and totals whose cell count is not the
// column count, with ArgumentError, so a malformed table never reaches a writer.
class ExportTable final
{
public:
    struct Extras
    {
        std::optional<QString> subtitle{};
        std::optional<ExportRow> totals{};
        std::optional<QString> fileName{};
        QStringList notes{};
    };

    ExportTable(QString title, std::vector<ExportColumn> columns, std::vector<ExportRow> rows);
    ExportTable(QString title, std::vector<ExportColumn> columns, std::vector<ExportRow> rows, Extras extras);

    const QString &title() const { return _title; }
    const std::vector<ExportColumn> &columns() const { return _columns; }
    const std::vector<ExportRow> &rows() const { return _rows; }
    const std::optional<QString> &subtitle() const { return _extras.subtitle; }
    const std::optional<ExportRow> &totals() const { return _extras.totals; }
    const std::optional<QString> &fileName() const { return _extras.fileName; }
    const QStringList &notes() const { return _extras.notes; }

private:
    QString _title;
    std::vector<ExportColumn> _columns;
    std::vector<ExportRow> _rows;
    Extras _extras;
};

class ExportDocument final
{
public:
    // Throws ArgumentError without tables.
    ExportDocument(QString title, std::vector<ExportTable> tables, std::optional<QString> subtitle = {},
                   std::optional<QString> fileName = {});
    static ExportDocument single(const ExportTable &table);

    const QString &title() const { return _title; }
    const std::vector<ExportTable> &tables() const { return _tables; }
    const std::optional<QString> &subtitle() const { return _subtitle; }
    const std::optional<QString> &fileName() const { return _fileName; }

private:
    QString _title;
    std::vector<ExportTable> _tables;
    std::optional<QString> _subtitle;
    std::optional<QString> _fileName;
};

enum class ExportFormat { xlsx, pdf };

QString extensionOf(ExportFormat format);
QString mimeTypeOf(ExportFormat format);
QString nameOf(ExportFormat format);

// What identifies the business at the top of every export.
struct ExportBranding
{
    QString businessName = QStringLiteral("Lumaro");
    std::optional<QByteArray> logoPng;
    QStringList headerLines; // tax id, address, phone
};

ExportBranding brandingFromSettings(const BusinessSettings &settings);
// The default branding until onboarding has stored the business.
ExportBranding brandingFor(const std::optional<BusinessSettings> &settings);

ExportTable exportTableFromReport(const ReportTable &report);
ExportDocument exportDocumentFromReports(const QString &title, const std::vector<ReportTable> &reports,
                                         std::optional<QString> subtitle = {});
