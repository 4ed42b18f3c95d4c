/*
 * Turns lines of a chat-completion event stream, or a whole non-streamed answer body, into
 * StreamLine values. parseStreamLine strips the "data: " prefix and recognises the "[DONE]" marker
 * before handing the JSON to the shared reader. parseWholeAnswer uses the reader directly and
 * discards a streamed piece. The reader looks only at the first choice, preferring delta content
 * over message content, and falls back to an error object when there are no choices.
 */
#include "StreamLineParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tevu {

namespace {

constexpr QByteArrayView dataPrefix("data: ");
constexpr QByteArrayView doneMarker("[DONE]");

// Only spaces and tabs are stripped, so for "data:  [DONE] " the payload after the prefix is "
// [DONE] ", which trims to the marker.
QByteArrayView trimSpacesAndTabs(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.sliced(begin, end - begin);
}

// The text of an error object's message: {"error": "text"} or {"error": {"message": "text"}}.
QString errorMessage(const QJsonValue& error)
{
    if (error.isString())
        return error.toString();
    if (error.isObject()) {
        const QJsonValue message = error.toObject().value(QLatin1String("message"));
        if (message.isString())
            return message.toString();
    }
    return {};
}

StreamLine readAnswerObject(QByteArrayView json)
{
    // The bytes are only read while parsing: no copy of the line is needed.
    const QByteArray raw = QByteArray::fromRawData(json.data(), json.size());
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(raw, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject object = document.object();
    const QJsonValue choices = object.value(QLatin1String("choices"));
    // The error field is consulted only when choices is missing or not an array, so an error next
    // to a choices array is ignored.
    if (!choices.isArray()) {
        if (object.contains(QLatin1String("error")))
            return {StreamLine::Kind::error, errorMessage(object.value(QLatin1String("error")))};
        return {};
    }
    const QJsonArray list = choices.toArray();
    if (list.isEmpty() || !list.first().isObject())
        return {};
    const QJsonObject first = list.first().toObject();
    // Only a string value counts as finished: a null finish_reason leaves it false.
    const bool finished = first.value(QLatin1String("finish_reason")).isString();
    const QJsonValue delta = first.value(QLatin1String("delta"));
    if (delta.isObject()) {
        const QJsonValue content = delta.toObject().value(QLatin1String("content"));
        if (content.isString())
            return {StreamLine::Kind::delta, content.toString(), finished};
    }
    const QJsonValue message = first.value(QLatin1String("message"));
    if (message.isObject()) {
        const QJsonValue content = message.toObject().value(QLatin1String("content"));
        if (content.isString())
            return {StreamLine::Kind::message, content.toString(), finished};
    }
    return {StreamLine::Kind::ignored, QString(), finished};
}

}  // namespace

StreamLine parseStreamLine(QByteArrayView line)
{
    // The match is case-sensitive and requires the space, so "data:{...}" is ignored.
    if (!line.startsWith(dataPrefix))
        return {};
    const QByteArrayView payload = trimSpacesAndTabs(line.sliced(dataPrefix.size()));
    if (payload == doneMarker)
        return {StreamLine::Kind::ignored, QString(), true};
    return readAnswerObject(payload);
}

StreamLine parseWholeAnswer(QByteArrayView body)
{
    StreamLine answer = readAnswerObject(body);
    // A whole body that parses as a streamed piece is not a complete answer, so it is reported as
    // ignored.
    if (answer.kind == StreamLine::Kind::delta)
        return {};
    return answer;
}

}  // namespace tevu
