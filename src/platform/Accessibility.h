#pragma once

#include "core/Scheduler.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tevu {

// The result codes of an accessibility request, with the product's numbers (log lines print them).
enum class AXError : int {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    cannotComplete = -25204,  // the application did not answer in time, or could not be reached
    attributeUnsupported = -25205,
    notImplemented = -25208,
    apiDisabled = -25211,
    noValue = -25212,
};

// The product's role names for the elements that matter to it.
namespace AXRole {
inline const QString webArea = QStringLiteral("AXWebArea");
inline const QString textField = QStringLiteral("AXTextField");
inline const QString textArea = QStringLiteral("AXTextArea");
inline const QString staticText = QStringLiteral("AXStaticText");
inline const QString comboBox = QStringLiteral("AXComboBox");
inline const QString button = QStringLiteral("AXButton");
inline const QString unknown = QStringLiteral("AXUnknown");
}  // namespace AXRole

// One element of another application's interface, as the accessibility layer found it. The fields are the
// implementation's own; callers only pass the element back.
struct AccessibleElement {
    QString service;
    QString path;
    qint64 processIdentifier = 0;
    // Every request about the element waits this long at most.
    Duration messagingTimeout{350};
    // What the implementation learnt when it found the element.
    quint32 platformRole = 0;
    quint64 platformStates = 0;
    bool isTerminal = false;

    bool operator==(const AccessibleElement& other) const = default;
};

// A request's outcome: an error, or success with a value or without one (the element has no such value,
// or a value of another kind than asked).
template <typename T>
struct AXResult {
    AXError error = AXError::success;
    std::optional<T> value;

    bool succeeded() const { return error == AXError::success; }
    static AXResult failed(AXError e) { return {e, std::nullopt}; }
    static AXResult of(T v) { return {AXError::success, std::move(v)}; }
    static AXResult none() { return {AXError::success, std::nullopt}; }
};

// Reads and changes other applications' interfaces: the focused element, its selected text, value and
// role, and text insertion at its caret. Every request is bounded by the element's messaging time-out, so
// that an application that does not answer costs that long at most. A password field's text is never
// read. Main thread.
class Accessibility : public QObject {
    Q_OBJECT

public:
    // Whether tevu may watch input and use the other applications' interfaces.
    virtual bool isProcessTrusted() = 0;
    // Asks for that permission (on Linux: switches the desktop's accessibility on); true when granted now.
    virtual bool promptForTrust() = 0;

    // The element with the keyboard focus in the application with this process id.
    virtual AXResult<AccessibleElement> focusedElement(qint64 processIdentifier, Duration messagingTimeout) = 0;
    virtual AXResult<QString> selectedText(const AccessibleElement& element) = 0;
    // The product's role name (AXRole), whatever the platform calls it.
    virtual AXResult<QString> role(const AccessibleElement& element) = 0;
    // The element's value when it is text (a field's whole content).
    virtual AXResult<QString> value(const AccessibleElement& element) = 0;
    virtual AXResult<bool> isSelectedTextSettable(const AccessibleElement& element) = 0;
    // Replaces the selection with text, or inserts it at the caret when nothing is selected. Succeeds only
    // when the whole text stands there afterwards (its runs of white space may be the target's own); a
    // target that took part of it, or changed it, gets the field back as it was, and the call fails. When
    // the field cannot be read back, the target's own answer decides.
    virtual AXError setSelectedText(const AccessibleElement& element, const QString& text) = 0;
};

}  // namespace tevu
