#include "startup/startup_failure.h"

#include "data/database/database_error.h"
#include "domain/base/user_error.h"
#include "startup/startup_view.h"
#include "startup_fixture.h"
#include "support/screen_sheet.h"
#include "ui/design/tokens/l_text_label.h"

#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <SQLiteCpp/Exception.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

TEST(StartupFailure, tellsSupportTheErrorsOwnTextAndCodeNeverATypeName)
{
    struct Row
    {
        const char *name;
        std::exception_ptr error;
        QString message;
        QStringList detailHas;
    };
    const Row rows[] = {
        {"database that is not one",
         std::make_exception_ptr(DatabaseError(QStringLiteral("No se pudo abrir la base de datos local."),
                                               QStringLiteral("file is not a database"), SQLITE_NOTADB)),
         QStringLiteral("No se pudo abrir la base de datos local."),
         {QStringLiteral("file is not a database"), QStringLiteral("Código de SQLite: 26")}},
        {"extended code",
         std::make_exception_ptr(DatabaseError(QStringLiteral("No se pudo abrir la base de datos local."),
                                               QStringLiteral("disk I/O error"), SQLITE_IOERR_WRITE)),
         QStringLiteral("No se pudo abrir la base de datos local."),
         {QStringLiteral("disk I/O error"), QStringLiteral("Código de SQLite: 778 (primario 10)")}},
        {"raw storage error",
         std::make_exception_ptr(SQLite::Exception("database or disk is full", SQLITE_FULL)),
         QStringLiteral("Falló la base de datos local."),
         {QStringLiteral("database or disk is full"), QStringLiteral("Código de SQLite: 13")}},
        {"known error",
         std::make_exception_ptr(UserError(QStringLiteral("La credencial guardada está dañada."))),
         QStringLiteral("La credencial guardada está dañada."),
         {}},
        {"other error",
         std::make_exception_ptr(std::runtime_error("stream refused")),
         QStringLiteral("stream refused"),
         {}},
        {"thrown number", std::make_exception_ptr(42), QStringLiteral("Error desconocido."), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const StartupFailure failure =
            describeStartupFailure(QStringLiteral("abrir la base de datos local"), row.error);
        EXPECT_EQ(failure.message, row.message);
        for (const QString &part : row.detailHas) {
            EXPECT_TRUE(failure.detail.contains(part)) << failure.detail.toStdString();
        }
        const QString report = failure.report();
        EXPECT_TRUE(
            report.startsWith(QStringLiteral("Etapa: abrir la base de datos local\n\n") + row.message));
        EXPECT_FALSE(report.contains(QStringLiteral("DatabaseError")));
        EXPECT_FALSE(report.contains(QStringLiteral("Exception")));
        EXPECT_FALSE(report.endsWith(QLatin1Char('\n')));
    }
}

TEST(StartupView, theErrorScreenShowsTheStageAndSQLitesWordsWithoutInertButtons)
{
    StartupFixture fixture;
    StoredCredentialsFile(fixture.dataFile(QStringLiteral("credencial.json")))
        .write(fixture.serverCredentials(QStringLiteral("token")));
    fixture.writeDataFile(QStringLiteral("caja.db"), QByteArray(4096, 'x'));
    auto state = fixture.makeState();
    StartupView view(*state, std::nullopt);
    view.resize(360, 640);
    view.show();
    QCoro::waitFor(state->bootstrap());
    ASSERT_EQ(state->screen(), StartupScreenKind::error);

    auto *box = view.findChild<QLabel *>(QStringLiteral("arranque-error-detalle"));
    ASSERT_NE(box, nullptr);
    const QString text = box->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Etapa: abrir la base de datos local\n\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("file is not a database"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Código de SQLite: 26"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("DatabaseError")));
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    for (const char *button : {"recuperar-nube", "restaurar-respaldo"}) {
        EXPECT_EQ(view.findChild<QWidget *>(QString::fromLatin1(button)), nullptr) << button;
    }
}

TEST(StartupView, aDatabaseThatNoLongerOpensOffersALocalBackupAndLeavingThePickChangesNothing)
{
    StartupFixture fixture;
    StoredCredentialsFile(fixture.dataFile(QStringLiteral("credencial.json")))
        .write(fixture.serverCredentials(QStringLiteral("token")));
    const QByteArray broken(4096, 'x');
    fixture.writeDataFile(QStringLiteral("caja.db"), broken);
    auto state = fixture.makeState();
    StartupView view(*state, std::nullopt);
    view.resize(1280, 800);
    view.show();
    QCoro::waitFor(state->bootstrap());
    ASSERT_EQ(state->screen(), StartupScreenKind::error);

    auto *button = view.findChild<QWidget *>(QStringLiteral("local-restore-broken"));
    ASSERT_NE(button, nullptr);
    for (const int width : {1280, 800, 500}) {
        view.resize(width, 800);
        saveSheet(view, QStringLiteral("startup-local-restore-%1").arg(width));
    }
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QWidget *pick = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pick = view.window()->findChild<QWidget *>(QStringLiteral("pick-backup"));
        return pick != nullptr && pick->isVisible();
    }));
    auto *empty = view.window()->findChild<LTextLabel *>(QStringLiteral("pick-empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("No hay respaldos en este equipo."));
    EXPECT_NE(view.window()->findChild<QWidget *>(QStringLiteral("pick-other")), nullptr);
    saveSheet(*view.window(), QStringLiteral("startup-local-restore-pick"));
    QTest::mouseClick(view.window()->findChild<QWidget *>(QStringLiteral("pick-cancel")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return view.window()->findChild<QWidget *>(QStringLiteral("pick-backup")) == nullptr
               || !pick->isVisible();
    }));
    QFile database(fixture.dataFile(QStringLiteral("caja.db")));
    ASSERT_TRUE(database.open(QIODevice::ReadOnly));
    EXPECT_EQ(database.readAll(), broken);
    EXPECT_EQ(state->screen(), StartupScreenKind::error);
}
