/*
 * Answers each accessibility request from the Element the test scripted for the request's process,
 * and appends one line per request to `requests`. focusedElement makes an element whose path is
 * the process identifier, and every later call finds the script again by that identifier alone.
 * setSelectedText does what the real layer does: it applies the set, then reads the value back and
 * undoes any set that did not land.
 */
#include "FakeAccessibility.h"

namespace tevu {

// Only the process identifier is matched; service and path are ignored. The pointer stays valid
// until that map entry is erased.
FakeAccessibility::Element* FakeAccessibility::find(const AccessibleElement& element)
{
    const auto found = elements.find(element.processIdentifier);
    return found == elements.end() ? nullptr : &found->second;
}

AXResult<AccessibleElement> FakeAccessibility::focusedElement(qint64 processIdentifier, Duration messagingTimeout)
{
    requests << QStringLiteral("focusedElement %1").arg(processIdentifier);
    // Kept so a test can check which timeout the caller asked for.
    lastMessagingTimeout = messagingTimeout;
    // A process with no scripted element answers whatever focusError the test set.
    if (!elements.contains(processIdentifier))
        return AXResult<AccessibleElement>::failed(focusError);
    AccessibleElement element;
    element.service = QStringLiteral("fake");
    element.path = QString::number(processIdentifier);
    element.processIdentifier = processIdentifier;
    element.messagingTimeout = messagingTimeout;
    return AXResult<AccessibleElement>::of(element);
}

AXResult<QString> FakeAccessibility::selectedText(const AccessibleElement& element)
{
    requests << QStringLiteral("selectedText %1").arg(element.processIdentifier);
    Element* e = find(element);
    // The scripted result is handed back as is, including a failure the test put there.
    return e ? e->selectedText : AXResult<QString>::failed(AXError::invalidUIElement);
}

AXResult<QString> FakeAccessibility::role(const AccessibleElement& element)
{
    requests << QStringLiteral("role %1").arg(element.processIdentifier);
    Element* e = find(element);
    return e ? e->role : AXResult<QString>::failed(AXError::invalidUIElement);
}

AXResult<QString> FakeAccessibility::value(const AccessibleElement& element)
{
    requests << QStringLiteral("value %1").arg(element.processIdentifier);
    Element* e = find(element);
    if (!e)
        return AXResult<QString>::failed(AXError::invalidUIElement);
    // A scripted read error takes precedence over valueIsText.
    if (e->valueError != AXError::success)
        return AXResult<QString>::failed(e->valueError);
    // A value that is not text answers none rather than a failure.
    return e->valueIsText ? AXResult<QString>::of(e->value) : AXResult<QString>::none();
}

AXResult<bool> FakeAccessibility::isSelectedTextSettable(const AccessibleElement& element)
{
    requests << QStringLiteral("isSelectedTextSettable %1").arg(element.processIdentifier);
    Element* e = find(element);
    return e ? e->settable : AXResult<bool>::failed(AXError::invalidUIElement);
}

AXError FakeAccessibility::setSelectedText(const AccessibleElement& element, const QString& text)
{
    requests << QStringLiteral("setSelectedText %1").arg(element.processIdentifier);
    Element* e = find(element);
    if (!e)
        return AXError::invalidUIElement;
    // Taken before applySet can change the value, so the read-back check and the undo have the old
    // content.
    const QString before = e->value;
    if (e->applySet)
        e->applySet(*e, text);
    else if (e->setError == AXError::success)
        e->value += text;
    // As the real layer does: a field that can be read back must hold the whole text (at the end, in this
    // fake), or it gets its old value back and the set fails; one that cannot be read is taken at its word.
    if (e->valueError == AXError::success && e->valueIsText) {
        const QString wanted = before + text;
        // Whitespace differences pass: with before "Hi" and text "  there", a value of "Hi there"
        // equals "Hi  there" once both are simplified.
        if (e->value != wanted && e->value.simplified() != wanted.simplified()) {
            e->value = before;
            // A set that did not land never reports success, even when setError says it should.
            return e->setError == AXError::success ? AXError::failure : e->setError;
        }
        e->inserted << text;
        return AXError::success;
    }
    // An unreadable field is taken at its word: the text counts as inserted only when setError is
    // success.
    if (e->setError == AXError::success)
        e->inserted << text;
    return e->setError;
}

}  // namespace tevu
