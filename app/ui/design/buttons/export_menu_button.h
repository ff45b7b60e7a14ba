#pragma once

#include "exports/export_document.h"
#include "exports/export_service.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class FileSelectorPlugin;

// What a screen hands over to be exported; called only after the user picked a format.
using ExportDocumentBuilder = std::function<ExportDocument()>;

// The download button a screen places to offer its content as a file: it asks for the format,
// builds the document only then, saves it through the save dialog and reports the outcome in a
// toast, in the language of the cashier at the screen.
class ExportMenuButton final : public QWidget
{
    Q_OBJECT

public:
    // The file selector and the clock outlive the button.
    ExportMenuButton(ExportBranding branding, ExportDocumentBuilder builder,
                     std::vector<ExportFormat> formats, FileSelectorPlugin &files, const Clock &clock,
                     QWidget *parent = nullptr);

    // Shows the format menu over the screen and runs the export of the chosen format; returns when
    // it is over. Dismissing the menu does nothing.
    QCoro::Task<> choose(QWidget *screen);
    // The format menu alone: the chosen format, or none when dismissed.
    QCoro::Task<std::optional<ExportFormat>> chooseFormat(QWidget *screen);
    QCoro::Task<> runExport(QWidget *screen, ExportFormat format);

private:
    void pressed();

    ExportBranding _branding;
    ExportDocumentBuilder _builder;
    std::vector<ExportFormat> _formats;
    FileSelectorPlugin &_files;
    const Clock &_clock;
};
