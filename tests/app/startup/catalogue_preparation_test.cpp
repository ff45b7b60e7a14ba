#include "data/database/app_database.h"
#include "startup/startup_view.h"
#include "startup_fixture.h"
#include "support/screen_sheet.h"
#include "ui/design/tokens/l_text_label.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const char *const catalogueIndexes[] = {"idx_product_word_prefix", "idx_products_department",
                                        "idx_products_sale_order", "idx_product_word_order",
                                        "idx_product_word_grid",   "idx_products_code_lower"};

// The register's file as an older version left it: the catalogue's search indexes are not there yet.
void dropCatalogueIndexes(const QString &path)
{
    SQLite::Database file(path.toStdString(), SQLite::OPEN_READWRITE);
    for (const char *index : catalogueIndexes) {
        file.exec(std::string("DROP INDEX IF EXISTS ") + index);
    }
}

int catalogueIndexCount(const QString &path)
{
    SQLite::Database file(path.toStdString(), SQLite::OPEN_READONLY);
    int count = 0;
    for (const char *index : catalogueIndexes) {
        SQLite::Statement query(file, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?");
        query.bind(1, index);
        query.executeStep();
        count += query.getColumn(0).getInt();
    }
    return count;
}

} // namespace

// The first start after an update builds the catalogue's indexes while the waiting screen shows how far
// it got: each step is on the screen while the build still holds the thread, in order up to 100 %.
TEST(CataloguePreparation, theWaitingScreenShowsTheIndexBuildInOrderUpToAHundred)
{
    StartupFixture fixture;
    {
        auto first = fixture.makeState();
        QCoro::waitFor(first->bootstrap());
        QCoro::waitFor(first->enrolWithoutServer());
        ASSERT_EQ(first->screen(), StartupScreenKind::shell);
    }
    const QString database = fixture.dataFile(QStringLiteral("caja.db"));
    dropCatalogueIndexes(database);
    ASSERT_EQ(catalogueIndexCount(database), 0);

    auto state = fixture.makeState();
    QWidget window;
    window.resize(1280, 800);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new StartupView(*state, QStringLiteral("0.6.1"));
    layout->addWidget(view);
    window.show();
    QStringList messages;
    QStringList shown;
    QObject::connect(state.get(), &StartupState::changed, view, [&] {
        if (!state->splashMessage()) {
            return;
        }
        messages.append(*state->splashMessage());
        // The splashes replaced earlier wait, hidden, for the event loop to delete them.
        QString onScreen;
        for (LTextLabel *label : view->findChildren<LTextLabel *>(QStringLiteral("arranque-mensaje"))) {
            if (label->isVisible()) {
                onScreen = label->text();
            }
        }
        shown.append(onScreen);
        if (messages.size() == 1) {
            for (const int width : {1280, 800, 500}) {
                window.resize(width, 800);
                layout->activate();
                saveSheet(window, QStringLiteral("startup-catalogue-%1").arg(width));
            }
            window.resize(1280, 800);
        }
    });
    QCoro::waitFor(state->bootstrap());

    ASSERT_EQ(messages.size(), 7) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.front(), QStringLiteral("Preparando el catálogo… 0 %"));
    EXPECT_EQ(messages.back(), QStringLiteral("Preparando el catálogo… 100 %"));
    EXPECT_EQ(shown, messages) << "each step is on the screen while the build runs";
    EXPECT_EQ(state->screen(), StartupScreenKind::shell);
    EXPECT_FALSE(state->splashMessage());
    // The open register holds its file exclusively: it closes before the file is read.
    delete view;
    state.reset();
    EXPECT_EQ(catalogueIndexCount(database), 6);
}

// A later start has nothing to build: the waiting screen says nothing of the catalogue.
TEST(CataloguePreparation, aStartWithTheIndexesInPlaceShowsNoProgress)
{
    StartupFixture fixture;
    {
        auto first = fixture.makeState();
        QCoro::waitFor(first->bootstrap());
        QCoro::waitFor(first->enrolWithoutServer());
    }
    auto state = fixture.makeState();
    QStringList messages;
    QObject::connect(state.get(), &StartupState::changed, state.get(), [&] {
        if (state->splashMessage()) {
            messages.append(*state->splashMessage());
        }
    });
    QCoro::waitFor(state->bootstrap());
    EXPECT_EQ(state->screen(), StartupScreenKind::shell);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}
