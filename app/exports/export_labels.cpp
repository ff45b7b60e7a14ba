/*
 * Keeps the export texts as Spanish and English pairs, written where they are used. Two shared
 * instances differ in a single flag, which the text methods read, mostly through pick. Callers get
 * references to function statics, which are built on first use and live until the program ends, so
 * a service can hold on to one.
 */
#include "exports/export_labels.h"

#include "domain/base/app_locales.h"
#include "l10n/locale_controller.h"
#include "l10n/locale_scope.h"

const ExportLabels &ExportLabels::spanish()
{
    static const ExportLabels labels(false);
    return labels;
}

const ExportLabels &ExportLabels::english()
{
    static const ExportLabels labels(true);
    return labels;
}

const ExportLabels &ExportLabels::forLanguage(const QString &languageCode)
{
    return AppLocales::normalize(languageCode) == QStringLiteral("en") ? english() : spanish();
}

const ExportLabels &ExportLabels::of(const QWidget *screen)
{
    // The controller's locale is read on each call, so a later change of language shows the next
    // time a screen asks.
    if (const LocaleController *controller = LocaleScope::maybeOf(screen)) {
        return forLanguage(controller->locale());
    }
    return spanish();
}

QString ExportLabels::pick(const char *spanishText, const char *englishText) const
{
    // The literals are decoded as UTF-8, which keeps their accents intact.
    return QString::fromUtf8(_english ? englishText : spanishText);
}

QString ExportLabels::generatedAt(const QString &when) const
{
    return pick("Generado el ", "Generated on ") + when;
}

QString ExportLabels::page(int number, int total) const
{
    // The numbers stand inside the sentence, so each language has its own template instead of a
    // prefix from pick.
    return _english ? QStringLiteral("Page %1 of %2").arg(number).arg(total)
                    : QStringLiteral("Página %1 de %2").arg(number).arg(total);
}

QString ExportLabels::exportTitle() const
{
    return pick("Exportar", "Export");
}

QString ExportLabels::toExcel() const
{
    return pick("Exportar a Excel", "Export to Excel");
}

QString ExportLabels::toPdf() const
{
    return pick("Exportar a PDF", "Export to PDF");
}

QString ExportLabels::savedTo(const QString &path) const
{
    return pick("Guardado en ", "Saved to ") + path;
}

QString ExportLabels::failed(const QString &error) const
{
    return pick("No se pudo exportar: ", "Could not export: ") + error;
}

QString ExportLabels::noRows() const
{
    return pick("Sin renglones", "No rows");
}
