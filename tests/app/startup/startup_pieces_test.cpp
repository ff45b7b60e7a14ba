/*
 * Checks four pieces of start-up on their own, without a StartupState: the extra sync headers, the
 * branch address taken from a pull reply, the credentials file and the server enrolment form. The
 * database tests work on a fresh in-memory database and read the result back with SQL or through
 * the function under test. The form tests start from one complete form and spoil a single field,
 * so a rejection can be traced to that field.
 */
#include "data/database/app_database.h"
#include "data/sync/sync_extra_headers.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"
#include "startup/enrolment_form.h"
#include "startup/post_pull_housekeeping.h"
#include "startup/stored_credentials.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"

#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

// Returns "(none)" both for a missing settings row and for a NULL address, so a test can tell an
// address never stored from one stored as empty text.
QString branchAddressOf(AppDatabase &database)
{
    SQLite::Statement query(database.connection(),
                            "SELECT branch_address FROM business_settings WHERE id = 1");
    if (!query.executeStep() || query.getColumn(0).isNull()) {
        return QStringLiteral("(none)");
    }
    return QString::fromStdString(query.getColumn(0).getString());
}

// The address has outer blanks and a trailing slash and the token has outer blanks, so a form that
// passes also shows the clean-up. The two empty fields are optional ones: the form is accepted
// without them.
ServerEnrolmentForm completeForm()
{
    return ServerEnrolmentForm{QStringLiteral(" https://servidor.ejemplo.com/ "),
                               QStringLiteral("  tok_123  "),
                               QStringLiteral("org"),
                               QStringLiteral("branch"),
                               QStringLiteral("register"),
                               QStringLiteral("user"),
                               QStringLiteral("A1"),
                               QString(),
                               QStringLiteral("Centro"),
                               QString()};
}

} // namespace

TEST(SyncHeaders, carryVersionPlatformAndOutboxCounts)
{
    AppDatabase database = AppDatabase::inMemory();
    // Without a version the version header is left out altogether rather than sent empty. The two
    // counts are sent even when they are zero.
    EXPECT_EQ(
        syncExtraHeaders(database.connection(), std::nullopt),
        (SyncHeaders{{"X-Lumaro-Platform", "windows"}, {"X-Lumaro-Pending", "0"}, {"X-Lumaro-Failed", "0"}}));

    SQLite::Database &db = database.connection();
    for (int index = 0; index < 6; ++index) {
        SQLite::Statement insert(
            db, "INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, "
                "sequence, occurred_at, payload, sent, failed) VALUES (?, 'sale.recorded', 'o', "
                "'b', 'r', 'u', ?, '2025-01-01T00:00:00.000Z', '{}', ?, ?)");
        insert.bind(1, "e" + std::to_string(index));
        insert.bind(2, index + 1);
        // Of the six events, index 5 is sent, 3 and 4 are failed, and 0 to 2 are neither. That
        // gives 3 pending and 2 failed: a failed event is not counted as pending too.
        insert.bind(3, index == 5 ? 1 : 0);
        insert.bind(4, index >= 3 && index < 5 ? 1 : 0);
        insert.exec();
    }
    EXPECT_EQ(syncExtraHeaders(database.connection(), QStringLiteral("0.6.1")),
              (SyncHeaders{{"X-Lumaro-Version", "0.6.1"},
                           {"X-Lumaro-Platform", "windows"},
                           {"X-Lumaro-Pending", "3"},
                           {"X-Lumaro-Failed", "2"}}));
}

TEST(BranchAddress, storesTheAddressOfTheLastBranchMarkedMine)
{
    struct Row
    {
        const char *name;
        const char *reply;
        const char *expected;
    };
    // With two branches marked as mine the later one wins, and its address is stored without outer
    // blanks. A missing address key leaves the column alone, while an explicit null writes empty
    // text, hence "(none)" against "". List elements that are not maps are skipped without losing
    // the valid one after them.
    const Row rows[] = {
        {"two marked mine",
         R"({"branches":[{"isMine":true,"address":" Calle 1 "},{"isMine":true,"address":"Calle 2"}]})",
         "Calle 2"},
        {"mine without address", R"({"branches":[{"isMine":true,"name":"Centro"}]})", "(none)"},
        {"not mine", R"({"branches":[{"isMine":false,"address":"Calle 3"}]})", "(none)"},
        {"null address", R"({"branches":[{"isMine":true,"address":null}]})", ""},
        {"no list", R"({"other":1})", "(none)"},
        {"elements that are not maps", R"({"branches":[7,"x",{"isMine":true,"address":"Calle 4"}]})",
         "Calle 4"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        AppDatabase database = AppDatabase::inMemory();
        applyBranchAddress(database, parseJson(row.reply));
        EXPECT_EQ(branchAddressOf(database), QString::fromUtf8(row.expected));
    }
}

TEST(StoredCredentialsFile, roundTripsAndRejectsADamagedFile)
{
    QTemporaryDir dir;
    StoredCredentialsFile file(dir.filePath(QStringLiteral("credencial.json")));
    // A missing file means the register has not joined yet, so it reads as no value and not as an
    // error.
    EXPECT_EQ(file.read(), std::nullopt);

    FakeClock clock;
    FakeRandom random;
    UlidGenerator ids(clock, random);
    const StoredCredentials local = newLocalCredentials(ids);
    file.write(local);
    EXPECT_EQ(file.read(), local);
    // No temporary file may stay beside the credentials once a write has finished.
    EXPECT_FALSE(QFile::exists(file.path() + QStringLiteral(".tmp")));

    QFile raw(file.path());
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This is valid JSON but not an object. It has to throw, because an empty result would look
    // the same as a register that never joined.
    raw.write("[1, 2]");
    raw.close();
    EXPECT_THROW(file.read(), StateError);
}

TEST(EnrolmentForm, acceptsACompleteFormWithoutTheSurroundingBlanks)
{
    const auto result = credentialsFromServerForm(completeForm());
    ASSERT_TRUE(std::holds_alternative<StoredCredentials>(result));
    const StoredCredentials &credentials = std::get<StoredCredentials>(result);
    EXPECT_EQ(credentials.serverUrl, QStringLiteral("https://servidor.ejemplo.com"));
    EXPECT_EQ(credentials.token, QStringLiteral("tok_123"));
    EXPECT_EQ(credentials.identity.receiptPrefix, QStringLiteral("A1"));
    EXPECT_EQ(credentials.organizationName, QString()) << "no stand-in name for a form without one";
    EXPECT_EQ(credentials.branchName, QStringLiteral("Centro"));
}

TEST(EnrolmentForm, saysWhatIsMissing)
{
    struct Row
    {
        const char *name;
        std::function<void(ServerEnrolmentForm &)> change;
        const char *mentions;
    };
    // Each change breaks one field of a form that is otherwise accepted. A token of blanks counts
    // as missing, and a line break inside the token is refused although trimming would not remove
    // it. The expected text is just a word the message must contain, so its wording can change
    // around it.
    const Row rows[] = {
        {"no address", [](ServerEnrolmentForm &form) { form.serverUrl.clear(); }, "dirección"},
        {"not a web address", [](ServerEnrolmentForm &form) { form.serverUrl = QStringLiteral("ftp://x"); },
         "dirección"},
        {"no token", [](ServerEnrolmentForm &form) { form.token = QStringLiteral("  "); }, "token"},
        {"token with a line break", [](ServerEnrolmentForm &form) { form.token = QStringLiteral("ab\ncd"); },
         "token"},
        {"no register id", [](ServerEnrolmentForm &form) { form.registerId.clear(); }, "caja"},
        {"no receipt prefix", [](ServerEnrolmentForm &form) { form.receiptPrefix.clear(); }, "prefijo"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ServerEnrolmentForm form = completeForm();
        row.change(form);
        const auto result = credentialsFromServerForm(form);
        // The result holds either the credentials or the message for the user, so a QString here
        // means the form was refused.
        ASSERT_TRUE(std::holds_alternative<QString>(result));
        EXPECT_TRUE(std::get<QString>(result).contains(QString::fromUtf8(row.mentions)));
    }
}
