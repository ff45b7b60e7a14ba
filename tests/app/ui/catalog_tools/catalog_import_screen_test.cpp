/*
 * Drives the catalogue import screen by the keys of its widgets and checks the outcome in the
 * texts on show and in the register's own catalogue and stock. The fixture supplies the plan and
 * the writes from the register's stores, and a file selector whose answer is set beforehand. From
 * there a test moves the screen through its stages: pick, review, importing and done. The question
 * before the import stands between review and importing, and nothing may be written until it is
 * answered. Reading, planning and importing end some event loop turns after the tap, so those
 * results are waited for, not checked at once.
 */
#include "ui/catalog_tools/catalog_import_screen.h"

#include "app/ui/settings/settings_fixture.h"
#include "data/catalog_import/import_file.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/user_error.h"
#include "session/catalog_tools.h"
#include "support/chosen_file_selector.h"
#include "support/shop_register.h"
#include "support/test_files.h"
#include "support/window_keys.h"
#include "ui/catalog_tools/catalog_import_files.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_text_label.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

namespace {

// Releases the import's next batch only when the test triggers the gate.
QCoro::Task<> importGate(QAction *gate)
{
    // The coroutine hears just a signal that comes while it is waiting here. A trigger fired
    // earlier is lost, so a test that opens the gate has to go on triggering it.
    co_await qCoro(gate, &QAction::triggered);
}

// The shop's register and the import screen on it, with a file dialog the test answers and the
// sample list of five rows copied into a folder of its own: two new products (the soap with 12
// in stock), the milk the shop already sells, a row without a price and the soap's code again.
struct CatalogImportTest : ::testing::Test, ShopRegister
{
    // The register comes from a base class, so it is already built when the stores are made from
    // it.
    CatalogImportTest()
        : stores(catalogImportStoresOf(*reg))
    {
        // The copy matters because the refused rows are saved beside the source, and one test
        // writes a longer list over it. Neither may touch the fixture itself.
        source = dir.filePath(QStringLiteral("productos.csv"));
        writeFile(source, testFileBytes(QStringLiteral("app/ui/catalog_tools/fixtures/productos.csv")));
    }

    // Replaces whatever the file held, since opening for writing alone truncates it. The bytes are
    // on disk when this returns because the QFile closes as it goes out of scope. A failed ASSERT
    // leaves this helper, not the test that called it.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Builds a fresh set on each call, so a test can swap one entry, such as the plan or the
    // pacing, before it hands the set to open. The lambdas and the selector's address point into
    // the fixture, so the set must not be used after the fixture is gone.
    CatalogImportInputs inputs()
    {
        return {
            .plan = [this](const std::vector<ImportRow> &rows,
                           bool updateExisting) { return planCatalogImport(stores, rows, updateExisting); },
            .writes = [this](bool withStock) { return catalogImportWritesOf(stores, withStock); },
            .files = &files,
            .stockEnabled = true};
    }

    // Can be called again within a test: the new window takes the place of the old one, which is
    // destroyed by the assignment. Pointers to widgets taken before that must not be used
    // afterwards.
    void open(CatalogImportInputs given, QSize size = {1280, 800})
    {
        window = std::make_unique<TestWindow>(size);
        screen = new CatalogImportScreen(std::move(given), currencies);
        window->show(screen);
    }

    QWidget &root() { return window->window; }
    // A missing label gives a text that names its key, such as "(sin import-report)", so a failed
    // comparison tells a label that is absent from one with the wrong words.
    QString text(const QString &key) const
    {
        auto *label = child<LTextLabel>(window->window, key);
        return label != nullptr ? label->text() : QStringLiteral("(sin %1)").arg(key);
    }
    // The widget is not checked for null here, so wait with shows first for one that appears after
    // a turn of the event loop.
    void tap(const QString &key) { click(child<QWidget>(window->window, key)); }
    // Answers whether a widget with the key is found, and does not itself ask whether it is
    // visible.
    bool shows(const QString &key) const { return child<QWidget>(window->window, key) != nullptr; }
    // Picks the sample list through the file dialog and waits for the review.
    void pickSample()
    {
        // The answer has to be set before the tap, because the tap is what asks the selector for a
        // file. A wait that runs out of its 5 seconds fails the test but returns just from this
        // helper.
        files.chosen = source;
        tap(QStringLiteral("import-choose-file"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->logic().stage() == ImportStage::review; }, 5000));
    }
    // Gathers the messages of the toasts found in the window, so a test can compare the whole list
    // and notice one too many.
    QStringList toasts() const
    {
        QStringList shown;
        for (LToast *toast : window->window.findChildren<LToast *>()) {
            shown << toast->message();
        }
        return shown;
    }
    // Keeps the text labels of the dialog's body in their order and skips other widgets. Without
    // such a dialog the list is empty, which a comparison with expected lines reports as a
    // difference.
    QStringList dialogLines(const QString &key) const
    {
        QStringList lines;
        if (auto *dialog = child<LDialog>(window->window, key)) {
            for (QWidget *line : dialog->spec().body) {
                if (auto *label = qobject_cast<LTextLabel *>(line)) {
                    lines << label->text();
                }
            }
        }
        return lines;
    }
    // Gives -1 for a code the catalogue does not have, so a product that was never created is not
    // mistaken for one with a stock of 0.
    double stockOf(const QString &code) const
    {
        const std::optional<Product> product = reg->catalog().findByCode(code);
        return product ? reg->stock().quantity(product->id) : -1;
    }
    // A file that cannot be opened gives empty bytes, so a comparison with real content fails
    // instead of stopping the test.
    QByteArray bytesOf(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    CatalogImportStores stores;
    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the screen's inputs hold this selector's address.
    ChosenFileSelector files;
    QString source;
    std::unique_ptr<TestWindow> window;
    // Goes null by itself when the screen is deleted, which is how a test can see that the screen
    // is gone while its import runs on.
    QPointer<CatalogImportScreen> screen;
};

} // namespace

// The question before the import opens with the keyboard on "Importar": Enter pressed on the
// screen's import button and again on the question imports the list.
TEST_F(CatalogImportTest, theQuestionOpensOnItsImportButtonSoTwoEntersImport)
{
    open(inputs());
    pickSample();
    // Qt gives the keyboard focus to widgets of the active window, so without this the focus
    // checks below would have nothing to find.
    QApplication::setActiveWindow(&root());
    QWidget *run = child<QWidget>(root(), QStringLiteral("import-run"));
    ASSERT_NE(run, nullptr);
    run->setFocus(Qt::TabFocusReason);
    keyAtTheWindow(root(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(QStringLiteral("import-confirm")); }));
    // The dialog can be found before the focus has moved into it, so the event loop gets 50 ms
    // more before the focus is read.
    QTest::qWait(50);
    EXPECT_EQ(focusedControl(), QStringLiteral("import-confirm-run"));
    // The key goes to the window and not to a named button, so it is the focus checked above that
    // decides what Enter does.
    keyAtTheWindow(root(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->logic().stage() == ImportStage::done; }, 10000));
    // The soap is not in the shop's catalogue beforehand, so finding its code shows that the two
    // keys really ran the import.
    EXPECT_TRUE(reg->catalog().findByCode(QStringLiteral("7501000111206")).has_value());
}

// The whole road by its keys: the list picked in the dialog, its rows sorted, the question, the
// import with its stock, the refused rows saved beside the list, and the report never replaced
// without asking.
TEST_F(CatalogImportTest, importsTheGoodRowsWithStockAndSavesTheRefusedOnesBesideTheList)
{
    open(inputs());
    EXPECT_EQ(text(QStringLiteral("catalog-tool-subtitle")),
              QStringLiteral("Desde un CSV o Excel, o desde otro punto de venta"));
    pickSample();
    // The space after "*.xls" is part of the check: without it the pattern would also be found
    // inside "*.xlsx", and a filter that lacks the older format would pass.
    for (const char *pattern : {"*.xls ", "*.xlsx", "*.csv", "*.txt"}) {
        EXPECT_TRUE(files.lastFilters.contains(QString::fromLatin1(pattern)))
            << files.lastFilters.toStdString();
    }
    EXPECT_EQ(text(QStringLiteral("catalog-tool-subtitle")),
              QStringLiteral("productos.csv · revisa las columnas antes de importar"));
    // Of the five rows, the two new products and the milk are good, which makes 3. The row without
    // a price and the repeated code make the 2 errors.
    EXPECT_EQ(text(QStringLiteral("import-figure-valid")), QStringLiteral("3"));
    EXPECT_EQ(text(QStringLiteral("import-figure-errors")), QStringLiteral("2"));
    EXPECT_EQ(text(QStringLiteral("import-figure-rows")), QStringLiteral("5"));
    // The keys count rows as the file does, with the header as row 1. The five products are
    // therefore rows 2 to 6: the good ones 2 to 4 and the refused ones 5 and 6.
    for (const char *key :
         {"import-preview-row-2", "import-preview-row-4", "import-error-row-5", "import-error-row-6"}) {
        EXPECT_TRUE(shows(QString::fromLatin1(key))) << key;
    }
    window->sheet(QStringLiteral("catalog-import-review-1280"));

    auto *run = child<LPrimaryButton>(root(), QStringLiteral("import-run"));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->text(), QStringLiteral("Importar 3 productos"));
    click(run);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(QStringLiteral("import-confirm")); }));
    // The 3 good rows are split by whether the shop already has the code, 2 new and 1 known, and
    // the 2 refused rows are named apart.
    EXPECT_EQ(dialogLines(QStringLiteral("import-confirm")),
              (QStringList{QStringLiteral("2 productos nuevos"),
                           QStringLiteral("1 productos que ya tenías se actualizan"),
                           QStringLiteral("2 renglones con error NO se importan")}));
    EXPECT_EQ(reg->catalog().findByCode(QStringLiteral("7501000111206")), std::nullopt)
        << "nothing before yes";
    tap(QStringLiteral("import-confirm-run"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->logic().stage() == ImportStage::done; }, 10000));

    EXPECT_EQ(reg->catalog().findByCode(QStringLiteral("7501000111206"))->description,
              QStringLiteral("Jabón de tocador"));
    EXPECT_EQ(reg->catalog().findByCode(QStringLiteral("7501000111213"))->price, 129900);
    EXPECT_EQ(reg->catalog().findByCode(QStringLiteral("7501"))->price, 2600) << "the milk is updated";
    // The id is still the one the milk had, so the import found the product by its code and
    // changed it in place instead of adding a second one.
    EXPECT_EQ(reg->catalog().findByCode(QStringLiteral("7501"))->id, QStringLiteral("p-leche"));
    EXPECT_EQ(stockOf(QStringLiteral("7501000111206")), 12);
    EXPECT_EQ(text(QStringLiteral("import-done-heading")),
              QStringLiteral("2 productos nuevos · 1 actualizado"));
    EXPECT_EQ(
        text(QStringLiteral("import-done-line")),
        QStringLiteral("2 renglones no entraron. Guarda el reporte, corrígelos y vuelve a importar sólo ese "
                       "archivo."));
    EXPECT_EQ(text(QStringLiteral("catalog-tool-subtitle")), QStringLiteral("Listo"));
    window->sheet(QStringLiteral("catalog-import-done-1280"));

    // The report takes the source's folder and its name without the extension: productos.csv gives
    // productos-renglones-con-error.csv.
    const QString report = dir.filePath(QStringLiteral("productos-renglones-con-error.csv"));
    tap(QStringLiteral("import-save-report"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(QStringLiteral("import-report")); }));
    EXPECT_EQ(text(QStringLiteral("import-report")), QStringLiteral("Reporte: ") + report);
    const QByteArray bytes = bytesOf(report);
    // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding and show the accents correctly.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Read back with the import's own file reader, because the owner is told to correct this file
    // and import it again. The 3 rows are the header and the two refused ones, and cell counts
    // both row and column from 0.
    const ImportTable back = readImportFile(bytes);
    ASSERT_EQ(back.rows().size(), 3U) << bytes.toStdString();
    EXPECT_EQ(back.cell(0, 1), QStringLiteral("Descripción"));
    EXPECT_EQ(back.cell(1, 0), QStringLiteral("SINPRECIO"));
    EXPECT_EQ(back.cell(2, 1), QStringLiteral("Jabón repetido"));

    // The report is there now: keeping it offers the save dialog, cancelled here.
    writeFile(report, "hoja del dueño");
    tap(QStringLiteral("import-save-report"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(QStringLiteral("import-report-replace-cancel")); }));
    tap(QStringLiteral("import-report-replace-cancel"));
    // The label is already there with the path from the first save, so the wait is for its text to
    // change and not for the label to appear.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return text(QStringLiteral("import-report"))
               == QStringLiteral("Reporte: No se pudo guardar el reporte.");
    }));
    EXPECT_EQ(files.lastSuggestedName, QStringLiteral("productos-renglones-con-error.csv"));
    EXPECT_EQ(bytesOf(report), QByteArray("hoja del dueño")) << "kept when the owner says so";

    // The third save answers yes to the question. The owner's text is then replaced by the same
    // bytes as the first report, so saving again does not alter what the report says.
    tap(QStringLiteral("import-save-report"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(QStringLiteral("import-report-replace-confirm")); }));
    tap(QStringLiteral("import-report-replace-confirm"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return text(QStringLiteral("import-report")) == QStringLiteral("Reporte: ") + report; }));
    EXPECT_EQ(bytesOf(report), bytes);
}

// Moving a column re-checks the rows at once; taking the code away refuses the whole file.
TEST_F(CatalogImportTest, theMappingRechecksTheRowsAndAMissingCodeRefusesTheFile)
{
    open(inputs());
    pickSample();
    // The selects are filled before the test touches them: the code stands on column A, the first,
    // and the stock on column E, the fifth.
    EXPECT_EQ(child<LSelect>(root(), QStringLiteral("map-code"))->shownText(), QStringLiteral("A · Código"));
    EXPECT_EQ(child<LSelect>(root(), QStringLiteral("map-stock"))->shownText(),
              QStringLiteral("E · Existencia"));
    // The choices are keyed by column number from 0, and -1 stands for no column. The department
    // is optional, so the count of good rows remains 3 without it.
    pick(root(), QStringLiteral("map-department"), QStringLiteral("-1"));
    EXPECT_FALSE(screen->logic().mapping().columnOf(ImportField::department).has_value());
    EXPECT_EQ(text(QStringLiteral("import-figure-valid")), QStringLiteral("3"));
    // Column A given to the description: the code loses it and the file is refused.
    pick(root(), QStringLiteral("map-description"), QStringLiteral("0"));
    // A column serves one field at a time. Giving A to the description takes it from the code,
    // which is left with no column instead of sharing it.
    EXPECT_EQ(child<LSelect>(root(), QStringLiteral("map-code"))->shownText(),
              QStringLiteral("— no importar —"));
    auto *refused = child<LNote>(root(), QStringLiteral("import-rejected"));
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->text().isEmpty());
    EXPECT_FALSE(child<LPrimaryButton>(root(), QStringLiteral("import-run"))->isEnabled());
    auto *header = child<LSelect>(root(), QStringLiteral("map-header-row"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->shownText(), QStringLiteral("Renglón 1"));
    // The six choices are the header and the five products of the sample.
    EXPECT_EQ(screen->logic().headerRowOptions().size(), 6) << "one choice per row of a short file";
    window->sheet(QStringLiteral("catalog-import-refused-1280"));

    tap(QStringLiteral("import-other-file"));
    EXPECT_TRUE(shows(QStringLiteral("import-choose-file")));
    EXPECT_FALSE(screen->logic().picked().has_value());
}

// What goes wrong on the way to the rows is said, and the screen stays on the pick.
TEST_F(CatalogImportTest, aFileThatCannotBeReadIsSaidAndTheScreenStaysOnThePick)
{
    const QString empty = dir.filePath(QStringLiteral("vacio.csv"));
    writeFile(empty, QByteArray());
    const QString missing = dir.filePath(QStringLiteral("no-esta.csv"));
    struct Row
    {
        // Either note or toast is set in a row, and the null one tells which way of reporting is
        // not expected.
        const char *name;
        QString chosen;
        bool typed;
        const char *note;  // the start of the red note, or none
        const char *toast; // the toast, or none
    };
    // An empty note still asks for a red note with some text, because every string starts with the
    // empty one and the check below also refuses an empty note. The same missing file is reported
    // in two ways: a note when chosen in the dialog, a toast when typed.
    const Row rows[] = {
        {"a chosen file that is gone", missing, false, "No pude abrir ese archivo", nullptr},
        {"an empty file", empty, false, "", nullptr},
        {"a typed path to nothing", missing, true, nullptr, "No encontré ese archivo."},
        {"a typed folder", dir.path(), true, nullptr, "No encontré ese archivo."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new window for each row, so that a note or toast from the row before cannot satisfy
        // the waits below.
        open(inputs());
        if (row.typed) {
            tap(QStringLiteral("import-type-path"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return shows(QStringLiteral("import-path-field")); }));
            auto *field = child<QLineEdit>(root(), QStringLiteral("import-path-field"));
            ASSERT_NE(field, nullptr);
            QTest::keyClicks(field, row.chosen);
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            files.chosen = row.chosen;
            tap(QStringLiteral("import-choose-file"));
        }
        if (row.note != nullptr) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return shows(QStringLiteral("import-error")); }));
            const QString note = child<LNote>(root(), QStringLiteral("import-error"))->text();
            EXPECT_TRUE(!note.isEmpty() && note.startsWith(QString::fromUtf8(row.note)))
                << note.toStdString();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts().isEmpty(); }));
            // The whole list is compared, so a second toast for the same mistake would fail too.
            EXPECT_EQ(toasts(), QStringList{QString::fromUtf8(row.toast)});
            EXPECT_FALSE(shows(QStringLiteral("import-error")));
        }
        EXPECT_EQ(screen->logic().stage(), ImportStage::pick);
    }
}

// Calls the picking function directly, without a screen, because the refusal reaches the caller as
// an exception and its text can be compared whole.
TEST_F(CatalogImportTest, aFileOverTheLimitIsRefusedBeforeItIsRead)
{
    // A sparse file: as large as the test wants, without the disk or the time to write it.
    const QString large = dir.filePath(QStringLiteral("respaldo-del-disco.csv"));
    {
        // The inner block closes the file before it is picked. Its 64 × 1024 × 1024 bytes come to
        // 67,108,864, more than twelve times the 5 MB named in the message.
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64{64} * 1024 * 1024));
    }
    files.chosen = large;
    try {
        const std::optional<PickedImportFile> picked = waitForTask(pickImportFile(nullptr, &files));
        // Reached just when the file was not refused with an exception. The failure then tells how
        // many bytes were read.
        ADD_FAILURE() << "read " << (picked ? picked->bytes.size() : 0) << " bytes";
    } catch (const ImportFileException &error) {
        EXPECT_EQ(error.userMessage(),
                  QString::fromUtf8("El archivo pesa más de 5 MB. Divídelo en partes más chicas."));
    }
}

TEST_F(CatalogImportTest, aTypedPathInQuotesOpensTheFile)
{
    open(inputs());
    tap(QStringLiteral("import-type-path"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(QStringLiteral("import-path-field")); }));
    // Two spaces, a quote, the path, a quote and a space: what surrounds the path must be taken
    // off, while the path itself is kept as it is.
    QTest::keyClicks(child<QLineEdit>(root(), QStringLiteral("import-path-field")),
                     QStringLiteral("  \"") + source + QStringLiteral("\" "));
    tap(QStringLiteral("import-path-open"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->logic().stage() == ImportStage::review; }));
    EXPECT_EQ(screen->logic().picked()->path, source);
    EXPECT_EQ(screen->logic().picked()->name, QStringLiteral("productos.csv"));
}

// A catalogue that cannot be read for the plan: said, nothing asked, nothing written, rows kept.
TEST_F(CatalogImportTest, aPlanThatFailsIsSaidAndNothingIsAsked)
{
    // Just the plan is replaced and the writes still work, so the missing product at the end shows
    // that the import never began, not that it was unable to write.
    CatalogImportInputs failing = inputs();
    failing.plan = [](const std::vector<ImportRow> &, bool) -> ImportPlan {
        throw UserError(QStringLiteral("la base de datos está ocupada"));
    };
    open(std::move(failing));
    // The review is reached even with this plan in place, so the failure shows up when the import
    // is asked for and not while the file is read.
    pickSample();
    tap(QStringLiteral("import-run"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts().isEmpty(); }));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral(
                            "No se pudo preparar la importación: la base de datos está ocupada")});
    EXPECT_FALSE(shows(QStringLiteral("import-confirm")));
    EXPECT_EQ(screen->logic().stage(), ImportStage::review);
    EXPECT_EQ(reg->catalog().findByCode(QStringLiteral("7501000111206")), std::nullopt);
}

// Closing the screen mid-import stops nothing: the rest of the products and their stock go in.
TEST_F(CatalogImportTest, anImportGoesOnToItsEndWhenTheScreenCloses)
{
    // The import waits on this action after the screen is deleted, so the action belongs to the
    // test, which stays until the import has ended.
    QAction gate;
    CatalogImportInputs paced = inputs();
    // One product per batch and a pause held by the gate let the test stop the import after the
    // first of the three good rows.
    paced.pacing = ImportPacing{.batchItems = 1, .pause = [&gate] { return importGate(&gate); }};
    open(std::move(paced));
    pickSample();
    tap(QStringLiteral("import-run"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(QStringLiteral("import-confirm-run")); }));
    tap(QStringLiteral("import-confirm-run"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->logic().done() == 1; }));
    EXPECT_EQ(screen->logic().stage(), ImportStage::importing);
    EXPECT_EQ(text(QStringLiteral("catalog-tool-subtitle")), QStringLiteral("Importando 1 de 3…"));
    EXPECT_EQ(child<QProgressBar>(root(), QStringLiteral("import-progress"))->value(), 1);
    window->sheet(QStringLiteral("catalog-import-importing-1280"));

    delete screen.data();
    ASSERT_TRUE(screen.isNull());
    // Each batch waits for the gate.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Triggered on each look and not once per batch, since a signal sent while the import
            // is not yet waiting is lost. The milk's new price is taken as the end of the import,
            // and the two new products are checked after it.
            gate.trigger();
            const std::optional<Product> milk = reg->catalog().findByCode(QStringLiteral("7501"));
            return milk && milk->price == 2600;
        },
        10000));
    EXPECT_EQ(reg->catalog().findByCode(QStringLiteral("7501000111213"))->description,
              QStringLiteral("Café soluble"));
    EXPECT_EQ(stockOf(QStringLiteral("7501000111206")), 12);
}

// The pick and review stages at the three widths, to be looked at.
TEST_F(CatalogImportTest, theStagesAtThreeWidths)
{
    for (const int width : {1280, 800, 500}) {
        SCOPED_TRACE(width);
        open(inputs(), {width, 800});
        window->sheet(QStringLiteral("catalog-import-pick-%1").arg(width));
        pickSample();
        window->sheet(QStringLiteral("catalog-import-review-%1").arg(width));
        EXPECT_TRUE(shows(QStringLiteral("import-run")));
        EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("map-unit")), nullptr);
    }
}

// Worked by keys, the review keeps the keyboard on the page: a column mapped from its select stays
// on that select (the redraw sent it to "Importar"), and a refused file, whose "Importar" is off,
// hands it to "Otro archivo" (it went to the shell's "Cerrar turno").
TEST_F(CatalogImportTest, theReviewKeepsTheKeyboardOnThePage)
{
    open(inputs());
    pickSample();
    auto *department = child<QWidget>(root(), QStringLiteral("map-department"));
    ASSERT_NE(department, nullptr);
    // The test needs the column to change, whichever one the Down key lands on, so the choice from
    // before is kept for comparison.
    const std::optional<int> before = screen->logic().mapping().columnOf(ImportField::department);
    department->setFocus(Qt::TabFocusReason);
    QTest::keyClick(department, Qt::Key_Space);
    // Lets the opened list take the focus. The next keys go to whatever holds it, not to the
    // select.
    QCoreApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::qWait(10);
    EXPECT_NE(screen->logic().mapping().columnOf(ImportField::department), before);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Compared by name and not by pointer, because the redraw after a new mapping may put another
    // widget in the select's place.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("map-department"));

    QByteArray tooLong("Código;Descripción;Precio\n");
    // The codes run from 7500000000000 to 7500000005000 without a repeat, and each row has a
    // price, so no single row is at fault. At 26 bytes a row the list is about 130 KB, far below
    // the 5 MB limit: it is the number of rows that gets it refused.
    for (int row = 0; row < 5001; ++row) {
        tooLong += QByteArray::number(7500000000000LL + row) + ";Producto;10\n";
    }
    // Written over the sample's path, so pickSample now picks the long list. A refused file
    // reaches the review stage as well, which is why its wait still works.
    writeFile(source, tooLong);
    tap(QStringLiteral("import-other-file"));
    pickSample();
    QTest::qWait(10);
    ASSERT_FALSE(child<LPrimaryButton>(root(), QStringLiteral("import-run"))->isEnabled());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("import-other-file"));
}
