#pragma once

#include "core/Scheduler.h"
#include "core/Shared.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tevu {

class HttpClient;
struct HttpResponse;

// The translation panel's road to DeepL's translate call: one form request per translation with the key of
// the services configuration, the reply read by its body alone, and the charge of 0.03 credits to the
// signed-in user made before the translation is handed back, so that only paid translations are shown. It
// outlives the panels: a translation whose panel closed meanwhile is still charged. Main thread.
class DeepLTranslator : public QObject {
    Q_OBJECT

public:
    // Exactly one of the two is set: the translation, or the message to show instead.
    struct Outcome {
        std::optional<QString> translation;
        std::optional<QString> errorMessage;
    };
    using Done = std::function<void(const Outcome&)>;

    static DeepLTranslator& shared();
    ~DeepLTranslator() override;

    static constexpr double price = 0.03;
    static constexpr Duration timeout{60000};

    // Translates text into the language of the code and charges for it; `done` runs once, on the main thread.
    void translate(const QString& text, const QString& targetLanguage, Done done);

    // The translate call's address under the configured base URL; none when it does not form an http(s) URL.
    static std::optional<QUrl> translateURL(const QString& baseURL);
    // "text=<text>&target_lang=<code>": values percent-encoded from UTF-8 with upper-case digits, except
    // letters, digits and - . _ ~ ! $ ' ( ) * , ; : @ / ?
    static QByteArray formBody(const QString& text, const QString& targetLanguage);
    static QByteArray encodeFormValue(const QString& value);
    // What a reply says, whatever its status: DeepL's own "message", the first translation, or why neither.
    static Outcome readReply(const HttpResponse& response);

    static inline const QString invalidURL = QStringLiteral("Invalid API URL");
    static inline const QString noResponse = QStringLiteral("No response from server");
    static inline const QString invalidFormat = QStringLiteral("Invalid response format");
    static inline const QString translationFailed = QStringLiteral("Translation failed");

private:
    DeepLTranslator();
    friend DeepLTranslator& sharedInstance<DeepLTranslator>();

    void charge(const QString& translation, const Done& done);

    HttpClient* http;
};

}  // namespace tevu
