/*
 * Offers a screen's content as a file through a chain of coroutines: a press starts a detached
 * task, which shows the format menu, waits for a row to close it, and then builds, delivers and
 * reports the export. The chosen format travels through the dialog as an integer in a QVariant, so
 * an invalid variant stands for dismissal. Widgets may be destroyed during a wait, so the screen
 * and the button are held by QPointer and tested after it.
 */
#include "ui/design/buttons/export_menu_button.h"

#include "data/database/failure_message.h"
#include "domain/base/user_error.h"
#include "exports/export_labels.h"
#include "services/detached_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/table/l_row.h"
#include "ui/design/tokens/l_icons.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr qreal menuWidth = 380;

QWidget *formatRow(ExportFormat format, const ExportLabels &labels, bool last, LRoute &route)
{
    const bool xlsx = format == ExportFormat::xlsx;
    // The tap handler holds a guarded pointer, so a tap after the route is destroyed does nothing
    // instead of reaching a dangling reference.
    QPointer<LRoute> target(&route);
    LRowSpec row;
    row.key = QStringLiteral("export-") + nameOf(format);
    row.title = xlsx ? labels.toExcel() : labels.toPdf();
    row.subtitle = QLatin1Char('.') + extensionOf(format);
    row.leading = new LDialogIcon(LIcons::download(), xlsx ? LTone::green : LTone::red, 38);
    row.divider = !last;
    row.onTap = [target, format] {
        if (target) {
            // The result is the enum's integer value, which chooseFormat casts back; both ends
            // must agree on it.
            target->close(static_cast<int>(format));
        }
    };
    auto *widget = new LRow(std::move(row));
    widget->setObjectName(QStringLiteral("export-") + nameOf(format));
    return widget;
}

} // namespace

ExportMenuButton::ExportMenuButton(ExportBranding branding, ExportDocumentBuilder builder,
                                   std::vector<ExportFormat> formats, FileSelectorPlugin &files,
                                   const Clock &clock, QWidget *parent)
    : QWidget(parent)
    , _branding(std::move(branding))
    , _builder(std::move(builder))
    , _formats(std::move(formats))
    , _files(files)
    , _clock(clock)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *button = new LIconButton({.key = QStringLiteral("export-button"),
                                    .icon = LIconRef{LIcons::download()},
                                    .onPressed = [this] { pressed(); },
                                    .tooltip = ExportLabels::of(this).exportTitle()});
    button->setObjectName(QStringLiteral("export-button"));
    layout->addWidget(button);
}

void ExportMenuButton::pressed()
{
    // The window, not the button, is the screen passed on, so the menu and the toast do not depend
    // on this small widget.
    runDetached(choose(window()), QStringLiteral("exportar"));
}

QCoro::Task<std::optional<ExportFormat>> ExportMenuButton::chooseFormat(QWidget *screen)
{
    const ExportLabels &labels = ExportLabels::of(screen);
    const std::vector<ExportFormat> formats = _formats;
    const auto builder = [&labels, formats](LRoute &route) -> QWidget * {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (std::size_t index = 0; index < formats.size(); ++index) {
            // The last row gets no divider: with two formats, index 1 gives 2 == 2.
            rows->addWidget(formatRow(formats[index], labels, index + 1 == formats.size(), route));
        }
        LDialogSpec dialog;
        dialog.key = QStringLiteral("export-menu");
        dialog.title = labels.exportTitle();
        dialog.body = {list};
        dialog.maxWidth = menuWidth;
        auto *frame = new LDialog(std::move(dialog));
        frame->setObjectName(QStringLiteral("export-menu"));
        return frame;
    };
    const QVariant chosen = co_await showLDialogAsync(screen, builder);
    if (!chosen.isValid()) {
        co_return std::nullopt;
    }
    co_return static_cast<ExportFormat>(chosen.toInt());
}

QCoro::Task<> ExportMenuButton::choose(QWidget *screen)
{
    QPointer<QWidget> place(screen);
    QPointer<ExportMenuButton> alive(this);
    const std::optional<ExportFormat> format = co_await chooseFormat(screen);
    // Both guards are read after the wait: with the button gone, runExport would read members of a
    // destroyed object, and with the screen gone there is nowhere to show the outcome.
    if (!format || !place || !alive) {
        co_return;
    }
    co_await runExport(place.data(), *format);
}

QCoro::Task<> ExportMenuButton::runExport(QWidget *screen, ExportFormat format)
{
    QPointer<QWidget> place(screen);
    const ExportLabels &labels = ExportLabels::of(screen);
    // Everything the export needs is copied: the button may go while the save dialog is open.
    const ExportBranding branding = _branding;
    const ExportDocumentBuilder builder = _builder;
    FileSelectorPlugin &files = _files;
    const Clock &clock = _clock;
    try {
        SaveDialogDelivery delivery(files, [place](QString path) {
            return askReplaceFile(place, std::move(path), QStringLiteral("export-replace"));
        });
        ExportService service(branding, delivery, labels, clock);
        // The document is built here, so it holds the content of this moment rather than of the
        // button's creation, and an exception from the builder also ends in the red toast.
        const ExportOutcome outcome = co_await service.exportDocument(builder(), format);
        // An outcome other than ExportSaved ends without a toast, and so does a screen that went
        // away during the wait.
        if (const auto *saved = std::get_if<ExportSaved>(&outcome); saved != nullptr && place) {
            showLToast(place.data(), labels.savedTo(saved->path), LTone::green);
        }
    } catch (const std::exception &error) {
        // With the screen gone the error stops here without a message; it does not reach the
        // caller.
        if (place) {
            showLToast(place.data(), labels.failed(failureMessageOf(error)), LTone::red,
                       std::chrono::seconds(8));
        }
    }
}
