/*
 * Checks the rules by which ReleaseInfo accepts a manifest, the message for each broken rule, and
 * the way a release is written back to JSON. Most tests start from one valid manifest, change a
 * single key and parse the result, so a failure points to that key. A bad value gives a
 * FormatError with a message for the user, while a text key holding another JSON type gives a
 * TypeError. The last test covers which installed versions have to update.
 */
#include "update/release_info.h"

#include "domain/base/errors.h"
#include "domain/base/format_error.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

const char *const digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Returns a new object on each call, so a test can change its copy freely. The optional keys are
// filled in too, which lets the round trip cover them.
Json validManifest()
{
    return Json{{"platform", "windows"},
                {"version", "0.7.0"},
                {"url", "https://descargas.example.com/lumaro-0.7.0.exe"},
                {"sha256", digest},
                {"sizeBytes", 1234},
                {"notes", "Mejoras"},
                {"minSupportedVersion", "0.6.0"}};
}

// Gives the message of the FormatError, or "<no error>" when the manifest is accepted, so that a
// table can list accepted and refused values side by side. Exceptions that aren't a FormatError
// are not caught here.
QString formatErrorOf(const Json &map)
{
    try {
        ReleaseInfo::fromJson(map);
    } catch (const FormatError &error) {
        return error.userMessage();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(ReleaseInfo, readsAValidManifestAndWritesItBackInOrder)
{
    const ReleaseInfo release = ReleaseInfo::fromJson(validManifest());
    EXPECT_EQ(release.platform, QStringLiteral("windows"));
    EXPECT_EQ(release.version, AppVersion(0, 7, 0));
    EXPECT_EQ(release.url, QUrl(QStringLiteral("https://descargas.example.com/lumaro-0.7.0.exe")));
    EXPECT_EQ(release.sizeBytes, 1234);
    EXPECT_EQ(release.minSupportedVersion, AppVersion(0, 6, 0));

    const Json written = release.toJson();
    // Comparing the dumped text is stricter than comparing values: the order of the keys and the
    // form of the numbers have to match as well.
    EXPECT_EQ(written.dump(), validManifest().dump());
    EXPECT_EQ(ReleaseInfo::fromJson(written), release);

    Json minimal = validManifest();
    minimal.erase("notes");
    minimal.erase("minSupportedVersion");
    const ReleaseInfo bare = ReleaseInfo::fromJson(minimal);
    EXPECT_EQ(bare.notes, QString());
    EXPECT_EQ(bare.minSupportedVersion, std::nullopt);
    // The two optional keys differ when absent: the minimum is left out of the output, while the
    // notes are written as an empty text.
    EXPECT_FALSE(bare.toJson().contains("minSupportedVersion"));
    EXPECT_EQ(bare.toJson()["notes"], "");
}

TEST(ReleaseInfo, refusesEachBrokenRuleWithItsMessage)
{
    struct Row
    {
        const char *name;
        const char *key;
        Json value; // null removes the key
        const char *message;
    };
    // Plain http passes only for localhost and 127.0.0.1. The "not hex" digest is 63 valid digits
    // plus a "g", which keeps the length at 64 so that only the digit check can refuse it. Another
    // platform is accepted here, because HttpReleaseSource is what compares it with the platform
    // asked for. An unreadable minimum doesn't reject the manifest either.
    const Row rows[] = {
        {"pre-release version", "version", "2.0.0-rc1", "<no error>"},
        {"two-number version", "version", "2.0", "manifiesto sin versión válida"},
        {"no version", "version", nullptr, "manifiesto sin versión válida"},
        {"http elsewhere", "url", "http://descargas.example.com/a.exe",
         "el instalador debe servirse por https"},
        {"https without host", "url", "https:///a.exe", "el instalador debe servirse por https"},
        {"no url", "url", nullptr, "el instalador debe servirse por https"},
        {"not a url", "url", "https://exa mple.com/a.exe", "el instalador debe servirse por https"},
        {"http on localhost", "url", "http://localhost:8080/a.exe", "<no error>"},
        {"http on 127.0.0.1", "url", "http://127.0.0.1/a.exe", "<no error>"},
        {"upper case with blanks", "sha256",
         std::string("  ") + QString::fromLatin1(digest).toUpper().toStdString() + " ", "<no error>"},
        {"63 digits", "sha256", std::string(digest).substr(1), "sha256 inválido"},
        {"65 digits", "sha256", std::string(digest) + "0", "sha256 inválido"},
        {"not hex", "sha256", std::string(63, 'a') + "g", "sha256 inválido"},
        {"size zero", "sizeBytes", 0, "tamaño inválido"},
        {"size negative", "sizeBytes", -1, "tamaño inválido"},
        {"size with fraction", "sizeBytes", 1.5, "tamaño inválido"},
        {"size as text", "sizeBytes", "100", "tamaño inválido"},
        {"no size", "sizeBytes", nullptr, "tamaño inválido"},
        {"empty platform", "platform", "", "manifiesto sin plataforma"},
        {"no platform", "platform", nullptr, "manifiesto sin plataforma"},
        {"other platform", "platform", "macos", "<no error>"},
        {"unreadable minimum", "minSupportedVersion", "abc", "<no error>"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Json map = validManifest();
        // A missing key and a key holding null are different in JSON; these rows test the missing
        // one.
        if (row.value.is_null()) {
            map.erase(row.key);
        } else {
            map[row.key] = row.value;
        }
        EXPECT_EQ(formatErrorOf(map), QString::fromUtf8(row.message));
    }
}

TEST(ReleaseInfo, keepsTheDigestLowerCaseAndChecksTheVersionFirst)
{
    Json map = validManifest();
    map["sha256"] = "  " + QString::fromLatin1(digest).toUpper().toStdString() + "\t";
    // The blanks and the tab are trimmed and the digits lowered on reading, so the stored digest
    // can be compared directly with lower-case hex.
    EXPECT_EQ(ReleaseInfo::fromJson(map).sha256, QString::fromLatin1(digest));

    Json broken = validManifest();
    // With two faults in one manifest, the version is the one reported, so the order of the checks
    // is part of the behaviour.
    broken["version"] = "2.0";
    broken["url"] = "ftp://x";
    EXPECT_EQ(formatErrorOf(broken), QStringLiteral("manifiesto sin versión válida"));
}

TEST(ReleaseInfo, aKeyOfTheWrongTypeIsATypeError)
{
    // sizeBytes is not in this list because a size given as text is a FormatError, "tamaño
    // inválido", as the table above shows.
    for (const char *key : {"version", "url", "sha256", "platform", "notes", "minSupportedVersion"}) {
        SCOPED_TRACE(key);
        Json map = validManifest();
        map[key] = 7;
        EXPECT_THROW(ReleaseInfo::fromJson(map), TypeError);
    }
}

TEST(ReleaseInfo, isMandatoryOnlyBelowItsMinimum)
{
    ReleaseInfo release = ReleaseInfo::fromJson(validManifest());
    EXPECT_TRUE(release.isMandatoryFor(AppVersion(0, 5, 9)));
    // The minimum itself is still supported: 0.5.9 must update, 0.6.0 need not.
    EXPECT_FALSE(release.isMandatoryFor(AppVersion(0, 6, 0)));

    Json map = validManifest();
    map["minSupportedVersion"] = "abc";
    release = ReleaseInfo::fromJson(map);
    // An unreadable minimum counts as none, so even 0.0.0, the lowest version used here, is not
    // forced to update.
    EXPECT_FALSE(release.isMandatoryFor(AppVersion(0, 0, 0)));
}
