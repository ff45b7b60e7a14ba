/*
 * Follows an export from document to saved file at three levels. The save dialog delivery
 * completes the chosen path and asks before replacing a file, the service names and renders the
 * document, and the menu button joins these steps and reports the outcome in a toast.
 * FakeFileSelector stands in for the host's dialog: a test sets its answer before starting, and
 * waitForTask runs the coroutine to its end.
 */
#include "exports/export_service.h"

#include "domain/base/user_error.h"
#include "exports/export_labels.h"
#include "platform/host_plugins.h"
#include "support/fake_clock.h"
#include "support/local_zone.h"
#include "support/wait_for_task.h"
#include "ui/design/buttons/export_menu_button.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The save dialog's answer is set by the test; the last question it was asked is kept.
class FakeFileSelector final : public FileSelectorPlugin
{
public:
    // Only saveFile records its question and counts in calls; the other two dialogs behave as if
    // closed without a choice.
    std::optional<QString> openFile(const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> saveFile(const QString &title, const QString &suggestedName,
                                    const QString &filters) override
    {
        asked = {title, suggestedName, filters};
        ++calls;
        // An empty answer stands for a dialog closed without a choice, and it is the default.
        return answer;
    }
    std::optional<QString> pickFolder(const QString &) override { return std::nullopt; }

    std::optional<QString> answer;
    QStringList asked;
    int calls = 0;
};

// The answer is copied into the coroutine, but the counter is reached through a pointer and must
// outlive the task.
QCoro::Task<bool> exportAnswer(bool answer, int *asked)
{
    ++*asked;
    co_return answer;
}

// Serves both as a ready document and, passed by name, as the builder that the menu button calls.
ExportDocument clients()
{
    return ExportDocument::single(ExportTable(QStringLiteral("Clientes"),
                                              {{QStringLiteral("Nombre"), ExportColumnKind::text}},
                                              {{QStringLiteral("Ana")}}));
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SaveDialogDelivery, givesTheChosenPathItsExtensionAndAsksBeforeReplacing)
{
    QTemporaryDir dir;
    FakeFileSelector files;
    int questions = 0;
    bool replace = false;
    // replace is captured by reference and read at each question, so changing it later changes the
    // answer of this same delivery.
    SaveDialogDelivery delivery(files, [&](const QString &) { return exportAnswer(replace, &questions); });

    struct Row
    {
        const char *chosen;
        const char *saved;
    };
    // The extension is matched without regard to case and only at the end of the name: VENTAS.PDF
    // stays as it is, while ventas.pdf.bak becomes ventas.pdf.bak.pdf.
    const Row rows[] = {
        {"Ventas", "Ventas.pdf"}, {"VENTAS.PDF", "VENTAS.PDF"}, {"ventas.pdf.bak", "ventas.pdf.bak.pdf"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.chosen);
        files.answer = dir.filePath(QString::fromUtf8(row.chosen));
        const ExportOutcome outcome =
            waitForTask(delivery.deliver("%PDF", QStringLiteral("x.pdf"), ExportFormat::pdf));
        ASSERT_TRUE(std::holds_alternative<ExportSaved>(outcome));
        EXPECT_EQ(std::get<ExportSaved>(outcome).path, dir.filePath(QString::fromUtf8(row.saved)));
        EXPECT_EQ(contentsOf(dir.filePath(QString::fromUtf8(row.saved))), QByteArray("%PDF"));
    }
    EXPECT_EQ(files.asked,
              QStringList({QStringLiteral("PDF"), QStringLiteral("x.pdf"), QStringLiteral("PDF (*.pdf)")}));
    // Each row wrote to a name that did not exist yet, so there was nothing to confirm.
    EXPECT_EQ(questions, 0);

    // "Ventas" now names an existing Ventas.pdf the dialog never asked about.
    files.answer = dir.filePath(QStringLiteral("Ventas"));
    // A refused replacement counts as cancelled and leaves the old bytes in place.
    EXPECT_TRUE(std::holds_alternative<ExportCancelled>(
        waitForTask(delivery.deliver("nuevo", QStringLiteral("x.pdf"), ExportFormat::pdf))));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(contentsOf(dir.filePath(QStringLiteral("Ventas.pdf"))), QByteArray("%PDF"));
    replace = true;
    EXPECT_TRUE(std::holds_alternative<ExportSaved>(
        waitForTask(delivery.deliver("nuevo", QStringLiteral("x.pdf"), ExportFormat::pdf))));
    EXPECT_EQ(contentsOf(dir.filePath(QStringLiteral("Ventas.pdf"))), QByteArray("nuevo"));

    // With no path chosen the delivery ends as cancelled, though the dialog was still asked with
    // the title that belongs to the format.
    files.answer.reset();
    EXPECT_TRUE(std::holds_alternative<ExportCancelled>(
        waitForTask(delivery.deliver("x", QStringLiteral("x.xlsx"), ExportFormat::xlsx))));
    EXPECT_EQ(files.asked.first(), QStringLiteral("Excel"));
}

TEST(SaveDialogDelivery, aFolderThatCannotBeWrittenIsAClearError)
{
    FakeFileSelector files;
    // /proc accepts no new files, not even from root, so the write fails whoever runs the test.
    files.answer = QStringLiteral("/proc/no-such-place/ventas");
    SaveDialogDelivery delivery(files);
    try {
        waitForTask(delivery.deliver("x", QStringLiteral("x.pdf"), ExportFormat::pdf));
        FAIL() << "writing into /proc succeeded";
    } catch (const UserError &error) {
        // The message names the path with the added extension. Only its beginning is compared, so
        // more text may follow the path.
        EXPECT_TRUE(error.userMessage().startsWith(
            QStringLiteral("No se pudo guardar el archivo en /proc/no-such-place/ventas.pdf")));
    }
}

TEST(ExportService, namesFilesAfterTheDocumentAndToday)
{
    // The zone is fixed so that the date in the file name does not depend on the machine that runs
    // the test.
    LocalZone zone("America/Mexico_City");
    FakeClock clock(Timestamp::fromMicros(1741161600000000)); // 2025-03-05T08:00Z, still 5 March in Mexico
    FakeFileSelector files;
    SaveDialogDelivery delivery(files);
    ExportService service({}, delivery, ExportLabels::spanish(), clock);
    EXPECT_EQ(service.fileNameFor(clients(), ExportFormat::xlsx), QStringLiteral("clientes-2025-03-05.xlsx"));
    // A document's own file name wins over its title: the title would give "ventas", but the file
    // is called "panorama".
    const ExportDocument panorama(QStringLiteral("Ventas"), clients().tables(), std::nullopt,
                                  QStringLiteral("panorama"));
    EXPECT_EQ(service.fileNameFor(panorama, ExportFormat::pdf), QStringLiteral("panorama-2025-03-05.pdf"));
    // Only the opening bytes are checked: a PDF starts with %PDF, and an xlsx is a zip archive,
    // which starts with PK.
    EXPECT_TRUE(service.render(clients(), ExportFormat::pdf).startsWith("%PDF"));
    EXPECT_TRUE(service.render(clients(), ExportFormat::xlsx).startsWith("PK"));
}

// Runs the button inside a shown window that carries the overlay. Clicks have to be scheduled
// before choose() is awaited, since waitForTask does not return until the menu has been answered.
class ExportMenuButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(1000, 700);
        LOverlay::install(&window);
        window.show();
    }

    // Null when no toast is up, which is how a test sees that nothing was reported.
    LToast *toast() const { return window.findChild<LToast *>(); }

    // Taps the format's row once the menu is up.
    void pickLater(const QString &key)
    {
        // A zero timer fires only when the event loop runs, which here is while waitForTask waits
        // on the open menu. With the window as context, the callback is dropped if the window goes
        // first.
        QTimer::singleShot(0, &window, [this, key] {
            if (auto *row = window.findChild<QWidget *>(key)) {
                QTest::mouseClick(row, Qt::LeftButton);
            }
        });
    }

    QWidget window;
    FakeClock clock;
    FakeFileSelector files;
    QTemporaryDir dir;
};

TEST_F(ExportMenuButtonTest, offersTheFormatsInTheGivenOrderAndSavesTheChosenOne)
{
    ExportMenuButton button({}, clients, {ExportFormat::pdf, ExportFormat::xlsx}, files, clock, &window);
    files.answer = dir.filePath(QStringLiteral("clientes"));
    QTimer::singleShot(0, &window, [this] {
        const QList<QWidget *> rows =
            window.findChildren<QWidget *>(QRegularExpression(QStringLiteral("^export-(pdf|xlsx)$")));
        // An ASSERT inside a lambda leaves only the lambda, so a wrong row count means that no row
        // is clicked.
        ASSERT_EQ(rows.size(), 2);
        // The order is judged by height on screen, in window coordinates, and not just by the
        // order in which the children are found.
        EXPECT_LT(rows[0]->mapTo(&window, QPoint()).y(), rows[1]->mapTo(&window, QPoint()).y());
        EXPECT_EQ(rows[0]->objectName(), QStringLiteral("export-pdf"));
        QTest::mouseClick(rows[1], Qt::LeftButton);
    });
    waitForTask(button.choose(&window));
    ASSERT_NE(toast(), nullptr);
    EXPECT_EQ(toast()->message(),
              QStringLiteral("Guardado en ") + dir.filePath(QStringLiteral("clientes.xlsx")));
    EXPECT_EQ(toast()->tone(), LTone::green);
    EXPECT_TRUE(contentsOf(dir.filePath(QStringLiteral("clientes.xlsx"))).startsWith("PK"));
}

TEST_F(ExportMenuButtonTest, aFailingBuilderShowsTheErrorAndOpensNoSaveDialog)
{
    // A document without tables throws on construction, so the failure arises when the button
    // calls the builder.
    const ExportDocumentBuilder failing = [] { return ExportDocument(QStringLiteral("Vacío"), {}); };
    ExportMenuButton button({}, failing, {ExportFormat::xlsx, ExportFormat::pdf}, files, clock, &window);
    pickLater(QStringLiteral("export-pdf"));
    waitForTask(button.choose(&window));
    ASSERT_NE(toast(), nullptr);
    EXPECT_EQ(toast()->message(),
              QStringLiteral("No se pudo exportar: Un documento a exportar necesita al menos una tabla"));
    EXPECT_EQ(toast()->tone(), LTone::red);
    // The document is built before the dialog opens, so nobody is asked for a path to a file that
    // cannot be made.
    EXPECT_EQ(files.calls, 0);
}

TEST_F(ExportMenuButtonTest, aClosedSaveDialogShowsNothing)
{
    // files.answer is left empty, so the dialog is asked once and closes without a path. That is
    // no error, hence no toast.
    ExportMenuButton button({}, clients, {ExportFormat::xlsx, ExportFormat::pdf}, files, clock, &window);
    pickLater(QStringLiteral("export-xlsx"));
    waitForTask(button.choose(&window));
    EXPECT_EQ(files.calls, 1);
    EXPECT_EQ(toast(), nullptr);
}
