/*
 * Checks that start-up gives the shell a function that loads the starter catalogue, rather than a
 * catalogue already loaded. Each test puts a loader, or none, into the start-up dependencies,
 * bootstraps, enrols without a server and then reads the inputs built from the state. The state
 * keeps only a pointer to the loader, so the loader is declared first and outlives it.
 */
#include "data/starter_catalog/base_catalog.h"
#include "services/base_catalog_loader.h"
#include "startup/startup_view.h"
#include "startup_fixture.h"
#include "support/fake_timers.h"
#include "support/gzip_bytes.h"
#include "ui/shell/register_shell.h"

#include <gtest/gtest.h>

// The shell start-up hands over reads the starter catalogue of the data folder, so that an unknown
// code the catalogue knows can fill the product form.
TEST(StarterCatalogAtStartup, theShellIsHandedTheDataFoldersStarterCatalogue)
{
    StartupFixture fixture;
    // The code is the first tab-separated column and the description the second; the lookup at the
    // end relies on both.
    fixture.writeDataFile(QStringLiteral("catalogo-abarrotes-mx.tsv.gz"),
                          gzipBytes("7501000111112\tFrijol bayo\tAbarrotes\t1 kg\n"));
    FakeTimerFactory timers;
    const DataLocation location(fixture.folders);
    // The loader gets no address, so the entry found below can only come from the file just
    // written.
    BaseCatalogLoader loader(QUrl(), location, timers);
    StartupDependencies dependencies = fixture.dependencies();
    dependencies.starterCatalog = &loader;
    StartupState state(std::move(dependencies));
    QCoro::waitFor(state.bootstrap());
    QCoro::waitFor(state.enrolWithoutServer());
    ASSERT_EQ(state.screen(), StartupScreenKind::shell);

    const ShellInputs inputs = shellInputsFor(state, {});
    ASSERT_TRUE(inputs.loadStarterCatalog);
    const std::shared_ptr<const BaseCatalog> starter = QCoro::waitFor(inputs.loadStarterCatalog());
    ASSERT_TRUE(starter);
    const std::optional<BaseCatalogEntry> found = starter->findByCode(QStringLiteral("7501000111112"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->description, QStringLiteral("Frijol bayo"));
}

TEST(StarterCatalogAtStartup, withoutALoaderOrAFileTheShellWaitsForNothing)
{
    for (const bool withLoader : {false, true}) {
        SCOPED_TRACE(withLoader ? "a loader without file or address" : "no loader");
        StartupFixture fixture;
        FakeTimerFactory timers;
        const DataLocation location(fixture.folders);
        BaseCatalogLoader loader(QUrl(), location, timers);
        BaseCatalogLoader *given = withLoader ? &loader : nullptr;
        StartupDependencies dependencies = fixture.dependencies();
        dependencies.starterCatalog = given;
        StartupState state(std::move(dependencies));
        QCoro::waitFor(state.bootstrap());
        QCoro::waitFor(state.enrolWithoutServer());
        const ShellInputs inputs = shellInputsFor(state, {});
        // The input depends on the loader alone: with one it is set even though the data folder
        // holds no catalogue file.
        EXPECT_EQ(bool(inputs.loadStarterCatalog), given != nullptr);
        if (inputs.loadStarterCatalog) {
            EXPECT_TRUE(QCoro::waitFor(inputs.loadStarterCatalog())->isEmpty())
                << "no address: nothing is fetched, the empty catalogue answers at once";
        }
    }
}
