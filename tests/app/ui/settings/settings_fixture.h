#pragma once

#include "app/startup/startup_fixture.h"
#include "data/cashiers/cashier_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/database/app_database.h"
#include "data/settings/business_settings_repository.h"
#include "session/register.h"
#include "support/screen_sheet.h"
#include "support/wait_for_task.h"
#include "ui/access/permission_gate.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/overlay/l_overlay.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <memory>

// A register opened by the real start-up on a fresh data folder, working without a server.
struct OpenRegister
{
    OpenRegister()
        : state(startup.makeState())
    {
        waitForTask(state->bootstrap());
        waitForTask(state->enrolWithoutServer());
    }

    Register &reg() { return *state->handedOver(); }
    SQLite::Database &db() { return reg().database().connection(); }

    qint64 scalar(const std::string &sql)
    {
        SQLite::Statement query(db(), sql);
        return query.executeStep() ? query.getColumn(0).getInt64() : 0;
    }

    qint64 eventsOf(const char *type)
    {
        SQLite::Statement query(db(), "SELECT COUNT(*) FROM events WHERE type = ?");
        query.bind(1, type);
        return query.executeStep() ? query.getColumn(0).getInt64() : 0;
    }

    // The next write of the business settings row fails, as a full disk would.
    void failSettingsWrites(const std::string &when = "1")
    {
        db().exec("CREATE TEMP TRIGGER fail_settings BEFORE UPDATE ON business_settings WHEN " + when
                  + " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }

    // The answers of the wizard's business steps, after which the settings can be read.
    void answerBusinessSteps()
    {
        reg().settings().saveBusinessName(QStringLiteral("Abarrotes Luz"));
        reg().settings().saveBusinessType(BusinessType::grocery);
        reg().settings().saveModules({true, true, true, false, true, false});
    }

    Cashier person(CashierRole role, const QString &pin)
    {
        NewCashier details;
        details.role = role;
        return waitForTask(
            reg().cashiers().create(QStringLiteral("Ana"), pin, QStringLiteral("Ruiz"), details));
    }

    StartupFixture startup;
    std::unique_ptr<StartupState> state;
};

// A top-level window at a given size with its overlay, for screens that open dialogs and toasts.
struct TestWindow
{
    explicit TestWindow(QSize size = {1280, 800})
    {
        window.resize(size);
        LOverlay::install(&window);
    }

    void show(QWidget *content)
    {
        content->setParent(&window);
        content->setGeometry(window.rect());
        window.show();
        content->show();
        QCoreApplication::processEvents();
    }

    // Saves the window to a PNG under LUMARO_SHEETS_DIR when it is set, for a look by eye.
    void sheet(const QString &name)
    {
        if (sheetsFolder().isEmpty()) {
            return;
        }
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
        }
        saveSheet(window, name);
    }

    QWidget window;
};

// The visible control with the key, once the controls made by the last change are shown.
template <typename T> T *child(const QWidget &root, const QString &key)
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
    }
    for (T *found : root.findChildren<T *>(key)) {
        if (found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

inline void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QCoreApplication::processEvents();
}

// Opens a select and taps the entry of a value, as a person would.
inline void pick(const QWidget &root, const QString &selectKey, const QString &value)
{
    auto *select = child<LSelect>(root, selectKey);
    ASSERT_NE(select, nullptr);
    const QString itemKey = select->itemKeyOf(value);
    click(select);
    click(child<QWidget>(root, itemKey));
}
