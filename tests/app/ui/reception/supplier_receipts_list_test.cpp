/*
 * Drives the supplier receipts list through its widgets and checks what it shows and what it asks
 * for. The fixture records two deliveries, then open() puts the list in a window of a given width
 * and hands it two callbacks in place of pages. Those callbacks write to fixture members, so a
 * test can see which supplier was chosen and play the page's part by calling onRecorded itself.
 * Events are settled after an action before its results are read.
 */
#include "ui/reception/supplier_receipts_list.h"

#include "domain/cash/currency_catalog.h"
#include "register_core/data/suppliers/purchasing_fixture.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// processEvents() does not carry out deleteLater() when no event loop is running, so deferred
// deletions are sent by hand. Deleting or drawing can post further events, which the later passes
// pick up.
void settleLists()
{
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

// The receptions of two suppliers in a window of a chosen width.
class ReceiptsList : public Purchasing
{
protected:
    ReceiptsList()
    {
        supplier("s-lala", "Lácteos Ñuñez");
        supplier("s-bimbo", "Panificadora del Sur");
        // 3 at 1200 comes to 3600, the very amount of the payment, so this reception owes nothing.
        // The other one, 2.5 at 2000, leaves 5000 due, shown as $50.00.
        DeliveryDraft paid(QStringLiteral("s-bimbo"), {line("p1", 3, 1200)});
        paid.setReference(QStringLiteral("REM-77"));
        suppliers.recordDelivery(paid, nullptr, std::nullopt, DeliveryPayment{.amount = 3600}, std::nullopt);
        deliver("s-lala", {line("p2", 2.5, 2000)});
    }

    // Can be called again within a test: the new window replaces the old one, which takes its list
    // with it, so pointers from an earlier call must not be used. The returned list belongs to the
    // window.
    SupplierReceiptsList *open(int width)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 700);
        auto *layout = new QVBoxLayout(window.get());
        ReceptionPages pages{.openReception =
                                 [this](const Supplier &supplier, std::function<void()> recorded) {
                                     openedFor << supplier.name;
                                     onRecorded = std::move(recorded);
                                 },
                             .afterReception = [this] { ++afterReceptions; }};
        list = new SupplierReceiptsList(suppliers, currencies, std::move(pages));
        layout->addWidget(list);
        LOverlay::install(window.get());
        window->show();
        settleLists();
        // Drawn once more with the window already shown, so the tests read a drawing made at its
        // shown width.
        list->redraw();
        settleLists();
        return list;
    }

    QStringList columns() const
    {
        QStringList labels;
        for (const LDataColumn &column :
             list->findChild<LDataTable *>(QStringLiteral("recepciones"))->spec().columns) {
            labels << column.label;
        }
        return labels;
    }

    void search(const QString &text)
    {
        QLineEdit *input = list->findChild<SField *>(QStringLiteral("tabla-buscar"))->input();
        // With the old text selected, the committed text replaces it instead of being added to it.
        input->selectAll();
        // Committed as an input method does: accented capitals have no key of their own.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(input, &commit);
        settleLists();
    }

    QStringList suppliersShown() const
    {
        QStringList names;
        for (const SupplierDeliverySummary &row : list->rows()) {
            names << row.supplierName;
        }
        return names;
    }

    // Declared before the window, and so destroyed after it: the catalog outlives the list it was
    // handed to.
    CurrencyCatalog currencies;
    std::unique_ptr<QWidget> window;
    SupplierReceiptsList *list = nullptr;
    QStringList openedFor;
    std::function<void()> onRecorded;
    int afterReceptions = 0;
};

TEST_F(ReceiptsList, showsItsColumnsByWindowWidth)
{
    struct Row
    {
        int width;
        QStringList columns;
        bool buttonLabel;
    };
    // The widths sit on both sides of each limit: 500 leaves out the supplier column and the
    // button's label, 501 shows them, and the Remisión column waits until 1101. The tooltip is
    // expected at each width, so the button can still be told without its label.
    const Row rows[] = {
        {500, {QStringLiteral("Recepción"), QStringLiteral("Por pagar")}, false},
        {501, {QStringLiteral("Recepción"), QStringLiteral("Proveedor"), QStringLiteral("Por pagar")}, true},
        {1100, {QStringLiteral("Recepción"), QStringLiteral("Proveedor"), QStringLiteral("Por pagar")}, true},
        {1101,
         {QStringLiteral("Recepción"), QStringLiteral("Proveedor"), QStringLiteral("Remisión"),
          QStringLiteral("Por pagar")},
         true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.width);
        open(row.width);
        EXPECT_EQ(columns(), row.columns);
        auto *button = list->findChild<SBtn *>(QStringLiteral("recibir-mercancia"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->spec().label.has_value(), row.buttonLabel);
        EXPECT_EQ(button->spec().tooltip, std::optional<QString>(QStringLiteral("Recibir mercancía")));
    }
}

TEST_F(ReceiptsList, searchesSupplierAndNoteIgnoringCaseAndBlanksButNotAccents)
{
    open(1280);
    struct Row
    {
        const char *search;
        QStringList shown;
    };
    // The blank search runs first, on a field nothing has been typed in. REM-77 is the reference
    // of the paid delivery, not part of a supplier's name, so that row proves the second searched
    // text.
    const Row rows[] = {{"", {QStringLiteral("Lácteos Ñuñez"), QStringLiteral("Panificadora del Sur")}},
                        {"  rem-77 ", {QStringLiteral("Panificadora del Sur")}},
                        {"LÁCTEOS", {QStringLiteral("Lácteos Ñuñez")}},
                        {"lacteos", {}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.search);
        search(QString::fromUtf8(row.search));
        QStringList shown = suppliersShown();
        shown.sort();
        EXPECT_EQ(shown, row.shown);
    }
}

TEST_F(ReceiptsList, marksPaidReceptionsAndShowsTheAmountDueOfOthers)
{
    open(1280);
    auto *table = list->findChild<LDataTable *>(QStringLiteral("recepciones"));
    QStringList dues;
    for (int row = 0; row < int(list->rows().size()); ++row) {
        // The cells built here are loose widgets that the test has to delete, hence qDeleteAll()
        // below. The last cell is either a tag, for a paid reception, or a label with the amount
        // due.
        const QList<QWidget *> cells = table->spec().buildRow(row);
        if (qobject_cast<STag *>(cells.back())) {
            dues << QStringLiteral("Pagada");
        } else {
            dues << qobject_cast<LTextLabel *>(cells.back())->text();
        }
        qDeleteAll(cells);
    }
    dues.sort();
    EXPECT_EQ(dues, (QStringList{QStringLiteral("$50.00"), QStringLiteral("Pagada")}));

    // The picture is optional: without the variable, or if the folder cannot be made, nothing is
    // saved and the test's result is the same.
    const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        window->grab().save(folder + QStringLiteral("/recepciones-1280.png"));
    }
}

TEST_F(ReceiptsList, startsAReceptionFromTheChosenSupplierAndRedrawsWhenItIsRecorded)
{
    open(1280);
    QTest::mouseClick(list->findChild<SBtn *>(QStringLiteral("recibir-mercancia")), Qt::LeftButton);
    settleLists();
    auto *dialog = window->findChild<LDialog *>(QStringLiteral("recibir-mercancia-dialogo"));
    ASSERT_TRUE(dialog);
    QStringList choices;
    for (SBtn *button : dialog->findChildren<SBtn *>()) {
        if (button->spec().key.startsWith(QStringLiteral("recibir-de-"))) {
            choices << button->spec().key + QLatin1Char('=') + button->spec().label.value_or(QString());
        }
    }
    EXPECT_EQ(choices, (QStringList{QStringLiteral("recibir-de-s-lala=Lácteos Ñuñez"),
                                    QStringLiteral("recibir-de-s-bimbo=Panificadora del Sur")}));

    QTest::mouseClick(dialog->findChild<SBtn *>(QStringLiteral("recibir-de-s-bimbo")), Qt::LeftButton);
    settleLists();
    EXPECT_EQ(openedFor, QStringList{QStringLiteral("Panificadora del Sur")});
    EXPECT_FALSE(window->findChild<LDialog *>(QStringLiteral("recibir-mercancia-dialogo")));
    EXPECT_EQ(afterReceptions, 0);

    // The delivery is stored before the callback runs, so the redraw finds it: the two receptions
    // of the fixture plus this one make 3 rows.
    deliver("s-bimbo", {line("p1", 1, 500)});
    ASSERT_TRUE(onRecorded);
    onRecorded();
    EXPECT_EQ(list->rows().size(), 3u);
    EXPECT_EQ(afterReceptions, 1);

    // A page that closes after the list was taken away changes nothing.
    QPointer<SupplierReceiptsList> gone(list);
    // Destroys the list along with its window while onRecorded is still held. The guarded pointer
    // turns null, and the count must stay at 1.
    window.reset();
    onRecorded();
    EXPECT_FALSE(gone);
    EXPECT_EQ(afterReceptions, 1);
}

TEST_F(ReceiptsList, aChoiceDialogClosedWithoutASupplierOpensNothing)
{
    open(1280);
    list->startReception();
    settleLists();
    auto *dialog = window->findChild<LDialog *>(QStringLiteral("recibir-mercancia-dialogo"));
    ASSERT_TRUE(dialog);
    LRoute::enclosing(dialog)->close();
    settleLists();
    EXPECT_TRUE(openedFor.isEmpty());
}

using NoSuppliers = Purchasing;

// Works on the bare fixture and adds no supplier, so there is nobody to choose: a toast takes the
// dialog's place and the callback is left alone.
TEST_F(NoSuppliers, startingAReceptionAsksForASupplierFirst)
{
    CurrencyCatalog currencies;
    QWidget window;
    window.resize(900, 700);
    auto *layout = new QVBoxLayout(&window);
    bool opened = false;
    auto *list = new SupplierReceiptsList(
        suppliers, currencies,
        {.openReception = [&opened](const Supplier &, const std::function<void()> &) { opened = true; }});
    layout->addWidget(list);
    LOverlay::install(&window);
    window.show();
    settleLists();
    list->startReception();
    settleLists();
    QStringList toasts;
    for (LToast *toast : window.findChildren<LToast *>()) {
        toasts << toast->message();
    }
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Da de alta un proveedor para recibirle mercancía.")});
    EXPECT_FALSE(window.findChild<LDialog *>(QStringLiteral("recibir-mercancia-dialogo")));
    EXPECT_FALSE(opened);
}
