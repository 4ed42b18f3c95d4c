#include "X11KeyGrab.h"

#include "KeyHolderMessages.h"
#include "X11Connection.h"
#include "X11KeyTable.h"
#include "X11TypedKeys.h"
#include "XkbKeymap.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tevu {

namespace {

using namespace keyholder;

const QString holderName = QStringLiteral("tevu-key-holder");

Chord chordOf(const X11KeyGrab::Keys& keys)
{
    Chord chord;
    chord.keycode = keys.keycode;
    chord.modifiers = keys.modifiers;
    for (quint32 variant : keys.variants) {
        if (chord.variantCount < std::size(chord.variants))
            chord.variants[chord.variantCount++] = variant;
    }
    chord.escape = keys.escape;
    return chord;
}

Message request(Kind kind, quint64 value = 0)
{
    Message message;
    message.kind = kind;
    message.value = value;
    return message;
}

Message request(Kind kind, const X11KeyGrab::Keys& keys)
{
    Message message = request(kind);
    message.chord = chordOf(keys);
    return message;
}

}  // namespace

// tevu's side of the key holder: starts the program, asks it and hears from it (main thread).
class X11KeyGrab::Holder final {
public:
    struct Answer {
        Message message;
        QList<X11TypedKeys::Raw> keys;
    };

    Holder(X11KeyGrab& owner, const QString& program, std::chrono::milliseconds holdLimit) : owner(&owner)
    {
        int sockets[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
            return;
        // The holder finds its end as descriptor 3 (a copy, without close-on-exec) and no other of ours.
        int theirs = sockets[1];
        if (theirs == holderSocket) {
            theirs = ::fcntl(sockets[1], F_DUPFD_CLOEXEC, holderSocket + 1);
            ::close(sockets[1]);
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, theirs, holderSocket);
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // A session of its own: the terminal's Ctrl+Z (and its Ctrl+C, its hang-up) reach tevu's process group
        // only, and the holder, which must run while tevu is stopped, never writes to a terminal that could
        // stop it. Signals as a fresh program has them, whatever tevu blocks or ignores.
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        sigset_t none;
        sigset_t all;
        ::sigemptyset(&none);
        ::sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &all);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const QByteArray path = QFile::encodeName(program);
        const QByteArray socketArgument = QByteArray::number(holderSocket);
        const QByteArray limitArgument = QByteArray::number(qint64(holdLimit.count()));
        const QByteArray ownerArgument = QByteArray::number(qint64(::getpid()));
        char* const arguments[] = {const_cast<char*>(path.constData()), const_cast<char*>(socketArgument.constData()),
                                   const_cast<char*>(limitArgument.constData()),
                                   const_cast<char*>(ownerArgument.constData()), nullptr};
        // posix_spawn does not copy tevu's memory map, as a fork would: a millisecond, not ten, at the start.
        const int failed = ::posix_spawn(&pid, path.constData(), &actions, &attributes, arguments, environ);
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(theirs);
        if (failed) {
            log(QStringLiteral("⚠️ Ctrl+Space cannot be taken: ") + program + QStringLiteral(" did not start (")
                + QString::fromLocal8Bit(std::strerror(failed)) + u')');
            pid = 0;
            ::close(sockets[0]);
            return;
        }
        socket = sockets[0];
        notifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { readMessages(); });
    }

    ~Holder()
    {
        if (socket < 0)
            return;
        notifier.reset();
        // The holder gives back what it grabbed and ends when our end closes.
        ::close(socket);
        socket = -1;
        end(std::chrono::milliseconds(1000));
    }

    bool isRunning() const { return socket >= 0; }

    // Asks and waits for the answer; the messages that come before it are handled once the event loop
    // turns. None when the holder is gone or did not answer in time (it is ended then).
    std::optional<Answer> ask(const Message& question)
    {
        if (socket < 0)
            return std::nullopt;
        if (::send(socket, &question, sizeof question, MSG_NOSIGNAL) != ssize_t(sizeof question)) {
            lose();
            return std::nullopt;
        }
        QDeadlineTimer deadline(answerWait);
        for (;;) {
            pollfd ready{socket, POLLIN, 0};
            const int polled = ::poll(&ready, 1, int(deadline.remainingTime()));
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled <= 0) {
                log(QStringLiteral("⚠️ The key holder did not answer within %1 s: it was ended")
                        .arg(answerWait.count() / 1000.0));
                lose();
                return std::nullopt;
            }
            std::optional<Answer> received = receive();
            if (!received) {
                lose();
                return std::nullopt;
            }
            if (received->message.kind == Kind::answer)
                return received;
            handle(received->message);
        }
    }

    bool holding = false;

private:
    // One message; none at the end of the stream (or a broken one).
    std::optional<Answer> receive()
    {
        std::vector<char> packet(maxPacket);
        const ssize_t size = ::recv(socket, packet.data(), packet.size(), 0);
        if (size < ssize_t(sizeof(Message)))
            return std::nullopt;
        Answer answer;
        std::memcpy(&answer.message, packet.data(), sizeof(Message));
        holding = answer.message.holding != 0;
        const size_t count = (size_t(size) - sizeof(Message)) / sizeof(Key);
        answer.keys.reserve(qsizetype(count));
        for (size_t i = 0; i < count; ++i) {
            Key key;
            std::memcpy(&key, packet.data() + sizeof(Message) + i * sizeof(Key), sizeof key);
            answer.keys.append({key.press != 0, key.keycode, key.state});
        }
        return answer;
    }

    void readMessages()
    {
        for (;;) {
            pollfd ready{socket, POLLIN, 0};
            if (socket < 0 || ::poll(&ready, 1, 0) <= 0)
                return;
            const std::optional<Answer> received = receive();
            if (!received) {
                lose();
                return;
            }
            handle(received->message);
        }
    }

    // What the holder says on its own reaches the owner once the event loop turns, also while it waits for
    // an answer.
    void handle(const Message& message)
    {
        X11KeyGrab* grab = owner;
        const quint64 value = message.value;
        switch (message.kind) {
        case Kind::pressed:
            QMetaObject::invokeMethod(grab, [grab, value] { grab->chordPressed(quint32(value)); }, Qt::QueuedConnection);
            return;
        case Kind::focused:
            QMetaObject::invokeMethod(grab, [grab, value] { grab->windowFocused(value); }, Qt::QueuedConnection);
            return;
        default:
            return;
        }
    }

    void lose()
    {
        if (socket < 0)
            return;
        notifier.reset();
        ::close(socket);
        socket = -1;
        holding = false;
        // Its end frees whatever it grabbed.
        end(std::chrono::milliseconds(0));
        X11KeyGrab* grab = owner;
        QMetaObject::invokeMethod(grab, [grab] { grab->holderLost(); }, Qt::QueuedConnection);
    }

    // Waits for the holder to end, `grace` at most, then ends it.
    void end(std::chrono::milliseconds grace)
    {
        if (pid <= 0)
            return;
        const int exited = int(::syscall(SYS_pidfd_open, pid, 0));
        if (exited >= 0) {
            pollfd ready{exited, POLLIN, 0};
            while (::poll(&ready, 1, int(grace.count())) < 0 && errno == EINTR) {
            }
            ::close(exited);
        }
        if (::waitpid(pid, nullptr, WNOHANG) != pid) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        pid = 0;
    }

    static constexpr int holderSocket = 3;

    X11KeyGrab* owner;
    pid_t pid = 0;
    int socket = -1;
    std::unique_ptr<QSocketNotifier> notifier;
};

X11KeyGrab::X11KeyGrab(std::shared_ptr<X11Connection> connection, std::shared_ptr<XkbKeymap> keymap,
                       std::chrono::milliseconds holdLimit)
    : connection(std::move(connection)), keymap(std::move(keymap)), holdLimit(holdLimit)
{
    if (!this->connection)
        return;
    if (!this->keymap)
        this->keymap = std::make_shared<XkbKeymap>(this->connection);
    typing = std::make_unique<X11TypedKeys>(*this->keymap);
    startHolder();
}

X11KeyGrab::~X11KeyGrab()
{
    forgetHandOver();
}

QString X11KeyGrab::holderProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + u'/' + holderName;
#ifdef TEVU_KEY_HOLDER_BUILT
    if (!QFileInfo(beside).isExecutable())
        return QStringLiteral(TEVU_KEY_HOLDER_BUILT);
#endif
    return beside;
}

void X11KeyGrab::startHolder()
{
    const QString program = holderProgram();
    if (!QFileInfo(program).isExecutable()) {
        log(QStringLiteral("⚠️ Ctrl+Space cannot be taken: ") + program + QStringLiteral(" is missing"));
        holder.reset();
        return;
    }
    holder = std::make_unique<Holder>(*this, program, holdLimit);
}

void X11KeyGrab::holderLost()
{
    forgetHandOver();
    if (holder && holder->isRunning())
        return;
    holder.reset();
    if (!grabbed)
        return;
    const KeyChord chord = *grabbed;
    grabbed.reset();
    if (restarts >= holderRestarts) {
        log(QStringLiteral("⚠️ The key holder ended: Ctrl+Space goes to the other programs now"));
        return;
    }
    ++restarts;
    // grab() starts a new holder.
    log(grab(chord) ? QStringLiteral("The key holder ended: a new one holds Ctrl+Space")
                    : QStringLiteral("⚠️ The key holder ended: Ctrl+Space goes to the other programs now"));
}

quint32 X11KeyGrab::maskFor(ModifierFlags flags) const
{
    quint32 mask = 0;
    const std::pair<ModifierFlag, ModifierRole> roles[] = {{ModifierFlag::shift, ModifierRole::shift},
                                                           {ModifierFlag::control, ModifierRole::control},
                                                           {ModifierFlag::option, ModifierRole::option},
                                                           {ModifierFlag::command, ModifierRole::command}};
    for (const auto& [flag, role] : roles) {
        // A role that several modifier bits play (Alt on Mod1, AltGr on Mod5) is grabbed with its lowest
        // bit alone: X matches a grab's modifiers exactly, so all of them together would match no press.
        const quint32 bits = keymap->modifierMask(role);
        if (flags.testFlag(flag))
            mask |= bits & (~bits + 1);
    }
    return mask;
}

ModifierFlags X11KeyGrab::flagsFor(quint32 state) const
{
    ModifierFlags flags;
    const std::pair<ModifierRole, ModifierFlag> roles[] = {{ModifierRole::shift, ModifierFlag::shift},
                                                           {ModifierRole::control, ModifierFlag::control},
                                                           {ModifierRole::option, ModifierFlag::option},
                                                           {ModifierRole::command, ModifierFlag::command},
                                                           {ModifierRole::capsLock, ModifierFlag::capsLock}};
    for (const auto& [role, flag] : roles) {
        const quint32 mask = keymap->modifierMask(role);
        if (mask && (state & mask))
            flags |= flag;
    }
    return flags;
}

std::optional<X11KeyGrab::Keys> X11KeyGrab::keysFor(const KeyChord& chord) const
{
    if (!connection)
        return std::nullopt;
    Display* dpy = connection->display();
    const std::optional<quint32> keysym = X11KeyTable::keysymForKeyCode(chord.keyCode);
    const ::KeyCode keycode = keysym ? XKeysymToKeycode(dpy, *keysym) : 0;
    const quint32 modifiers = maskFor(chord.modifiers);
    if (!keycode || (chord.modifiers && !modifiers))
        return std::nullopt;
    // Caps Lock and Num Lock are part of X's modifier state: grab every combination of them.
    const quint32 capsLock = LockMask;
    const quint32 numLock = XkbKeysymToModifiers(dpy, XK_Num_Lock);
    QList<quint32> variants{0, capsLock};
    if (numLock && numLock != capsLock)
        variants << numLock << (capsLock | numLock);
    return Keys{keycode, modifiers, variants, XKeysymToKeycode(dpy, XK_Escape)};
}

bool X11KeyGrab::grab(const KeyChord& chord)
{
    release();
    const std::optional<Keys> keys = keysFor(chord);
    if (!keys)
        return false;
    if (!holder || !holder->isRunning())
        startHolder();
    const std::optional<Holder::Answer> answer = holder ? holder->ask(request(Kind::grab, *keys)) : std::nullopt;
    if (!answer || !answer->message.value)
        return false;
    grabbed = chord;
    return true;
}

bool X11KeyGrab::isHeldElsewhere(const KeyChord& chord)
{
    if (grabbed && *grabbed == chord)
        return false;  // a second grab of our own chord would succeed, and ungrabbing it would drop ours
    const std::optional<Keys> keys = keysFor(chord);
    const std::optional<Holder::Answer> answer =
        keys && holder ? holder->ask(request(Kind::heldElsewhere, *keys)) : std::nullopt;
    return answer && answer->message.value;
}

void X11KeyGrab::release()
{
    if (!grabbed)
        return;
    forgetHandOver();
    if (holder)
        holder->ask(request(Kind::ungrab));
    grabbed.reset();
}

void X11KeyGrab::handHeldKeysTo(quint64 window)
{
    forgetHandOver();
    QWindow* qtWindow = nullptr;
    for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
        if (candidate->handle() && quint64(candidate->winId()) == window)
            qtWindow = candidate;
    }
    if (!qtWindow || !holder)
        return;
    const std::optional<Holder::Answer> answer = holder->ask(request(Kind::handTo, window));
    if (!answer || !answer->message.value)
        return;
    handOver = HandOver{window, qtWindow, false, {}};
    // Qt hears of the focus after the server: the window's field takes keys once Qt calls it active.
    handOver->activated = connect(qtWindow, &QWindow::activeChanged, this, &X11KeyGrab::deliverWhenReady,
                                  Qt::QueuedConnection);
}

void X11KeyGrab::dropHeldKeys()
{
    forgetHandOver();
    if (holder)
        holder->ask(request(Kind::drop));
}

void X11KeyGrab::forgetHandOver()
{
    if (handOver)
        disconnect(handOver->activated);
    handOver.reset();
}

void X11KeyGrab::windowFocused(quint64 window)
{
    if (!handOver || handOver->window != window)
        return;
    handOver->serverFocused = true;
    deliverWhenReady();
}

void X11KeyGrab::deliverWhenReady()
{
    if (!handOver || !handOver->serverFocused || !handOver->qtWindow || !handOver->qtWindow->isActive())
        return;
    const QPointer<QWindow> window = handOver->qtWindow;
    forgetHandOver();
    const std::optional<Holder::Answer> taken = holder ? holder->ask(request(Kind::take)) : std::nullopt;
    if (!taken)
        return;
    qsizetype unfinished = 0;
    const QList<X11TypedKeys::Typed> typed = typing->type(taken->keys, &unfinished);
    for (const X11TypedKeys::Typed& key : typed) {
        // A key before these may have closed the window (Return, Escape): the rest was typed for it.
        if (!window || !window->isVisible())
            break;
        QKeyEvent event(key.type, key.key, key.modifiers, key.keycode, key.keysym, key.state, key.text);
        QGuiApplication::sendEvent(window, &event);
    }
    if (holder)
        holder->ask(request(Kind::finish, quint64(window && window->isVisible() ? unfinished : 0)));
}

bool X11KeyGrab::isHoldingKeyboard() const
{
    return holder && holder->holding;
}

void X11KeyGrab::chordPressed(quint32 state)
{
    if (!grabbed)
        return;
    KeyEvent key;
    key.type = KeyEvent::Type::keyDown;
    key.keyCode = grabbed->keyCode;
    key.modifierFlags = flagsFor(state);
    if (const std::optional<quint32> keysym = X11KeyTable::keysymForKeyCode(grabbed->keyCode))
        key.characters = key.charactersIgnoringModifiers = X11KeyTable::text(*keysym);
    Q_EMIT pressed(key);
}

}  // namespace tevu
