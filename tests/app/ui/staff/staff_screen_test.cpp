/*
 * Runs the staff screen over the test's cashier repository, finds its widgets by object name, and
 * reads the database back where the screen alone would not prove the result. openScreen() passes
 * in the signed-in person; for someone who is no administrator a gate stands before the tiles, and
 * authorise() types a PIN into it. From there the tests cover the owner's fixed settings, a
 * permission switched for several people, a list gone stale, two widths and the keyboard. People
 * are made before the screen opens, as the tiles are checked right after.
 */
#include "ui/staff/staff_screen.h"

#include "app/ui/access/access_fixture.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/staff/staff_tile.h"

#include <SQLiteCpp/Statement.h>

namespace {

class Staff : public AccessTest
{
protected:
    StaffScreen *openScreen(std::optional<Cashier> signedIn, QSize size = {1000, 760})
    {
        QWidget *window = openWindow(size);
        // The screen is a child of the window and goes when the window goes, so _screen is a
        // borrowed pointer that the next openScreen() replaces.
        _screen = new StaffScreen(
            {.repository = &store(), .signedIn = std::move(signedIn), .onBack = [this] { ++_closed; }},
            window);
        _screen->resize(size);
        _screen->show();
        settle();
        return _screen;
    }

    void click(const QString &key)
    {
        QWidget *target = find(key);
        // A failed ASSERT leaves this helper but not the calling test, which carries on with its
        // next line.
        ASSERT_NE(target, nullptr) << key.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        settle();
    }

    QString text(const QString &key) const
    {
        auto *label = find<LTextLabel>(key);
        // A missing label reads as an empty string, so a comparison with real text fails instead
        // of crashing.
        return label != nullptr ? label->text() : QString();
    }

    QWidget *gate() const { return find(QStringLiteral("authorization-dialog")); }
    int tiles() const
    {
        int count = 0;
        for (StaffTile *tile : _window->findChildren<StaffTile *>()) {
            // findChildren() returns hidden tiles too, and what matters here is what the user can
            // see.
            count += tile->isVisible() ? 1 : 0;
        }
        return count;
    }

    // Authorises at the open gate and waits until it has answered.
    void authorise(const char *pin)
    {
        ASSERT_TRUE(gate());
        typeInto(field("authorization-pin"), QString::fromLatin1(pin));
        // The dialog may be gone or merely hidden once it has answered, and both count as closed.
        // No button is clicked: typing the PIN is enough.
        ASSERT_TRUE(eventually([&] { return gate() == nullptr || !gate()->isVisible(); }));
        settle();
    }

    qint64 events()
    {
        // The count covers the whole log, so a test reads it before and after its action and
        // compares the two. COUNT(*) yields a row even for an empty table, so the value can be
        // read after a single step.
        SQLite::Statement query(_data.db(), "SELECT COUNT(*) FROM events WHERE type = 'cashier.saved'");
        query.executeStep();
        return query.getColumn(0).getInt64();
    }

    StaffScreen *_screen = nullptr;
    int _closed = 0;
};

} // namespace

TEST_F(Staff, showsNobodyUntilAnAdministratorAuthorisesAndClosesWhenNobodyDoes)
{
    make("Dueña", "1111");
    const Cashier plain = make("Dani", "4444");
    openScreen(plain);

    ASSERT_TRUE(gate()) << "seeing the people is already privileged";
    EXPECT_EQ(tiles(), 0);
    EXPECT_EQ(text(QStringLiteral("authorization-explanation")),
              QStringLiteral("Sólo un administrador puede dar de alta o cambiar personal."));
    click(QStringLiteral("authorization-cancel"));
    // Cancelling the gate leaves the screen through onBack, exactly once.
    EXPECT_EQ(_closed, 1);
    EXPECT_EQ(tiles(), 0);
}

TEST_F(Staff, asksOncePerVisitAndNeverAsksASignedInAdministrator)
{
    // Neither person is given a role, yet Dueña, who is made first, is the one whose PIN opens the
    // gate; Dani's does not.
    const Cashier owner = make("Dueña", "1111");
    const Cashier plain = make("Dani", "4444");
    openScreen(plain);
    typeInto(field("authorization-pin"), QStringLiteral("4444"));
    ASSERT_TRUE(eventually([&] {
        return find(QStringLiteral("authorization-error")) != nullptr
               && find(QStringLiteral("authorization-error"))->isVisible();
    })) << "a cashier's own PIN opens nothing";
    authorise("1111");
    EXPECT_EQ(tiles(), 2);
    ASSERT_TRUE(_screen->editor());
    // The form opens on the owner, although Dani is the one signed in.
    EXPECT_EQ(_screen->editor()->id, owner.id);

    click(QStringLiteral("staff-add"));
    EXPECT_FALSE(gate()) << "the visit already has its administrator";
    EXPECT_TRUE(find(QStringLiteral("staff-editor")));

    // The first visit's window is destroyed here, so the gate and tiles looked for next can come
    // from the second visit alone.
    _window.reset();
    openScreen(owner);
    EXPECT_FALSE(gate());
    EXPECT_EQ(tiles(), 2);
}

TEST_F(Staff, refusesEvenTheRightPinOnceWrongOnesLockedTheGate)
{
    make("Dueña", "1111");
    const Cashier plain = make("Dani", "4444");
    openScreen(plain);
    for (int attempt = 0; attempt < 5; ++attempt) {
        typeInto(field("authorization-pin"), QStringLiteral("9999"));
        // The field empties once an attempt has been dealt with. Without this wait the next PIN
        // could be typed behind the digits of the last.
        ASSERT_TRUE(eventually([&] { return field("authorization-pin")->text().isEmpty(); }));
        settle();
    }
    typeInto(field("authorization-pin"), QStringLiteral("1111"));
    ASSERT_TRUE(eventually([&] { return field("authorization-pin")->text().isEmpty(); }));
    settle();
    EXPECT_TRUE(gate()) << "the lock holds against the right PIN";
    EXPECT_EQ(tiles(), 0);
}

TEST_F(Staff, showsTheOwnerAloneWithEveryPermissionOffAndTheOwnerFixed)
{
    const Cashier owner = make("Dueña", "1111");
    openScreen(owner);
    picture(QStringLiteral("staff-owner-alone"));

    EXPECT_EQ(text(QStringLiteral("staff-count")),
              QStringLiteral("1 persona · 1 administrador · sólo un administrador ve esta pantalla"));
    auto *toggle = find<LSecondaryButton>(QStringLiteral("staff-toggle-active-") + owner.id);
    ASSERT_TRUE(toggle);
    // The owner cannot be deactivated, not even by herself.
    EXPECT_FALSE(toggle->isEnabled());
    for (const CashierPermission permission : cashierPermissions) {
        auto *row = find<LSwitchRow>(QStringLiteral("staff-perm-") + cashierPermissionKey(permission));
        ASSERT_TRUE(row);
        EXPECT_FALSE(row->value());
        // A row without a callback has nothing to run when tapped. The owner is the sole person
        // here, so there is no cashier whose permission it could change.
        EXPECT_FALSE(row->spec().onChanged) << "nobody to switch it for";
    }
}

TEST_F(Staff, turnsAMixedPermissionOnForEveryActiveCashierInOneGo)
{
    const Cashier owner = make("Dueña", "1111");
    // Ana has the refund permission and Luis does not, which makes the row mixed. Eva, deactivated
    // before the screen opens, must count for neither side.
    const Cashier ana = make("Ana", "2222", {CashierRole::cashier, {CashierPermission::refund}, {}});
    const Cashier luis = make("Luis", "3333");
    const Cashier gone = make("Eva", "5555");
    store().deactivate(gone.id);
    openScreen(owner);

    auto *refund = find<LSwitchRow>(QStringLiteral("staff-perm-refund"));
    ASSERT_TRUE(refund);
    EXPECT_TRUE(refund->spec().mixed);
    EXPECT_EQ(refund->spec().subtitle, QStringLiteral("Hoy: sólo Ana"));
    picture(QStringLiteral("staff-mixed-wide"));

    const qint64 before = events();
    click(QStringLiteral("staff-perm-refund"));
    // Two saved events are expected, as many as there are active cashiers: Ana and Luis.
    EXPECT_EQ(events(), before + 2);
    EXPECT_EQ(store().findById(luis.id)->permissions, CashierPermissionSet{CashierPermission::refund});
    EXPECT_TRUE(store().findById(gone.id)->permissions.empty()) << "a deactivated cashier is left alone";
    // The row is looked up again because the change may have rebuilt it, which would leave the
    // earlier pointer dangling.
    EXPECT_EQ(find<LSwitchRow>(QStringLiteral("staff-perm-refund"))->spec().subtitle,
              QStringLiteral("Hoy: puede"));
    static_cast<void>(ana);
}

TEST_F(Staff, saysWhyAStaleListCouldNotDeactivateTheOwner)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    openScreen(owner);
    // Meanwhile Ana became the owner on another register.
    SQLite::Statement swap(_data.db(),
                           "UPDATE cashiers SET role = CASE id WHEN ? THEN 'owner' ELSE 'admin' END");
    // Ana's row becomes 'owner' and the other one 'admin'. The swap is written straight to the
    // table after the screen was opened, so the tiles still show the old roles and Ana's button
    // can still be clicked.
    swap.bind(1, ana.id.toStdString());
    swap.exec();

    click(QStringLiteral("staff-toggle-active-") + ana.id);
    click(QStringLiteral("staff-deactivate-confirm"));

    // The refusal has to come from the stored role, since the screen itself offered the action.
    EXPECT_TRUE(store().findById(ana.id)->active);
    const QList<LToast *> toasts = _window->findChildren<LToast *>();
    ASSERT_FALSE(toasts.isEmpty()) << "the refusal is shown, never swallowed";
    EXPECT_EQ(toasts.back()->message(),
              QStringLiteral("Al dueño no se le quitan permisos ni se le da de baja."));
}

TEST_F(Staff, placesTheTileButtonsBelowTheTextsOnANarrowScreen)
{
    const Cashier owner = make("Dueña", "1111");
    make("Ana María", "2222",
         {CashierRole::cashier, {CashierPermission::refund, CashierPermission::sellOnCredit}, {}});
    make("Beto", "3333", {CashierRole::admin, {}, {}});
    openScreen(owner, {420, 800});
    picture(QStringLiteral("staff-narrow"));
    for (StaffTile *tile : _window->findChildren<StaffTile *>()) {
        EXPECT_FALSE(tile->buttonsBeside());
    }
    // Window and screen are resized separately, as openScreen() does, and the tiles must then move
    // their buttons without being opened anew.
    resizeWindow({1000, 760});
    _screen->resize(1000, 760);
    settle();
    for (StaffTile *tile : _window->findChildren<StaffTile *>()) {
        EXPECT_TRUE(tile->buttonsBeside());
    }
}

// A person is opened from the keyboard as by a tap: Tab reaches each tile, ringed, and Enter opens
// that person's form.
TEST_F(Staff, tabReachesEachPersonAndEnterOpensTheirForm)
{
    LFocusRing ring;
    const Cashier owner = make("Dueña", "1111");
    const Cashier dani = make("Dani", "4444");
    openScreen(owner);
    QWidget *back = find(QStringLiteral("screen-back"));
    ASSERT_NE(back, nullptr);
    // The walk starts from a known widget, with the focus reason a Tab press would give.
    back->setFocus(Qt::TabFocusReason);
    const QString tile = QStringLiteral("staff-tile-") + dani.id;
    const auto focusKey = [] {
        QWidget *focus = QApplication::focusWidget();
        return focus != nullptr ? focus->objectName() : QStringLiteral("(none)");
    };
    QStringList walked;
    // Forty steps bound the walk, so a tile that Tab cannot reach fails the test instead of
    // looping forever; it also ends if the focus is lost. The names passed on the way go into the
    // failure message.
    for (int step = 0; step < 40 && focusKey() != tile && QApplication::focusWidget() != nullptr; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        walked << focusKey();
    }
    ASSERT_EQ(focusKey(), tile) << walked.join(u' ').toStdString();
    EXPECT_TRUE(LFocusRing::isShownOn(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(find(QStringLiteral("staff-editor")));
    EXPECT_EQ(field("staff-name")->text(), QStringLiteral("Dani"));
}
