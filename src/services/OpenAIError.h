#pragma once

#include <QString>

namespace tevu {

// What went wrong with a model request. The first six kinds are the request layer's own, each with the text
// the user sees; the others carry a description made where the failure happened (the network stack, the
// JSON reader), which is shown as it is.
class OpenAIError {
public:
    enum class Kind {
        apiError,
        noData,
        invalidResponse,
        noCredits,
        notAuthenticated,
        noAudioDetected,
        transport,   // the network request failed (no connection, time-out, connection cut)
        jsonReader,  // a body that should be JSON is not
    };

    static OpenAIError apiError(const QString& message) { return {Kind::apiError, message}; }
    static OpenAIError noData() { return {Kind::noData}; }
    static OpenAIError invalidResponse() { return {Kind::invalidResponse}; }
    static OpenAIError noCredits() { return {Kind::noCredits}; }
    static OpenAIError notAuthenticated() { return {Kind::notAuthenticated}; }
    static OpenAIError noAudioDetected() { return {Kind::noAudioDetected}; }
    static OpenAIError transport(int networkError, const QString& description)
    {
        return {Kind::transport, description, networkError};
    }
    static OpenAIError jsonReader(const QString& description) { return {Kind::jsonReader, description}; }

    Kind kind() const { return errorKind; }
    // The network stack's error number for transport failures (QNetworkReply::NetworkError), else 0.
    int code() const { return errorCode; }
    QString localizedDescription() const;

    bool operator==(const OpenAIError& other) const = default;

private:
    OpenAIError(Kind kind, QString detail = {}, int code = 0) : errorKind(kind), detail(std::move(detail)), errorCode(code) {}

    Kind errorKind;
    QString detail;
    int errorCode = 0;
};

}  // namespace tevu
