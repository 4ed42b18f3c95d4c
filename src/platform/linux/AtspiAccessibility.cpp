/*
 * Finds another process's focused text element and reads or replaces its selection through AT-SPI
 * over D-Bus. Construction checks the X input extensions and, when the desktop's accessibility
 * switch is on, connects to the accessibility bus and subscribes to focus events, which
 * stateChanged turns into a map from application bus name to focused object path. focusedElement
 * tries that map first, then walks each of the process's applications breadth-first, and falls
 * back to an element for the selection pasteboard when the process owns it. One deadline bounds
 * each lookup, and caches of process ids, roles and toolkits spare repeated questions.
 */
#include "AtspiAccessibility.h"

#include "AtspiRoles.h"
#include "X11Connection.h"
#include "core/Log.h"
#include "platform/Pasteboard.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <atspi/atspi-constants.h>

#include <deque>

namespace tevu {

namespace {
const QString statusService = QStringLiteral("org.a11y.Bus");
const QString statusPath = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString editableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");
// The focus event registered with the registry; stateChanged receives the matching StateChanged
// signals, whose first argument names the state.
const QString focusEvent = QStringLiteral("object:state-changed:focused");

const QString switchedOnLine = QStringLiteral("🔓 Accessibility switched on for this desktop session");

// GNOME keeps its own switch for applications started later (GTK reads it at start); it is set too where
// the desktop has it, so that the choice outlives this session.
void switchOnGnomeAccessibility()
{
    // Does nothing without gsettings or when the key is not writable; the set runs detached, so
    // its outcome is not awaited.
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return;
    const QStringList key{QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("toolkit-accessibility")};
    QProcess writable;
    writable.start(gsettings, QStringList{QStringLiteral("writable")} + key);
    // writable must finish within two seconds, exit 0 and print true; otherwise the setting is
    // left alone.
    if (!writable.waitForFinished(2000) || writable.exitCode() != 0 || writable.readAll().trimmed() != "true")
        return;
    QProcess::startDetached(gsettings, QStringList{QStringLiteral("set")} + key + QStringList{QStringLiteral("true")});
}

// The session bus answers at once; a question about the desktop's settings waits this long at most.
constexpr int sessionTimeoutMs = 350;
// A tree search for the focus stops after this many elements (a big document has thousands).
constexpr int searchLimit = 400;

// Maps a D-Bus error name by its suffix, whatever its namespace: timeouts become cannotComplete, a
// vanished service or object invalidUIElement, unknown methods, interfaces, properties or bad
// arguments attributeUnsupported, anything else failure.
AXError errorFor(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    if (name.endsWith(u".NoReply") || name.endsWith(u".Timeout") || name.endsWith(u".TimedOut"))
        return AXError::cannotComplete;
    if (name.endsWith(u".ServiceUnknown") || name.endsWith(u".UnknownObject") || name.endsWith(u".Disconnected")
        || name.endsWith(u".NameHasNoOwner"))
        return AXError::invalidUIElement;
    if (name.endsWith(u".UnknownMethod") || name.endsWith(u".UnknownInterface") || name.endsWith(u".UnknownProperty")
        || name.endsWith(u".NotSupported") || name.endsWith(u".InvalidArgs"))
        return AXError::attributeUnsupported;
    return AXError::failure;
}

// An AT-SPI object reference: the owning bus name and its object path.
struct ObjectRef {
    QString service;
    QString path;
};

// Reads a D-Bus array of (bus name, object path) structures, as GetChildren returns them.
QList<ObjectRef> objectRefs(const QVariant& value)
{
    QList<ObjectRef> refs;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        ObjectRef ref;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> ref.service >> path;
        argument.endStructure();
        ref.path = path.path();
        refs << ref;
    }
    argument.endArray();
    return refs;
}

// AT-SPI sends states as 32-bit words; the first two are joined low word first, e.g. words {0x1,
// 0x2} give 0x200000001. The value may come still marshalled or already as a list.
quint64 stateMask(const QVariant& value)
{
    QList<uint> words;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> words;
    else
        words = value.value<QList<uint>>();
    quint64 mask = 0;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i)
        mask |= quint64(words.at(i)) << (32 * i);
    return mask;
}

const QString applicationInterface = QStringLiteral("org.a11y.atspi.Application");

// What InsertText's length counts in an application: Qt cuts the text to that many UTF-16 code units; the
// toolkits behind the ATK bridge (GTK, Firefox, Chromium, LibreOffice) read that many UTF-8 bytes. Either
// way a count of code points cuts accented, CJK or emoji text short.
int insertLength(bool countsUtf16, const QString& text)
{
    // e.g. "é" is one UTF-16 unit but two UTF-8 bytes, so the same text gets length 1 for Qt and 2
    // elsewhere.
    return countsUtf16 ? int(text.size()) : int(text.toUtf8().size());
}

// What a target shows for a text it took: the text, perhaps with its runs of white space (a line break in a
// single-line field) turned into its own.
bool landedWhole(const QString& shown, const QString& text)
{
    // e.g. "a\nb" shown as "a b" counts as whole; simplified also trims both ends.
    return shown == text || shown.simplified() == text.simplified();
}

const QString takenBackLine = QStringLiteral("⚠️ The text did not land whole in the field; it was taken back");
}  // namespace

AtspiAccessibility::AtspiAccessibility(std::shared_ptr<X11Connection> connection, std::shared_ptr<Pasteboard> primary)
    : x11(std::move(connection)), selection(std::move(primary))
{
    // With an X connection, synthetic input needs both XInput 2 (version 2.0 asked for) and XTest.
    if (x11) {
        Display* dpy = x11->display();
        int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
        const bool xinput2 = XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error)
                             && XIQueryVersion(dpy, &major, &minor) == Success;
        int testMajor = 0, testMinor = 0;
        const bool xtest = XTestQueryExtension(dpy, &event, &error, &testMajor, &testMinor);
        inputExtensions = xinput2 && xtest;
    }
    // Following the focus from the start makes the first selection check one request long.
    if (accessibilityEnabled())
        connectToBus();
}

AtspiAccessibility::~AtspiAccessibility()
{
    // The name is read first, the connection copy held here is released, and only then is the
    // named connection closed.
    if (bus) {
        const QString name = bus->name();
        bus.reset();
        QDBusConnection::disconnectFromBus(name);
    }
}

bool AtspiAccessibility::accessibilityEnabled() const
{
    QDBusMessage get = QDBusMessage::createMethodCall(statusService, statusPath, propertiesInterface,
                                                      QStringLiteral("Get"));
    get << statusInterface << QStringLiteral("IsEnabled");
    // No answer within the short timeout, or an empty reply, counts as accessibility off.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, sessionTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool AtspiAccessibility::isProcessTrusted()
{
    // Trust means the X input extensions exist, the desktop switch is on and the accessibility bus
    // can be connected, which this call does when needed.
    return inputExtensions && accessibilityEnabled() && connectToBus();
}

bool AtspiAccessibility::promptForTrust()
{
    // Turns the session's switch on itself when it is off, logs only if the bus accepted, and sets
    // GNOME's lasting switch too; the answer is then whatever isProcessTrusted finds.
    if (!accessibilityEnabled()) {
        QDBusMessage set = QDBusMessage::createMethodCall(statusService, statusPath, propertiesInterface,
                                                          QStringLiteral("Set"));
        set << statusInterface << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(set, QDBus::Block, sessionTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            log(switchedOnLine);
        switchOnGnomeAccessibility();
    }
    return isProcessTrusted();
}

bool AtspiAccessibility::connectToBus()
{
    // A live connection is reused, so this is cheap to call before every lookup.
    if (bus && bus->isConnected())
        return true;
    // An address from the environment wins over asking the session bus for one.
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QDBusMessage get = QDBusMessage::createMethodCall(statusService, statusPath, statusService,
                                                                QStringLiteral("GetAddress"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, sessionTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        address = reply.arguments().first().toString();
    }
    // The name carries this object's address, so two instances neither share nor close each
    // other's connection.
    const QString name = QStringLiteral("tevu-atspi-%1").arg(quintptr(this));
    QDBusConnection connection = QDBusConnection::connectToBus(address, name);
    if (!connection.isConnected()) {
        // The name is released after a failed attempt, so a later attempt can register it again.
        QDBusConnection::disconnectFromBus(name);
        return false;
    }
    bus = connection;
    // Focus changes arrive as StateChanged signals from any sender and path on the accessibility
    // bus.
    bus->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                 this, SLOT(stateChanged(QDBusMessage)));
    // Applications only report their focus while someone listens for it.
    const QDeadlineTimer deadline(sessionTimeoutMs);
    const Reply registered = call(registryService, registryPath, registryService, QStringLiteral("RegisterEvent"),
                                  {focusEvent, QStringList(), QString()}, deadline);
    // A registry that rejects the three-argument form as unsupported is asked again with the event
    // name alone; either way the connection counts as made.
    if (registered.error == AXError::attributeUnsupported)
        call(registryService, registryPath, registryService, QStringLiteral("RegisterEvent"), {focusEvent}, deadline);
    return true;
}

void AtspiAccessibility::stateChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // Only the focused state matters: a second argument of 1 means gained, any other value lost.
    if (arguments.size() < 2 || arguments.at(0).toString() != u"focused")
        return;
    // A gain replaces the application's remembered path; a loss removes it only if it is still
    // that path, so a late loss from an old element does not erase a newer focus.
    if (arguments.at(1).toInt() == 1)
        focusedPaths.insert(message.service(), message.path());
    else if (focusedPaths.value(message.service()) == message.path())
        focusedPaths.remove(message.service());
}

AtspiAccessibility::Reply AtspiAccessibility::call(const QString& service, const QString& path,
                                                   const QString& interface, const QString& method,
                                                   const QVariantList& arguments, const QDeadlineTimer& deadline) const
{
    // Without a connection each call fails as apiDisabled; an expired deadline fails as
    // cannotComplete without sending anything.
    if (!bus)
        return {AXError::apiDisabled, {}};
    // Each call waits only for what is left of the shared deadline, so a chain of requests stays
    // in one budget; e.g. with 350 ms and 300 used, the next call waits 50 ms.
    const qint64 remaining = deadline.remainingTime();
    if (remaining == 0)
        return {AXError::cannotComplete, {}};
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus->call(message, QDBus::Block, int(std::max<qint64>(remaining, 1)));
    if (reply.type() == QDBusMessage::ErrorMessage)
        return {errorFor(reply), {}};
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {AXError::failure, {}};
    return {AXError::success, reply.arguments()};
}

AtspiAccessibility::Reply AtspiAccessibility::property(const AccessibleElement& element, const QString& interface,
                                                       const QString& name) const
{
    // Uses a fresh deadline of the element's own timeout and unwraps the variant, so arguments
    // holds the bare value.
    Reply reply = call(element.service, element.path, propertiesInterface, QStringLiteral("Get"), {interface, name},
                       QDeadlineTimer(element.messagingTimeout));
    if (reply.error == AXError::success && !reply.arguments.isEmpty())
        reply.arguments = {reply.arguments.first().value<QDBusVariant>().variant()};
    return reply;
}

QStringList AtspiAccessibility::servicesOf(qint64 processIdentifier, const QDeadlineTimer& deadline, AXError* error)
{
    QStringList services;
    const Reply applications = call(registryService, rootPath, accessibleInterface, QStringLiteral("GetChildren"), {},
                                    deadline);
    // Without the application list, its error is passed out and no service is returned.
    if (applications.error != AXError::success || applications.arguments.isEmpty()) {
        *error = applications.error;
        return services;
    }
    // Each application's process id is asked of the bus daemon once and cached by bus name; one
    // whose id cannot be read is skipped, not treated as an error.
    for (const ObjectRef& application : objectRefs(applications.arguments.first())) {
        if (!processes.contains(application.service)) {
            // Unique bus names are never reused: one question per application and run.
            const Reply pid = call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                   QStringLiteral("org.freedesktop.DBus"),
                                   QStringLiteral("GetConnectionUnixProcessID"), {application.service}, deadline);
            if (pid.error != AXError::success || pid.arguments.isEmpty())
                continue;
            processes.insert(application.service, pid.arguments.first().toLongLong());
        }
        if (processes.value(application.service) == processIdentifier)
            services << application.service;
    }
    return services;
}

std::optional<AccessibleElement> AtspiAccessibility::elementIfFocused(const QString& service, const QString& path,
                                                                      qint64 pid, const QDeadlineTimer& deadline,
                                                                      bool* showing, AXError* error)
{
    // One GetState decides: it tells whether the object is showing, for the search to prune on,
    // and yields an element only when it holds the focus.
    const Reply state = call(service, path, accessibleInterface, QStringLiteral("GetState"), {}, deadline);
    if (state.error != AXError::success || state.arguments.isEmpty()) {
        *error = state.error;
        return std::nullopt;
    }
    const quint64 states = stateMask(state.arguments.first());
    if (showing)
        *showing = AtspiRoles::hasState(states, ATSPI_STATE_SHOWING);
    if (!AtspiRoles::hasState(states, ATSPI_STATE_FOCUSED))
        return std::nullopt;
    // An element keeps its role for its life: asked once.
    const QString key = service + path;
    if (!roles.contains(key)) {
        const Reply role = call(service, path, accessibleInterface, QStringLiteral("GetRole"), {}, deadline);
        if (role.error != AXError::success || role.arguments.isEmpty()) {
            *error = role.error;
            return std::nullopt;
        }
        roles.insert(key, role.arguments.first().toUInt());
    }
    AccessibleElement element;
    element.service = service;
    element.path = path;
    element.processIdentifier = pid;
    element.platformRole = roles.value(key);
    element.platformStates = states;
    element.isTerminal = AtspiRoles::isTerminal(element.platformRole);
    return element;
}

std::optional<AccessibleElement> AtspiAccessibility::searchFocus(const QString& service, qint64 pid,
                                                                 const QDeadlineTimer& deadline, AXError* error)
{
    // Breadth-first from the application's root, visiting at most searchLimit objects; e.g. a
    // root's three showing children are asked before any grandchild.
    std::deque<QString> pending{rootPath};
    for (int visited = 0; !pending.empty() && visited < searchLimit; ++visited) {
        const QString path = pending.front();
        pending.pop_front();
        bool showing = false;
        if (auto element = elementIfFocused(service, path, pid, deadline, &showing, error)) {
            // The focus found once is asked first next time (the dictated text goes where the recording
            // began): one request instead of a walk, until the application reports another focus.
            focusedPaths.insert(service, path);
            return element;
        }
        // A failed state or role question ends the search and is passed out.
        if (*error != AXError::success)
            return std::nullopt;
        // Hidden parts of the interface cannot hold the focus.
        if (!showing && path != rootPath)
            continue;
        const Reply children = call(service, path, accessibleInterface, QStringLiteral("GetChildren"), {}, deadline);
        if (children.error != AXError::success || children.arguments.isEmpty()) {
            *error = children.error;
            return std::nullopt;
        }
        for (const ObjectRef& child : objectRefs(children.arguments.first())) {
            // Children owned by another bus name are not followed.
            if (child.service == service)
                pending.push_back(child.path);
        }
    }
    // Reaching the limit or running out of objects is a plain miss, not an error.
    return std::nullopt;
}

AXResult<AccessibleElement> AtspiAccessibility::focusedElement(qint64 processIdentifier, Duration messagingTimeout)
{
    // One deadline covers the remembered focus, the application lookup and the search together.
    const QDeadlineTimer deadline(messagingTimeout.count());
    AXError error = AXError::success;
    std::optional<AccessibleElement> found;
    if (connectToBus()) {
        // The element that reported the focus last, if its application is known: one request.
        for (auto focus = focusedPaths.cbegin(); !found && focus != focusedPaths.cend(); ++focus) {
            // Only remembered focus paths of applications already known to belong to this process
            // are tried; the others are left to the search.
            if (processes.value(focus.key(), -1) == processIdentifier)
                found = elementIfFocused(focus.key(), focus.value(), processIdentifier, deadline, nullptr, &error);
        }
        // Each further step runs only while nothing is found and no error has occurred, so a
        // failure stops the chain.
        if (!found && error == AXError::success) {
            const QStringList services = servicesOf(processIdentifier, deadline, &error);
            for (const QString& service : services) {
                if (!found && error == AXError::success)
                    found = searchFocus(service, processIdentifier, deadline, &error);
            }
        }
    }
    // When accessibility finds nothing without error and the process owns the selection
    // pasteboard, an element marked by selectionElementPath is returned, whose selection is then
    // read from the pasteboard.
    if (!found && error == AXError::success && selection
        && selection->ownerProcessIdentifier() == std::optional<qint64>(processIdentifier)) {
        found = AccessibleElement{};
        found->path = selectionElementPath;
        found->processIdentifier = processIdentifier;
    }
    // No element and no error is none; no element after an error is failed with that error.
    if (!found)
        return error == AXError::success ? AXResult<AccessibleElement>::none()
                                         : AXResult<AccessibleElement>::failed(error);
    // The caller's timeout stays on the element, so every later request on it gets the same
    // budget.
    found->messagingTimeout = messagingTimeout;
    return AXResult<AccessibleElement>::of(*found);
}

AXResult<QString> AtspiAccessibility::selectedText(const AccessibleElement& element)
{
    // That element's selection is the pasteboard's text; empty or absent reads as none.
    if (isSelectionElement(element)) {
        const std::optional<QString> text = selection ? selection->string() : std::nullopt;
        return text && !text->isEmpty() ? AXResult<QString>::of(*text) : AXResult<QString>::none();
    }
    // A password field's text is never read: its selection reads as empty.
    if (AtspiRoles::isPassword(element.platformRole))
        return AXResult<QString>::none();
    // Reads the first selection only: count, range, then its text. No selection or an empty range
    // gives an empty string, which differs from none.
    const Reply count = call(element.service, element.path, textInterface, QStringLiteral("GetNSelections"), {},
                             QDeadlineTimer(element.messagingTimeout));
    if (count.error != AXError::success || count.arguments.isEmpty())
        return AXResult<QString>::failed(count.error == AXError::success ? AXError::failure : count.error);
    if (count.arguments.first().toInt() <= 0)
        return AXResult<QString>::of(QString());
    const Reply range = call(element.service, element.path, textInterface, QStringLiteral("GetSelection"), {0},
                             QDeadlineTimer(element.messagingTimeout));
    if (range.error != AXError::success || range.arguments.size() < 2)
        return AXResult<QString>::failed(range.error == AXError::success ? AXError::failure : range.error);
    // The ends may come in either order; they are sorted so GetText gets start before end.
    const int start = std::min(range.arguments.at(0).toInt(), range.arguments.at(1).toInt());
    const int end = std::max(range.arguments.at(0).toInt(), range.arguments.at(1).toInt());
    if (start == end)
        return AXResult<QString>::of(QString());
    const Reply text = call(element.service, element.path, textInterface, QStringLiteral("GetText"), {start, end},
                            QDeadlineTimer(element.messagingTimeout));
    if (text.error != AXError::success || text.arguments.isEmpty())
        return AXResult<QString>::failed(text.error == AXError::success ? AXError::failure : text.error);
    return AXResult<QString>::of(text.arguments.first().toString());
}

AXResult<QString> AtspiAccessibility::role(const AccessibleElement& element)
{
    if (isSelectionElement(element))
        return AXResult<QString>::of(AXRole::textArea);
    return AXResult<QString>::of(AtspiRoles::productRole(element.platformRole, element.platformStates));
}

AXResult<QString> AtspiAccessibility::value(const AccessibleElement& element)
{
    if (isSelectionElement(element) || AtspiRoles::isPassword(element.platformRole))
        return AXResult<QString>::failed(AXError::attributeUnsupported);
    // An end offset of -1 asks for the whole text.
    const Reply text = call(element.service, element.path, textInterface, QStringLiteral("GetText"), {0, -1},
                            QDeadlineTimer(element.messagingTimeout));
    if (text.error != AXError::success)
        return AXResult<QString>::failed(text.error);
    return text.arguments.isEmpty() ? AXResult<QString>::none() : AXResult<QString>::of(text.arguments.first().toString());
}

AXResult<bool> AtspiAccessibility::isSelectedTextSettable(const AccessibleElement& element)
{
    if (isSelectionElement(element))
        return AXResult<bool>::of(false);
    const Reply interfaces = call(element.service, element.path, accessibleInterface, QStringLiteral("GetInterfaces"),
                                  {}, QDeadlineTimer(element.messagingTimeout));
    if (interfaces.error != AXError::success || interfaces.arguments.isEmpty())
        return AXResult<bool>::failed(interfaces.error == AXError::success ? AXError::failure : interfaces.error);
    // Settable only when the object both offers EditableText and carries the editable state;
    // either alone is not enough.
    return AXResult<bool>::of(interfaces.arguments.first().toStringList().contains(editableTextInterface)
                              && AtspiRoles::hasState(element.platformStates, ATSPI_STATE_EDITABLE));
}

// Asks the application root's ToolkitName once per bus name and caches it; only a toolkit named
// Qt, in any case, counts UTF-16. A failed read is not cached and answers false, meaning UTF-8
// bytes.
bool AtspiAccessibility::countsUtf16(const QString& service, Duration timeout)
{
    if (const auto known = utf16Services.constFind(service); known != utf16Services.cend())
        return *known;
    AccessibleElement application;
    application.service = service;
    application.path = rootPath;
    application.messagingTimeout = timeout;
    const Reply toolkit = property(application, applicationInterface, QStringLiteral("ToolkitName"));
    if (toolkit.error != AXError::success || toolkit.arguments.isEmpty())
        return false;  // asked again next time
    const bool qt = toolkit.arguments.first().toString().compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0;
    utf16Services.insert(service, qt);
    return qt;
}

std::optional<int> AtspiAccessibility::characterCount(const AccessibleElement& element) const
{
    const Reply count = property(element, textInterface, QStringLiteral("CharacterCount"));
    if (count.error != AXError::success || count.arguments.isEmpty())
        return std::nullopt;
    return count.arguments.first().toInt();
}

std::optional<QString> AtspiAccessibility::textBetween(const AccessibleElement& element, int start, int end) const
{
    // An empty or reversed range is an empty string, without a request.
    if (start >= end)
        return QString();
    const Reply text = call(element.service, element.path, textInterface, QStringLiteral("GetText"), {start, end},
                            QDeadlineTimer(element.messagingTimeout));
    if (text.error != AXError::success || text.arguments.isEmpty())
        return std::nullopt;
    return text.arguments.first().toString();
}

AXError AtspiAccessibility::setSelectedText(const AccessibleElement& element, const QString& text)
{
    if (isSelectionElement(element))
        return AXError::attributeUnsupported;
    const auto bounded = [&] { return QDeadlineTimer(element.messagingTimeout); };
    const auto request = [&](const QString& interface, const QString& method, const QVariantList& arguments) {
        return call(element.service, element.path, interface, method, arguments, bounded());
    };
    const Reply count = request(textInterface, QStringLiteral("GetNSelections"), {});
    if (count.error != AXError::success || count.arguments.isEmpty())
        return count.error == AXError::success ? AXError::failure : count.error;
    // -1 marks no selection; the caret position is then used and the insertion replaces nothing.
    int start = -1;
    int end = -1;
    if (count.arguments.first().toInt() > 0) {
        const Reply range = request(textInterface, QStringLiteral("GetSelection"), {0});
        if (range.error != AXError::success || range.arguments.size() < 2)
            return range.error == AXError::success ? AXError::failure : range.error;
        start = std::min(range.arguments.at(0).toInt(), range.arguments.at(1).toInt());
        end = std::max(range.arguments.at(0).toInt(), range.arguments.at(1).toInt());
    }
    if (start < 0) {
        const Reply caret = property(element, textInterface, QStringLiteral("CaretOffset"));
        if (caret.error != AXError::success || caret.arguments.isEmpty())
            return caret.error == AXError::success ? AXError::failure : caret.error;
        // A negative caret offset is treated as 0.
        start = end = std::max(0, caret.arguments.first().toInt());
    }
    // What is needed to check the insertion and, when it did not land whole, to put the field back.
    const std::optional<QString> replaced = textBetween(element, start, end);
    const std::optional<int> countBefore = characterCount(element);
    // Without the old text and the length before, the result could be neither checked nor undone,
    // so nothing is changed.
    if (!replaced || !countBefore)
        return AXError::cannotComplete;
    // A selection is deleted first; an insertion at the caret skips this.
    if (start != end) {
        const Reply deleted = request(editableTextInterface, QStringLiteral("DeleteText"), {start, end});
        if (deleted.error != AXError::success)
            return deleted.error;
    }
    const bool utf16 = countsUtf16(element.service, element.messagingTimeout);
    const Reply inserted =
        request(editableTextInterface, QStringLiteral("InsertText"), {start, text, insertLength(utf16, text)});

    // Checked whatever the reply said: one that timed out may have come after the target acted.
    const std::optional<int> countAfter = characterCount(element);
    // When the length after cannot be read, the reply alone decides: an error is passed on, and an
    // InsertText result of false is failure.
    if (!countAfter) {
        if (inserted.error != AXError::success)
            return inserted.error;
        return !inserted.arguments.isEmpty() && !inserted.arguments.first().toBool() ? AXError::failure
                                                                                     : AXError::success;
    }
    // Added characters are after minus (before minus the replaced length); e.g. a 10-character
    // field with offsets 2 to 5 selected and "hello" inserted gives 12 − (10 − 3) = 5, and the 5
    // characters from offset 2 are compared with the text.
    const int added = *countAfter - (*countBefore - (end - start));
    // A negative count reads an empty range.
    const std::optional<QString> landed = textBetween(element, start, start + std::max(added, 0));
    if (landed && landedWhole(*landed, text)) {
        // The caret goes after the text, as after typing it.
        request(textInterface, QStringLiteral("SetCaretOffset"), {start + added});
        return AXError::success;
    }

    // Part of the text, or something else, went in: the field goes back as it was, so that the paste that
    // follows puts the text there whole, and once.
    log(takenBackLine);
    // Only what was added is removed; with nothing added, only the old text needs putting back.
    if (added > 0)
        request(editableTextInterface, QStringLiteral("DeleteText"), {start, start + added});
    // The replaced text goes back and is selected again; with no selection, the caret returns to
    // where it was.
    if (!replaced->isEmpty()) {
        request(editableTextInterface, QStringLiteral("InsertText"), {start, *replaced, insertLength(utf16, *replaced)});
        request(textInterface, QStringLiteral("SetSelection"), {0, start, end});
    } else {
        request(textInterface, QStringLiteral("SetCaretOffset"), {start});
    }
    // Failure is reported even when InsertText said success, since the text did not land whole; a
    // reply error is passed on as it was.
    return inserted.error == AXError::success ? AXError::failure : inserted.error;
}

}  // namespace tevu
