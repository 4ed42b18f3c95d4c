/*
 * Collects the classes registered by TEVU_TEST and runs each with QTest in registration order,
 * returning the sum of their failures.
 */
#include "TestRegistry.h"

#include <QStringList>
#include <QTest>

#include <memory>
#include <vector>

namespace tevu::test {

namespace {
std::vector<std::pair<QString, TestFactory>>& registry()
{
    // A function-local static is built on first use, whatever the order in which the registering
    // statics are initialised.
    static std::vector<std::pair<QString, TestFactory>> list;
    return list;
}
}  // namespace

int registerTest(const char* name, TestFactory factory)
{
    registry().emplace_back(QString::fromLatin1(name), std::move(factory));
    return int(registry().size());
}

int runRegisteredTests(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QStringList only;
    if (args.size() > 1) {
        const QStringList named = args.at(1).split(u',', Qt::SkipEmptyParts);
        // The first argument is a class filter only if every comma-separated name is registered,
        // for example "A,B"; otherwise it goes to QTest unchanged.
        const bool allClasses = !named.isEmpty() && std::all_of(named.begin(), named.end(), [](const QString& n) {
            return std::any_of(registry().begin(), registry().end(), [&](const auto& entry) { return entry.first == n; });
        });
        if (allClasses) {
            only = named;
            args.removeAt(1);
        }
    }

    int failures = 0;
    for (const auto& [name, factory] : registry()) {
        if (!only.isEmpty() && !only.contains(name))
            continue;
        std::unique_ptr<QObject> test(factory());
        // Each class is created fresh, is deleted after its run and gets the same remaining
        // arguments.
        failures += QTest::qExec(test.get(), args);
    }
    return failures;
}

}  // namespace tevu::test
