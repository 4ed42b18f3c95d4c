#pragma once

#include "core/Error.h"
#include "services/AIAction.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tevu {

// One conversation of the answer panel: the first request (a free question, or Ask or Rewrite about a
// selection), the answers streamed back, the spoken follow-ups and the history sent with them. The panel's
// view shows it; the panel's window renders the streamed text through the four callbacks. A new panel gets a
// new model. Main thread only.
class AssistantViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString question READ question NOTIFY questionChanged)
    Q_PROPERTY(QString response READ response NOTIFY responseChanged)
    Q_PROPERTY(QString finalResponse READ finalResponse NOTIFY responseChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY isStreamingChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool optionKeyPressed READ optionKeyPressed NOTIFY optionKeyPressedChanged)
    // "Ask" or "Rewrite" for a selection action, empty for a free question.
    Q_PROPERTY(QString actionName READ actionName CONSTANT)
    Q_PROPERTY(int historyCount READ historyCount NOTIFY conversationHistoryChanged)

public:
    using Message = QMap<QString, QString>;  // exactly "role" and "content"

    // A free question.
    explicit AssistantViewModel(const QString& question, QObject* parent = nullptr);
    // Ask or Rewrite about the selected text; without a question the action's name stands in for it.
    AssistantViewModel(AIAction action, const QString& selectedText, const std::optional<QString>& question,
                       QObject* parent = nullptr);
    ~AssistantViewModel() override;

    const std::optional<AIAction> aiAction;
    const std::optional<QString> selectedText;
    QList<Message> conversationHistory;

    std::function<void()> onClose;
    std::function<void()> onStartStreaming;
    std::function<void(const QString& chunk)> onChunkReceived;
    std::function<void()> onFinishStreaming;

    QString question() const { return currentQuestion; }
    // The answer being received or last received, exactly as streamed.
    QString response() const { return currentResponse; }
    // What Copy copies and Insert inserts: a Rewrite answer without its leading "Here is ..." phrase.
    QString finalResponse() const;
    bool isLoading() const { return loading; }
    bool isStreaming() const { return streaming; }
    std::optional<QString> errorMessage() const { return error; }
    bool optionKeyPressed() const { return optionPressed; }
    QString actionName() const;
    int historyCount() const { return int(conversationHistory.size()); }

    // Sends the first request; the view calls it once, when it is first shown.
    Q_INVOKABLE void start();
    // Asks the transcript of a spoken follow-up, with the whole conversation so far.
    Q_INVOKABLE void askFollowUp(const QString& text);
    // Closes the panel and, 0.2 s later, types the answer at the keyboard focus (the application that held
    // the selection: the panel never takes the keyboard). Nothing happens while there is no answer text.
    Q_INVOKABLE void insertResponse();

    static constexpr std::chrono::milliseconds insertDelay{200};

    // Written by the view around a follow-up's transcription, and by the window for the Option key.
    void setIsLoading(bool value);
    void setErrorMessage(const std::optional<QString>& message);
    void setOptionKeyPressed(bool pressed);

Q_SIGNALS:
    void questionChanged();
    void responseChanged();
    void isLoadingChanged();
    void isStreamingChanged();
    void errorMessageChanged();
    void optionKeyPressedChanged();
    void conversationHistoryChanged();

private:
    struct Handlers {
        std::function<void(const QString&)> chunk;
        std::function<void()> complete;
        std::function<void(const Error&)> error;
    };
    Handlers answerHandlers();
    void resetForRequest();
    void append(const QString& role, const QString& content);
    void setIsStreaming(bool value);
    void setResponse(const QString& text);
    void receiveChunk(const QString& chunk);
    void receiveCompletion();
    void receiveError(const Error& failure);
    QString errorText() const { return error.value_or(QString()); }
    bool hasError() const { return error.has_value(); }

    QString currentQuestion;
    QString currentResponse;
    bool loading = true;
    bool streaming = false;
    std::optional<QString> error;
    bool optionPressed = false;
};

}  // namespace tevu
