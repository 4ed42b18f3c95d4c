#pragma once

#include <QString>

namespace tevu {

// An error as components hand it to each other: where it comes from, a code within that domain, and the
// sentence shown to the user. Components define their own domains and wording next to the code that fails.
struct Error {
    QString domain;
    qint64 code = 0;
    QString message;  // the user-facing description

    // What the user reads ("localizedDescription").
    QString description() const { return message; }
    // The full form for log lines: Error Domain=CreditsService Code=-2 "Not enough credits remaining"
    QString debugDescription() const
    {
        return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(domain).arg(code).arg(message);
    }

    bool is(const QString& otherDomain, qint64 otherCode) const { return domain == otherDomain && code == otherCode; }
    bool operator==(const Error& other) const = default;
};

}  // namespace tevu
