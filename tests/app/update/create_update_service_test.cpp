/*
 * Builds the update service through its factory with fake folders, clock, timers and platform, and
 * checks when it comes out disabled and where it would store an installer.
 */
#include "update/create_update_service.h"

#include "services/data_location.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/fake_timers.h"
#include "support/wait_for_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CreateUpdateService, switchesUpdatesOffWhereThereIsNoInstaller)
{
    QTemporaryDir dir;
    FakePlatformFolders folders(dir.path());
    DataLocation location(folders);
    FakeClock clock;
    FakeTimerFactory timers;
    const FakePlatformInfo version(QStringLiteral("0.6.1.0"));
    auto service = createUpdateService({}, {}, location, &version,
                                       QUrl(QStringLiteral("https://s.example.com")), clock, timers);
    ASSERT_TRUE(service);
#ifndef Q_OS_WIN
    // Asserted only off Windows; the checks after it run on every platform.
    EXPECT_FALSE(service->isEnabled());
#endif
    ReleaseInfo release;
    release.version = AppVersion(0, 7, 0);
    EXPECT_EQ(service->fileFor(release),
              location.archivo(QStringLiteral("updates")) + QStringLiteral("/lumaro-0.7.0.exe"));
    waitForTask(service->start());
    // Starting the service must leave no timer pending.
    EXPECT_EQ(timers.activeCount(), 0);

    // A version text without numbers, or no platform at all, must still yield a service object,
    // only a disabled one.
    const FakePlatformInfo unreadable(QStringLiteral("desconocida"));
    auto without = createUpdateService({}, {}, location, &unreadable, QUrl(), clock, timers);
    EXPECT_FALSE(without->isEnabled());
    auto noPlatform = createUpdateService({}, {}, location, nullptr, QUrl(), clock, timers);
    EXPECT_FALSE(noPlatform->isEnabled());
}
