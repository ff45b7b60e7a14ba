#pragma once

#include "app/ui/design/design_fixture.h"
#include "data/cashiers/cashier_repository.h"
#include "data/pin/pin_hasher.h"
#include "support/key_typing.h"
#include "support/screen_sheet.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

// A shown window with the overlay, over a cashier store on a real database file with a fake clock
// and a quick hasher. PIN checks still run on a worker thread, so tests wait for their answers.
class AccessTest : public DesignFixture
{
protected:
    static constexpr int quickIterations = 64;

    CashierRepository &store()
    {
        if (!_store) {
            _store = std::make_unique<CashierRepository>(_data.database, _hasher, _data.clock, _data.ids,
                                                         _data.recorder());
        }
        return *_store;
    }

    // A person who exists only in the test, for callbacks that answer one.
    static Cashier someone(const char *id, const char *name = "")
    {
        Cashier person;
        person.id = QString::fromLatin1(id);
        person.name = QString::fromUtf8(name);
        return person;
    }

    Cashier make(const char *givenNames, const char *pin, NewCashier details = {})
    {
        return waitForTask(store().create(QString::fromUtf8(givenNames), QString::fromLatin1(pin), QString(),
                                          std::move(details)));
    }

    // Person numbers are given elsewhere and arrive in `cashier.saved` events.
    void giveNumber(const Cashier &person, qint64 number)
    {
        Json payload = *store().payloadFor(person.id);
        payload["personNumber"] = number;
        store().applyEvent(Event(_data.ids.next(), EventType::cashierSaved, _data.identity.organizationId,
                                 _data.identity.branchId, QStringLiteral("register-2"),
                                 QStringLiteral("user-2"), QStringLiteral("register"), 7,
                                 _data.clock.now().plusSeconds(1), std::move(payload)));
    }

    // A shown, active window: dialogs and screens in it get the keyboard focus.
    QWidget *openWindow(QSize size = {1000, 760})
    {
        QWidget *window = makeWindow(size);
        QApplication::setActiveWindow(window);
        settle();
        return window;
    }

    // Saves a picture of the screen when LUMARO_SHEETS_DIR names a folder.
    void picture(const QString &name)
    {
        if (!sheetsFolder().isEmpty()) {
            settle();
            saveSheet(*_window, name);
        }
    }

    template <typename Widget = QWidget> Widget *find(const QString &key) const
    {
        return _window->findChild<Widget *>(key);
    }

    QLineEdit *field(const char *key) const { return find<QLineEdit>(QString::fromLatin1(key)); }

    // What has the keyboard focus in the window (whether or not the window is the active one).
    QWidget *focused() const { return _window->focusWidget(); }

    // Types into whatever has the keyboard focus.
    void type(const QString &keys)
    {
        QWidget *target = focused();
        ASSERT_NE(target, nullptr) << "nothing has the focus";
        typeInto(target, keys);
    }

    static void typeInto(QWidget *target, const QString &keys) { typeKeys(target, keys); }

    static bool eventually(const std::function<bool()> &condition)
    {
        return QTest::qWaitFor(condition, 10000);
    }

    TestRegisterDatabase _data;
    PinHasher _hasher{_data.random, quickIterations};

private:
    std::unique_ptr<CashierRepository> _store;
};
