#pragma once

#include "platform/Accessibility.h"

#include <QStringList>

#include <functional>
#include <map>

namespace tevu {

// Applications' interfaces scripted by the test: per process, the focused element and what it answers.
class FakeAccessibility final : public Accessibility {
    Q_OBJECT

public:
    struct Element {
        AXResult<QString> selectedText = AXResult<QString>::none();
        AXResult<QString> role = AXResult<QString>::of(AXRole::textField);
        // The field's content; valueError set makes reading it fail.
        QString value;
        AXError valueError = AXError::success;
        bool valueIsText = true;
        AXResult<bool> settable = AXResult<bool>::of(true);
        AXError setError = AXError::success;
        // What the target does with a set; by default the text is inserted at the end. As the real layer,
        // the set then succeeds only when the value (if readable) ends with the whole text, and otherwise
        // puts the old value back.
        std::function<void(Element&, const QString&)> applySet;
        QStringList inserted;
    };

    bool isProcessTrusted() override { return trusted; }
    bool promptForTrust() override
    {
        ++prompts;
        trusted = trusted || grantOnPrompt;
        return trusted;
    }

    AXResult<AccessibleElement> focusedElement(qint64 processIdentifier, Duration messagingTimeout) override;
    AXResult<QString> selectedText(const AccessibleElement& element) override;
    AXResult<QString> role(const AccessibleElement& element) override;
    AXResult<QString> value(const AccessibleElement& element) override;
    AXResult<bool> isSelectedTextSettable(const AccessibleElement& element) override;
    AXError setSelectedText(const AccessibleElement& element, const QString& text) override;

    // The focused element of a process; a process without one answers focusError (success: no value).
    Element& focus(qint64 processIdentifier) { return elements[processIdentifier]; }

    bool trusted = true;
    bool grantOnPrompt = true;
    int prompts = 0;
    AXError focusError = AXError::success;
    std::map<qint64, Element> elements;
    // Every request, as "focusedElement 42", "selectedText 42", ...
    QStringList requests;
    Duration lastMessagingTimeout{0};

private:
    Element* find(const AccessibleElement& element);
};

}  // namespace tevu
