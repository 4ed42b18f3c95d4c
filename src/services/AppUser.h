#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tevu {

// The signed-in user of the whole app.
struct AppUser {
    QString uid;  // the hosted account's id, also the id of the user's cloud document
    std::optional<QString> email;
    std::optional<QString> displayName;

    bool operator==(const AppUser& other) const = default;

    // The saved form under "tevu_current_user": one compact JSON object of strings in the order uid, email,
    // displayName, leaving out the absent members (never null).
    QByteArray toSavedForm() const;
    // Nothing when the data is not such an object (not JSON, a member that is not text, no "uid").
    static std::optional<AppUser> fromSavedForm(const QByteArray& data);
};

}  // namespace tevu
