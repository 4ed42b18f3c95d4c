#pragma once

#include <QObject>

#include <functional>

namespace tevu::test {

using TestFactory = std::function<QObject*()>;
int registerTest(const char* name, TestFactory factory);
// Runs every registered class, or those named (comma-separated) in the first argument.
int runRegisteredTests(int argc, char** argv);

}  // namespace tevu::test

#define TEVU_TEST(Class) \
    static const int tevuTestRegistration_##Class = ::tevu::test::registerTest(#Class, [] { return new Class; });
