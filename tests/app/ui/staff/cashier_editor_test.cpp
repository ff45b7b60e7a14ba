/*
 * Drives the cashier editor through its real dialog and checks both what it shows and what ends up
 * in the store. A test stores people with make, opens the form with openEditor, types and clicks
 * by object name, and then reads either the error line or the answer. The dialog is a coroutine:
 * its task stays pending while the form is open and yields the stored person once it closes. Tests
 * of a refusal therefore never call answer, which would wait for a dialog that stays open.
 */
#include "ui/staff/cashier_editor.h"

#include "app/ui/access/access_fixture.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"

#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace {

class Editor : public AccessTest
{
protected:
    // Opens the editor; the answer lands in `_answer` once the dialog closes.
    void openEditor(std::optional<Cashier> person, CashierRole role = CashierRole::cashier,
                    CashierPermissionSet defaults = {})
    {
        // The window comes first because the dialog is shown over it. The request carries a
        // pointer to the fixture's store, so what the form saves can be read back through store().
        QWidget *window = openWindow();
        CashierEditorRequest request{&store(), std::move(person), role, std::move(defaults)};
        // Kept in a member because the dialog is still running when this method returns. Opening
        // another editor replaces the task of the one before.
        _task = std::make_unique<QCoro::Task<std::optional<Cashier>>>(CashierEditor::show(window, request));
        settle();
        ASSERT_TRUE(find(QStringLiteral("staff-editor")));
    }

    bool isOpen() const
    {
        QWidget *editor = find(QStringLiteral("staff-editor"));
        return editor != nullptr && editor->isVisible();
    }

    // Moves the task out, so it can be called once for each openEditor. The wait before it lets
    // the event loop finish the save that closes the dialog.
    std::optional<Cashier> answer()
    {
        EXPECT_TRUE(eventually([&] { return _task->isReady(); }));
        return waitForTask(std::move(*_task));
    }

    void click(const char *key)
    {
        QWidget *target = find(QString::fromLatin1(key));
        ASSERT_NE(target, nullptr) << key;
        QTest::mouseClick(target, Qt::LeftButton);
        settle();
    }

    void retype(const char *key, const QString &text)
    {
        QLineEdit *input = field(key);
        ASSERT_NE(input, nullptr) << key;
        // Select and delete, rather than only type, so that an empty text really leaves the field
        // empty, as the "name cleared" row needs.
        input->selectAll();
        QTest::keyClick(input, Qt::Key_Backspace);
        typeInto(input, text);
    }

    // The rule shown in the dialog once saving has answered.
    QString shownError()
    {
        // Saving answers later through the event loop, so the label is polled until it is visible.
        // It is looked up again each time, and mere presence is not enough, as it may exist
        // hidden.
        EXPECT_TRUE(eventually([&] {
            auto *box = find<LTextLabel>(QStringLiteral("staff-error"));
            return box != nullptr && box->isVisible();
        }));
        return find<LTextLabel>(QStringLiteral("staff-error"))->text();
    }

    QString title() const { return find<LTextLabel>(QStringLiteral("dialog-title"))->text(); }

    std::unique_ptr<QCoro::Task<std::optional<Cashier>>> _task;
};

} // namespace

TEST_F(Editor, showsWhatTheFormBreaksAndStoresNothing)
{
    // The first person made is the owner, which the owner tests below rely on. Here her PIN, 1111,
    // is also the one the "a PIN somebody has" row tries to reuse.
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    struct Row
    {
        const char *name;
        bool existing;
        const char *givenNames;
        const char *pin;
        const char *expected;
    };
    // A null expected text means that some message must show, whatever its wording. Rows with
    // existing set edit Ana, the others open an empty form for a new person.
    const Row rows[] = {
        {"new person without a PIN", false, "Luis", "", "El PIN son cuatro dígitos."},
        {"new person with three digits", false, "Luis", "123", "El PIN son cuatro dígitos."},
        {"new person without a name", false, "  ", "4321", "Captura el nombre."},
        {"renamed with three digits", true, "Anita", "123", "El PIN son cuatro dígitos."},
        {"renamed with a PIN somebody has", true, "Anita", "1111", nullptr},
        {"name cleared", true, "", "", "Captura el nombre."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Taken before the form opens, so that afterwards the count shows no person was added and
        // the payload shows Ana was not partly updated. For example, "Anita" with PIN 1111 must
        // store neither the new name nor the PIN.
        const std::size_t people = store().list(IncludeInactive::yes).size();
        const Json before = *store().payloadFor(ana.id);
        openEditor(row.existing ? std::optional<Cashier>(ana) : std::nullopt);
        retype("staff-name", QString::fromUtf8(row.givenNames));
        typeInto(field("staff-pin"), QString::fromLatin1(row.pin));
        click("staff-save");

        const QString error = shownError();
        if (row.expected != nullptr) {
            EXPECT_EQ(error, QString::fromUtf8(row.expected));
        } else {
            EXPECT_FALSE(error.isEmpty());
        }
        EXPECT_TRUE(isOpen()) << "the dialog stays open with everything typed";
        EXPECT_EQ(field("staff-name")->text(), QString::fromUtf8(row.givenNames));
        EXPECT_EQ(store().list(IncludeInactive::yes).size(), people);
        EXPECT_EQ(*store().payloadFor(ana.id), before) << "a refused PIN keeps the new name out too";
        // The refused dialog is still open, so the window is dropped with it and the next row
        // starts on a fresh form.
        _window.reset();
    }
}

TEST_F(Editor, followsTheChosenRoleAndKeepsThePermissionsChosenBefore)
{
    make("Dueña", "1111");
    openEditor(std::nullopt, CashierRole::cashier, {CashierPermission::refund});
    picture(QStringLiteral("staff-editor-new-cashier"));
    EXPECT_EQ(title(), QStringLiteral("Nuevo cajero"));
    EXPECT_TRUE(find<LSwitchRow>(QStringLiteral("perm-refund"))->value()) << "starts from the shared set";
    // Turns voidSale on by hand, on top of the refund given as default. Going to administrator and
    // back must hide the switch without losing that choice.
    click("perm-voidSale");
    click("staff-role-admin");
    EXPECT_EQ(title(), QStringLiteral("Nuevo administrador"));
    EXPECT_FALSE(find(QStringLiteral("perm-voidSale"))->isVisible());
    click("staff-role-cashier");
    EXPECT_TRUE(find<LSwitchRow>(QStringLiteral("perm-voidSale"))->value());

    typeInto(field("staff-name"), QStringLiteral("Luis"));
    typeInto(field("staff-surnames"), QStringLiteral("Paz"));
    typeInto(field("staff-pin"), QStringLiteral("4321"));
    click("staff-save");
    const std::optional<Cashier> saved = answer();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, QStringLiteral("Luis Paz"));
    EXPECT_EQ(saved->role, CashierRole::cashier);
    // The set compares element by element, in order, and the order of granting is not what is
    // tested, so both sides are sorted first.
    CashierPermissionSet permissions = saved->permissions;
    std::sort(permissions.begin(), permissions.end());
    CashierPermissionSet expected{CashierPermission::refund, CashierPermission::voidSale};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(permissions, expected);
    EXPECT_EQ(saved->locale, std::nullopt) << "the store's language";
}

TEST_F(Editor, offersTheOwnerNoRoleNoPermissionsAndNoDeactivation)
{
    const Cashier owner = make("Dueña", "1111");
    openEditor(owner);
    picture(QStringLiteral("staff-editor-owner"));
    EXPECT_TRUE(find(QStringLiteral("staff-owner-fixed")));
    // The role choice and the deactivate button are not built at all for the owner, while the
    // permission switches exist but stay hidden. That is why these lines test for presence and the
    // next one for visibility.
    EXPECT_FALSE(find(QStringLiteral("staff-role")));
    EXPECT_FALSE(find(QStringLiteral("staff-deactivate")));
    EXPECT_FALSE(find(QStringLiteral("perm-refund"))->isVisible());

    // Saved with nothing typed as PIN: somebody already stored may be renamed that way, while a
    // new person without a PIN is refused.
    retype("staff-name", QStringLiteral("Luz"));
    click("staff-save");
    const std::optional<Cashier> saved = answer();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, QStringLiteral("Luz"));
    EXPECT_EQ(saved->role, CashierRole::owner);
}

TEST_F(Editor, saysTheOwnerRuleWhenThePersonBecameTheOwnerMeanwhile)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    openEditor(ana);
    // Changes the roles behind the open form: in one statement Ana becomes the owner and everybody
    // else an administrator. The form was built from Ana as a cashier, so it still offers to
    // deactivate her, and the refusal has to come from the stored role.
    SQLite::Statement swap(_data.db(),
                           "UPDATE cashiers SET role = CASE id WHEN ? THEN 'owner' ELSE 'admin' END");
    swap.bind(1, ana.id.toStdString());
    swap.exec();

    click("staff-deactivate");
    click("staff-deactivate-confirm");
    EXPECT_EQ(shownError(), QStringLiteral("Al dueño no se le quitan permisos ni se le da de baja."));
    EXPECT_TRUE(isOpen());
    EXPECT_TRUE(store().findById(ana.id)->active);
    static_cast<void>(owner);
}

TEST_F(Editor, reactivatesAtOnceAndClosesWithThePersonAsStored)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    store().deactivate(ana.id);
    // Read again after the deactivation, because `ana` is a copy that still says active. The form
    // would otherwise offer to deactivate her.
    openEditor(store().findById(ana.id));
    // The same key serves both directions. Reactivating has no question to confirm, so this one
    // click must be enough to close the dialog.
    click("staff-deactivate");
    const std::optional<Cashier> saved = answer();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->active);
}

// "Dar de baja" inside the form asks first, as on the person's tile: the question opens on its safe
// answer, so an Enter pressed without reading keeps the person in, and the form comes back with what
// was typed in it.
TEST_F(Editor, deactivatingAsksFirstOnTheSafeAnswerAndKeepsWhatWasTyped)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    openEditor(store().findById(ana.id));
    retype("staff-name", QStringLiteral("Ana María"));
    QWidget *deactivate = find(QStringLiteral("staff-deactivate"));
    ASSERT_NE(deactivate, nullptr);
    // Reached by keyboard, as the danger is a second Enter following the first. Nothing is clicked
    // until the safe answer has been checked.
    deactivate->setFocus(Qt::TabFocusReason);
    QTest::keyClick(deactivate, Qt::Key_Return);
    settle();
    ASSERT_TRUE(find(QStringLiteral("staff-deactivate-confirm"))) << "nobody is let go without a question";
    EXPECT_TRUE(store().findById(ana.id)->active);
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_NE(focus->objectName(), QStringLiteral("staff-deactivate-confirm"))
        << "it opens on the safe answer";
    // Sent to whatever holds the focus, so this presses the answer the question opened on.
    QTest::keyClick(focus, Qt::Key_Return);
    settle();
    EXPECT_TRUE(store().findById(ana.id)->active);
    ASSERT_TRUE(isOpen());
    EXPECT_EQ(field("staff-name")->text(), QStringLiteral("Ana María"));

    // The second round confirms, to show that the earlier no did not leave the form unable to
    // deactivate.
    click("staff-deactivate");
    click("staff-deactivate-confirm");
    const std::optional<Cashier> saved = answer();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->active);
    EXPECT_FALSE(store().findById(ana.id)->active);
}

// The error line stands only while there is an error: no empty red band under the form, also once
// the form lays itself out again for another role.
TEST_F(Editor, theErrorLineShowsOnlyWithAnError)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    openEditor(store().findById(ana.id));
    // False for a missing label as well as a hidden one, since either leaves no band on the
    // screen.
    const auto errorShown = [this] {
        auto *box = find<LTextLabel>(QStringLiteral("staff-error"));
        return box != nullptr && box->isVisible();
    };
    EXPECT_FALSE(errorShown());
    click("staff-role-admin");
    EXPECT_FALSE(errorShown());
    click("staff-role-cashier");
    EXPECT_FALSE(errorShown());
}
