#pragma once

#include "services/AIAction.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tevu {

// The bodies the request layer sends, as pure functions of their inputs.

// One earlier turn of an answer-panel conversation.
struct ChatMessage {
    QString role;
    QString content;
};

namespace models {
inline constexpr char question[] = "openai/gpt-oss-120b";
inline constexpr char webSearch[] = "groq/compound-mini";
inline constexpr char translation[] = "openai/gpt-oss-120b";
}  // namespace models

QString questionPrompt();
QString webSearchPrompt();
QString defaultVisionPrompt();
QString replyPrompt();

// Ask or Rewrite about a selection, for the backend's chat endpoint. A non-empty history replaces the user
// prompt: it must already end with the user's turn.
QJsonObject processTextBody(AIAction action, const QString& selectedText, const std::optional<QString>& instruction,
                            const QList<ChatMessage>& history);

// A free question for Groq's chat completions, streamed.
QJsonObject askQuestionBody(const QString& question, bool webSearch, const QList<QMap<QString, QString>>& history);

// A question about a PNG image (Base64 text) for the backend's vision endpoint. A follow-up does not send
// the image again.
QJsonObject visionBody(const QString& question, const QString& imageBase64, const QJsonArray& history,
                       bool isFollowUp, const std::optional<QString>& systemPrompt);

// The English name of a language code ("es" is Spanish); every code without a name is English.
QString languageName(const QString& code);
QString translationPrompt(const QString& languageName);
QJsonObject translationBody(const QString& text, const QString& languageCode);

// A reply to a social-media post, for the backend's chat endpoint. `context` is the user's stored context
// text, when there is one.
QString replyUserPrompt(const QString& postText, const std::optional<QString>& handle,
                        const std::optional<QString>& context);
QJsonObject replyBody(const QString& postText, const std::optional<QString>& handle,
                      const std::optional<QString>& context);

}  // namespace tevu
