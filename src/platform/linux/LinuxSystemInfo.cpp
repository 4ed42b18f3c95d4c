/*
 * Reads small system facts shown while the user types: battery level and charging, the IPv4
 * address of the default-route interface, file system space, and the active Wi-Fi network's name.
 * D-Bus reads are blocking system-bus calls with a 300 ms limit, so a slow service gives an empty
 * answer instead of a long wait. The other facts come from /sys, /proc and libc.
 * batteryFromPowerSupplies and defaultRouteInterface take a folder root and route-table text as
 * arguments, separate from the live reads that feed them. An empty result means unknown.
 */
#include "LinuxSystemInfo.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/statvfs.h>

#include <cmath>
#include <limits>

namespace tevu {

namespace {

// A fact shown while the user types: a service that does not answer this fast counts as absent.
constexpr int answerTimeoutMs = 300;

const QString upower = QStringLiteral("org.freedesktop.UPower");
const QString networkManager = QStringLiteral("org.freedesktop.NetworkManager");

// Returns nullopt when the system bus is not connected, the call fails or times out, or the reply
// carries no argument. Otherwise it returns the unwrapped variant, which may still be invalid.
std::optional<QVariant> dbusProperty(const QString& service, const QString& path, const QString& interface, const QString& name)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, answerTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// Returns the first line, up to 255 bytes, trimmed. It is empty when the file cannot be opened, so
// an unreadable file matches none of the values callers compare against.
QString readLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

}  // namespace

// Walks the supply folders in name order. The first non-Device battery with a readable capacity
// sets the level, and later batteries are skipped. Charging needs a battery plus either its own
// Charging or Full status, or any other supply online. For example, BAT0 at 80 and Discharging
// with AC online = 1 gives level 80, charging.
BatteryStatus LinuxSystemInfo::batteryFromPowerSupplies(const QString& root)
{
    BatteryStatus status;
    bool batteryFound = false, external = false;
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = root + u'/' + name + u'/';
        const QString type = readLine(folder + QStringLiteral("type"));
        if (type == QLatin1String("Battery")) {
            // A peripheral's battery (a mouse, a headset) says nothing about the machine's power.
            if (readLine(folder + QStringLiteral("scope")) == QLatin1String("Device") || batteryFound)
                continue;
            bool ok = false;
            const int capacity = readLine(folder + QStringLiteral("capacity")).toInt(&ok);
            if (!ok)
                continue;
            batteryFound = true;
            status.level = capacity;
            const QString state = readLine(folder + QStringLiteral("status"));
            external = external || state == QLatin1String("Charging") || state == QLatin1String("Full");
        } else if (readLine(folder + QStringLiteral("online")) == QLatin1String("1")) {
            external = true;  // Mains, USB and the like
        }
    }
    status.charging = batteryFound && external;
    return status;
}

BatteryStatus LinuxSystemInfo::batteryStatus()
{
    // UPower's combined display device is tried first. If it is present and has a percentage, the
    // level is rounded (79.6 becomes 80), and charging is set only when OnBattery answered false;
    // an unanswered OnBattery counts as not charging.
    const QString display = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
    const QString device = QStringLiteral("org.freedesktop.UPower.Device");
    const std::optional<QVariant> present = dbusProperty(upower, display, device, QStringLiteral("IsPresent"));
    if (present && present->toBool()) {
        const std::optional<QVariant> percentage = dbusProperty(upower, display, device, QStringLiteral("Percentage"));
        const std::optional<QVariant> onBattery =
            dbusProperty(upower, QStringLiteral("/org/freedesktop/UPower"), upower, QStringLiteral("OnBattery"));
        if (percentage)
            return {int(std::lround(percentage->toDouble())), onBattery && !onBattery->toBool()};
    }
    if (present)  // UPower answered: there is no battery
        return {};
    // The sysfs walk is used only when UPower did not answer at all.
    return batteryFromPowerSupplies(QStringLiteral("/sys/class/power_supply"));
}

QString LinuxSystemInfo::defaultRouteInterface(const QString& routeTable)
{
    // Keeps rows with the up flag (bit 0x1) and an all-zero destination and mask, meaning default
    // routes. The lowest metric wins and ties keep the earlier row, so eth0 at metric 100 beats
    // wlan0 at 600.
    QString best;
    qint64 bestMetric = std::numeric_limits<qint64>::max();
    const QStringList lines = routeTable.split(u'\n', Qt::SkipEmptyParts);
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line names the columns.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        // Rows with fewer than eight tab-separated fields are skipped.
        if (fields.size() < 8)
            continue;
        bool ok = false;
        // Flags are hexadecimal and the metric is decimal. A row where either fails to parse is
        // skipped.
        const uint flags = fields.at(3).trimmed().toUInt(&ok, 16);
        const bool up = ok && (flags & 0x1);
        const qint64 metric = fields.at(6).trimmed().toLongLong(&ok);
        if (!up || !ok || fields.at(1).trimmed() != QLatin1String("00000000")
            || fields.at(7).trimmed() != QLatin1String("00000000"))
            continue;
        if (metric < bestMetric) {
            bestMetric = metric;
            best = fields.at(0).trimmed();
        }
    }
    return best;
}

QString LinuxSystemInfo::localIPAddress()
{
    // Returns empty when the route table is unreadable, there is no default route, or getifaddrs
    // fails. Only IPv4 addresses are considered.
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly))
        return {};
    const QString interface = defaultRouteInterface(QString::fromLatin1(routes.readAll()));
    if (interface.isEmpty())
        return {};
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    QString address;
    // Several addresses on the interface: the last one listed wins.
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || interface != QLatin1String(entry->ifa_name))
            continue;
        char host[NI_MAXHOST] = {};
        // sizeof(sockaddr_in) is correct because only AF_INET entries reach here. NI_NUMERICHOST
        // yields the dotted form without a name lookup.
        if (::getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
            address = QString::fromLatin1(host);
    }
    ::freeifaddrs(list);
    return address;
}

std::optional<StorageSpace> LinuxSystemInfo::storage(const QString& path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Both counts are widened to 64 bits before multiplying; 1000 blocks of 4096 bytes gives
    // 4,096,000. Available space uses f_bavail, the part open to unprivileged users.
    return StorageSpace{quint64(info.f_blocks) * info.f_frsize, quint64(info.f_bavail) * info.f_frsize};
}

QString LinuxSystemInfo::wifiNetwork()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return {};
    // Each property read below is a separate blocking call of up to 300 ms, so the total time
    // grows with the number of devices.
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(networkManager, QStringLiteral("/org/freedesktop/NetworkManager"), networkManager,
                                       QStringLiteral("GetDevices")),
        QDBus::Block, answerTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    constexpr uint wifiDevice = 2;
    const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
    for (const QDBusObjectPath& device : qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().first())) {
        const std::optional<QVariant> type = dbusProperty(networkManager, device.path(), deviceInterface, QStringLiteral("DeviceType"));
        if (!type || type->toUInt() != wifiDevice)
            continue;
        const std::optional<QVariant> accessPoint = dbusProperty(networkManager, device.path(), deviceInterface
                                                                 + QStringLiteral(".Wireless"),
                                                             QStringLiteral("ActiveAccessPoint"));
        const QString accessPointPath = accessPoint ? accessPoint->value<QDBusObjectPath>().path() : QString();
        // An active access point of "/" means the device is not connected.
        if (accessPointPath.isEmpty() || accessPointPath == QLatin1String("/"))
            continue;
        const std::optional<QVariant> ssid = dbusProperty(networkManager, accessPointPath,
                                                      QStringLiteral("org.freedesktop.NetworkManager.AccessPoint"),
                                                      QStringLiteral("Ssid"));
        // The first non-empty SSID wins, and its raw bytes are read as UTF-8.
        if (ssid && !ssid->toByteArray().isEmpty())
            return QString::fromUtf8(ssid->toByteArray());
    }
    return {};
}

}  // namespace tevu
