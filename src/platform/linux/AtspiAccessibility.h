#pragma once

#include "platform/Accessibility.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QHash>
#include <QVariantList>

#include <memory>
#include <optional>

namespace tevu {

class Pasteboard;
class X11Connection;

// The other applications' interfaces through AT-SPI 2, spoken directly over D-Bus so that every request
// has its own time-out. Trust means: an X server with XInput 2 (the monitors) and XTest (the keys), and the
// desktop's accessibility switched on (org.a11y.Status IsEnabled), which promptForTrust switches on.
//
// The focus is followed from the applications' focus events (registered with the AT-SPI registry), so
// finding it costs one request; for an application that has not reported its focus yet, its tree is
// searched within the time-out. Where no element of the application has the focus (programs without
// AT-SPI, terminals among them), the focused element stands for the window's X11 selection (PRIMARY) when
// that application owns it: its selected text is that selection.
class AtspiAccessibility final : public Accessibility {
    Q_OBJECT

public:
    AtspiAccessibility(std::shared_ptr<X11Connection> x11, std::shared_ptr<Pasteboard> selection);
    ~AtspiAccessibility() override;

    bool isProcessTrusted() override;
    bool promptForTrust() override;

    AXResult<AccessibleElement> focusedElement(qint64 processIdentifier, Duration messagingTimeout) override;
    AXResult<QString> selectedText(const AccessibleElement& element) override;
    AXResult<QString> role(const AccessibleElement& element) override;
    AXResult<QString> value(const AccessibleElement& element) override;
    AXResult<bool> isSelectedTextSettable(const AccessibleElement& element) override;
    AXError setSelectedText(const AccessibleElement& element, const QString& text) override;

    // The element that stands for an application's X11 selection.
    static inline const QString selectionElementPath = QStringLiteral("x11:PRIMARY");

private Q_SLOTS:
    void stateChanged(const QDBusMessage& message);

private:
    struct Reply {
        AXError error = AXError::success;
        QVariantList arguments;
    };

    bool accessibilityEnabled() const;
    bool connectToBus();
    Reply call(const QString& service, const QString& path, const QString& interface, const QString& method,
               const QVariantList& arguments, const QDeadlineTimer& deadline) const;
    Reply property(const AccessibleElement& element, const QString& interface, const QString& name) const;
    QStringList servicesOf(qint64 processIdentifier, const QDeadlineTimer& deadline, AXError* error);
    std::optional<AccessibleElement> elementIfFocused(const QString& service, const QString& path, qint64 pid,
                                                      const QDeadlineTimer& deadline, bool* showing, AXError* error);
    std::optional<AccessibleElement> searchFocus(const QString& service, qint64 pid, const QDeadlineTimer& deadline,
                                                 AXError* error);
    bool isSelectionElement(const AccessibleElement& element) const { return element.path == selectionElementPath; }
    // Whether the application counts InsertText's length in UTF-16 code units (Qt) rather than UTF-8 bytes.
    bool countsUtf16(const QString& service, Duration timeout);
    std::optional<int> characterCount(const AccessibleElement& element) const;
    std::optional<QString> textBetween(const AccessibleElement& element, int start, int end) const;

    std::shared_ptr<X11Connection> x11;
    std::shared_ptr<Pasteboard> selection;
    bool inputExtensions = false;
    std::optional<QDBusConnection> bus;
    // The element that last reported gaining the focus, per application (D-Bus service).
    QHash<QString, QString> focusedPaths;
    QHash<QString, qint64> processes;
    // The AT-SPI role of each element met, by service and path.
    QHash<QString, quint32> roles;
    // Per application: whether its toolkit counts text in UTF-16 code units.
    QHash<QString, bool> utf16Services;
};

}  // namespace tevu
