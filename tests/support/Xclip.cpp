/*
 * Runs the xclip command-line tool as a second selection client, so tests can have an outside
 * program own a selection or read one. take() starts an xclip that reads the data on its standard
 * input and keeps serving the selection; every such process is tracked in owners until the
 * destructor stops it. finishedTransfers() reads what one owner has written to its error channel
 * so far and counts its completed transfers. read() runs a one-shot reader while a local event
 * loop turns, so this process can still answer if it owns the selection itself.
 */
#include "Xclip.h"

#include <QEventLoop>
#include <QTimer>

#include <cctype>

namespace tevu::test {

Xclip::~Xclip()
{
    for (const auto& owner : owners) {
        owner->terminate();
        owner->waitForFinished(5000);
    }
}

QProcess* Xclip::take(const QString& selection, const QByteArray& data, const QString& type)
{
    auto xclip = std::make_shared<QProcess>();
    owners << xclip;
    // Verbose: it says on its error channel when a transfer has ended.
    QStringList arguments{"-verbose", "-selection", selection, "-i"};
    if (!type.isEmpty())
        arguments << "-t" << type;
    xclip->start(QStringLiteral("xclip"), arguments);
    xclip->waitForStarted(5000);
    xclip->write(data);
    xclip->closeWriteChannel();
    return xclip.get();
}

int Xclip::finishedTransfers(QProcess* owner)
{
    // It announces the request it waits for next: "Waiting for selection request number N".
    static const QByteArray waiting = "Waiting for selection request number ";
    // Kept per owner across calls because readAllStandardError() drains the channel; the
    // announcement can also arrive split over two reads.
    QByteArray& text = said[owner];
    text += owner->readAllStandardError();
    const qsizetype last = text.lastIndexOf(waiting);
    if (last < 0)
        return 0;
    const qsizetype from = last + waiting.size();
    qsizetype to = from;
    while (to < text.size() && std::isdigit(static_cast<unsigned char>(text.at(to))))
        ++to;
    // The announced number is one past the transfers already served: "number 3" means two have
    // ended. With no digits after the text, toInt() gives 0 and the result is -1.
    return text.mid(from, to - from).toInt() - 1;
}

QByteArray Xclip::read(const QString& selection, const QString& type)
{
    QProcess xclip;
    QStringList arguments{"-selection", selection, "-o"};
    if (!type.isEmpty())
        arguments << "-t" << type;
    QEventLoop loop;
    QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);  // a loaded machine
    xclip.start(QStringLiteral("xclip"), arguments);
    loop.exec();
    return xclip.state() == QProcess::NotRunning ? xclip.readAllStandardOutput() : QByteArray("(xclip did not finish)");
}

}  // namespace tevu::test
