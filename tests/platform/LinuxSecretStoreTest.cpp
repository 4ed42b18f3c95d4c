/*
 * Runs LinuxSecretStore against the Secret Service of a live desktop session and is skipped unless
 * the harness variable is set. One key goes through its whole life: absent, written, read back
 * byte for byte, overwritten, removed, and removed again without error. Each step starts an
 * asynchronous call and waits in the event loop for its callback.
 */
#include "platform/linux/LinuxSecretStore.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QUuid>

using namespace tevu;

namespace {
// Filled by the read callback; done is what the waiting loop polls.
struct Result {
    bool done = false;
    SecretStore::Outcome outcome;
    std::optional<QByteArray> secret;
};

// Starts a read and turns the event loop until the callback has set done, for at most 20 seconds.
Result readKey(SecretStore& store, const QString& key)
{
    Result result;
    store.read(key, [&](const SecretStore::Outcome& outcome, const std::optional<QByteArray>& secret) {
        result = {true, outcome, secret};
    });
    // QTRY_VERIFY_WITH_TIMEOUT returns on failure, which only a void function allows, so it sits
    // in its own lambda and this helper can still return a value.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.done, 20000); }();
    return result;
}

SecretStore::Outcome run(const std::function<void(SecretStore::Done)>& operation)
{
    std::optional<SecretStore::Outcome> result;
    operation([&](const SecretStore::Outcome& outcome) { result = outcome; });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000); }();
    // If no answer came in time, the test sees an other failure with the detail "no answer"
    // instead of an empty optional.
    return result.value_or(SecretStore::Outcome{SecretStore::Failure::other, QStringLiteral("no answer")});
}
}  // namespace

// The keyring through the Secret Service of the test session (gnome-keyring, unlocked by the harness).
class LinuxSecretStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void secretsAreKeptReadAndRemoved();
};

void LinuxSecretStoreTest::secretsAreKeptReadAndRemoved()
{
    // The store's name carries a fresh UUID, so each run uses its own name.
    LinuxSecretStore store(QStringLiteral("tevu-test-") + QUuid::createUuid().toString(QUuid::Id128));
    const QString key = QStringLiteral("firebase-refresh-token/demo-tevu");
    QCOMPARE(readKey(store, key).outcome.failure, SecretStore::Failure::notFound);

    // The secret holds a zero byte and a byte above 0x7f, so it must come back as raw bytes, not
    // text.
    const QByteArray secret = "AMf-vBx\0binary\xff token"_qba;
    QVERIFY(run([&](auto done) { store.write(key, secret, done); }).ok());
    const Result read = readKey(store, key);
    QVERIFY2(read.outcome.ok(), qPrintable(read.outcome.detail));
    QCOMPARE(*read.secret, secret);

    QVERIFY(run([&](auto done) { store.write(key, "replaced", done); }).ok());
    QCOMPARE(*readKey(store, key).secret, QByteArray("replaced"));

    QVERIFY(run([&](auto done) { store.remove(key, done); }).ok());
    QCOMPARE(readKey(store, key).outcome.failure, SecretStore::Failure::notFound);
    // Removing what is not there is no error.
    QVERIFY(run([&](auto done) { store.remove(key, done); }).ok());
}

TEVU_TEST(LinuxSecretStoreTest)
#include "LinuxSecretStoreTest.moc"
