/*
 * Checks AppUser's saved JSON form both ways: toSavedForm must write the members in the order uid,
 * email, displayName and leave out any that are absent, and fromSavedForm must read those bytes
 * back to the same user. The second table feeds partial, malformed and wrongly typed records and
 * expects either the listed user or nothing. Each _data function fills a QTest table that the test
 * of the same name reads one row at a time through QFETCH.
 */
#include "services/AppUser.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

// The saved form of the signed-in user under "tevu_current_user".
class AppUserTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savedFormKeepsOrderAndLeavesOutAbsentMembers_data();
    void savedFormKeepsOrderAndLeavesOutAbsentMembers();
    void savedRecordsLoad_data();
    void savedRecordsLoad();
};

void AppUserTest::savedFormKeepsOrderAndLeavesOutAbsentMembers_data()
{
    // The expected bytes are compared exactly, so member order and spacing are part of what each
    // row fixes.
    QTest::addColumn<AppUser>("user");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("every member") << AppUser{QStringLiteral("u1"), QStringLiteral("ada@example.com"), QStringLiteral("Ada")}
                                  << QByteArray(R"({"uid":"u1","email":"ada@example.com","displayName":"Ada"})");
    QTest::newRow("no display name") << AppUser{QStringLiteral("u1"), QStringLiteral("ada@example.com"), std::nullopt}
                                     << QByteArray(R"({"uid":"u1","email":"ada@example.com"})");
    QTest::newRow("only the id") << AppUser{QStringLiteral("u1"), std::nullopt, std::nullopt} << QByteArray(R"({"uid":"u1"})");
    QTest::newRow("text that needs escaping")
        << AppUser{QStringLiteral("u1"), std::nullopt, QStringLiteral("Ada \"Countess\" Lovelace\n✓")}
        << QByteArray("{\"uid\":\"u1\",\"displayName\":\"Ada \\\"Countess\\\" Lovelace\\n\xe2\x9c\x93\"}");
}

void AppUserTest::savedFormKeepsOrderAndLeavesOutAbsentMembers()
{
    QFETCH(AppUser, user);
    QFETCH(QByteArray, saved);
    // Both directions are checked on the same row, so the saved form must be exact and must also
    // load back without loss.
    QCOMPARE(user.toSavedForm(), saved);
    QCOMPARE(AppUser::fromSavedForm(saved), std::optional<AppUser>(user));
}

void AppUserTest::savedRecordsLoad_data()
{
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<std::optional<AppUser>>("loaded");
    // Only uid is required; the other members load as empty optionals.
    QTest::newRow("only the id loads a user without e-mail and name")
        << QByteArray(R"({"uid":"u1"})") << std::optional<AppUser>(AppUser{QStringLiteral("u1"), std::nullopt, std::nullopt});
    QTest::newRow("members in any order") << QByteArray(R"({"displayName":"Ada","uid":"u1"})")
                                          << std::optional<AppUser>(AppUser{QStringLiteral("u1"), std::nullopt, QStringLiteral("Ada")});
    // A member of the wrong type rejects the whole record instead of being dropped on its own.
    QTest::newRow("a number anywhere loads nothing") << QByteArray(R"({"uid":"u1","email":7})") << std::optional<AppUser>();
    // An explicit null is not taken as an absent member, so the record is rejected.
    QTest::newRow("null is not text") << QByteArray(R"({"uid":"u1","displayName":null})") << std::optional<AppUser>();
    QTest::newRow("not JSON") << QByteArray("uid=u1") << std::optional<AppUser>();
    QTest::newRow("an array") << QByteArray(R"(["u1"])") << std::optional<AppUser>();
    QTest::newRow("empty") << QByteArray() << std::optional<AppUser>();
    // Well-typed members without a uid still load nothing.
    QTest::newRow("strings without an id") << QByteArray(R"({"email":"ada@example.com"})") << std::optional<AppUser>();
}

void AppUserTest::savedRecordsLoad()
{
    QFETCH(QByteArray, saved);
    QFETCH(std::optional<AppUser>, loaded);
    // An empty optional in the loaded column means the bytes must be refused.
    QCOMPARE(AppUser::fromSavedForm(saved), loaded);
}

TEVU_TEST(AppUserTest)
#include "AppUserTest.moc"
