#pragma once

#include <QString>

class QWidget;

// The texts of the export pipeline in one language: the files, menu and toasts follow the
// cashier's language even when the business speaks another.
class ExportLabels final
{
public:
    static const ExportLabels &spanish();
    static const ExportLabels &english();
    // English when the code normalises to "en"; Spanish for anything else, none included.
    static const ExportLabels &forLanguage(const QString &languageCode);
    // The language in force at the screen that asks: the cashier's own, else the business's.
    static const ExportLabels &of(const QWidget *screen);

    bool isEnglish() const { return _english; }

    QString generatedAt(const QString &when) const;
    QString page(int number, int total) const;
    QString exportTitle() const;
    QString toExcel() const;
    QString toPdf() const;
    QString savedTo(const QString &path) const;
    QString failed(const QString &error) const;
    QString noRows() const;

private:
    explicit ExportLabels(bool english)
        : _english(english)
    {
    }

    QString pick(const char *spanishText, const char *englishText) const;

    bool _english;
};
