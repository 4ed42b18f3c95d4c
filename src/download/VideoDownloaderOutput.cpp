// The downloader's values and texts, the arguments of a download and the reading of the tool's output:
// plain functions, without a process or the event loop.
#include "VideoDownloader.h"

#include "download/ToolOutputLines.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tevu {

namespace {

// Matches the literal word that the progress template in downloadArguments puts first, so
// parseOutputLine can tell progress lines apart from every other line of output.
const QString progressPrefix = QStringLiteral("PROGRESS");
const QString tab = QStringLiteral("\t");
const QString separator = QStringLiteral(" · ");

// The ffmpeg hint in the words of this system's package manager.
QString ffmpegInstallAdvice()
{
    // The command is found once per process (see ffmpegInstallCommand), so every later hint reuses
    // the same text.
    const QString command = VideoDownloader::ffmpegInstallCommand();
    if (command.isEmpty())
        return QStringLiteral("Install it with your package manager.");
    return QStringLiteral("Install it with your package manager (%1).").arg(command);
}

// Empty for best and for both audio qualities, so formatArguments then builds selectors with no
// height limit.
QString heightFilter(VideoDownloader::Quality quality)
{
    switch (quality) {
    case VideoDownloader::Quality::p1080:
        return QStringLiteral("[height<=1080]");
    case VideoDownloader::Quality::p720:
        return QStringLiteral("[height<=720]");
    case VideoDownloader::Quality::p480:
        return QStringLiteral("[height<=480]");
    default:
        return {};
    }
}

}  // namespace

// The panel's order; quality() also scans this list, so a value missing here could never be read
// back from its raw text.
const QList<VideoDownloader::Quality> VideoDownloader::allQualities{Quality::best, Quality::p1080, Quality::p720,
                                                                     Quality::p480, Quality::audioM4A, Quality::audioMP3};

QString VideoDownloader::rawValue(Quality quality)
{
    switch (quality) {
    case Quality::best:
        return QStringLiteral("best");
    case Quality::p1080:
        return QStringLiteral("p1080");
    case Quality::p720:
        return QStringLiteral("p720");
    case Quality::p480:
        return QStringLiteral("p480");
    case Quality::audioM4A:
        return QStringLiteral("audioM4A");
    case Quality::audioMP3:
        return QStringLiteral("audioMP3");
    }
    // Reached only for a value outside the enum, which gives an empty raw value that quality()
    // never matches.
    return {};
}

// Reverses rawValue by scanning allQualities: "p720" gives p720, while an unknown or empty text
// gives none.
std::optional<VideoDownloader::Quality> VideoDownloader::quality(const QString& raw)
{
    for (const Quality candidate : allQualities) {
        if (rawValue(candidate) == raw)
            return candidate;
    }
    return std::nullopt;
}

QString VideoDownloader::ffmpegInstallCommand()
{
    // The lambda runs on the first call only. The first executable manager in this order wins, so
    // a system with both apt and dnf gets the apt command.
    static const QString command = [] {
        const std::pair<const char*, const char*> managers[] = {
            {"/usr/bin/apt", "sudo apt install ffmpeg"},
            {"/usr/bin/dnf", "sudo dnf install ffmpeg"},
            {"/usr/bin/pacman", "sudo pacman -S ffmpeg"},
            {"/usr/bin/zypper", "sudo zypper install ffmpeg"},
        };
        for (const auto& [program, line] : managers) {
            if (QFileInfo(QString::fromLatin1(program)).isExecutable())
                return QString::fromLatin1(line);
        }
        return QString();
    }();
    return command;
}

QString VideoDownloader::Failure::description() const
{
    switch (kind) {
    case Kind::tool:
        return message;
    case Kind::notInstalled:
        return QStringLiteral("The downloader isn't installed yet.");
    case Kind::cancelled:
        return QStringLiteral("Download cancelled.");
    case Kind::ffmpegRequired:
        return QStringLiteral("MP3 conversion needs ffmpeg. ") + ffmpegInstallAdvice();
    }
    // Reached only for a kind outside the enum.
    return message;
}

Error VideoDownloader::Failure::error() const
{
    // The code is the kind's position in the enum: tool 0, notInstalled 1, cancelled 2,
    // ffmpegRequired 3.
    return {QStringLiteral("VideoDownloader.Failure"), qint64(kind), description()};
}

QStringList VideoDownloader::formatArguments(bool ffmpegPresent, Quality quality)
{
    // Audio qualities return here, before any height filter, and do not depend on ffmpegPresent.
    switch (quality) {
    case Quality::audioM4A:
        return {QStringLiteral("-f"), QStringLiteral("ba[ext=m4a]/ba")};
    case Quality::audioMP3:
        return {QStringLiteral("-f"), QStringLiteral("ba/b"), QStringLiteral("-x"), QStringLiteral("--audio-format"),
                QStringLiteral("mp3"), QStringLiteral("--audio-quality"), QStringLiteral("0")};
    default:
        break;
    }
    const QString h = heightFilter(quality);
    // With ffmpeg, separate video and audio streams can be merged. The '/'-separated choices are
    // tried left to right, from mp4 AVC video with m4a audio down to any single file. For p720
    // each choice carries "[height<=720]", and the final "/b" drops the limit when no smaller
    // format exists.
    if (ffmpegPresent) {
        return {QStringLiteral("-f"),
                QStringLiteral("bv*[ext=mp4][vcodec^=avc1]") + h + QStringLiteral("+ba[ext=m4a]/bv*[ext=mp4]") + h
                    + QStringLiteral("+ba[ext=m4a]/bv*") + h + QStringLiteral("+ba/b") + h + QStringLiteral("/b"),
                QStringLiteral("--merge-output-format"), QStringLiteral("mp4")};
    }
    // Without ffmpeg only formats that are already one file are asked for: mp4 first, then any,
    // and lastly any without the height limit.
    return {QStringLiteral("-f"), QStringLiteral("b[ext=mp4]") + h + QStringLiteral("/b") + h + QStringLiteral("/b")};
}

QStringList VideoDownloader::downloadArguments(const QString& link, Quality quality,
                                               const std::optional<QString>& ffmpegFolder)
{
    // --newline puts each progress update on a line of its own. The template prints "PROGRESS",
    // percent, speed and eta separated by tabs: the four fields parseOutputLine expects. The
    // output name cuts the title at 150 bytes.
    QStringList arguments{QStringLiteral("--no-playlist"), QStringLiteral("--newline"), QStringLiteral("--no-warnings"),
                          QStringLiteral("--progress-template"),
                          QStringLiteral("download:PROGRESS\t%(progress._percent_str)s\t%(progress._speed_str)s\t%(progress._eta_str)s"),
                          QStringLiteral("-o"), QStringLiteral("%(title).150B.%(ext)s")};
    // The ffmpeg choice follows only from whether a folder was found.
    arguments << formatArguments(ffmpegFolder.has_value(), quality);
    if (ffmpegFolder)
        arguments << QStringLiteral("--ffmpeg-location") << *ffmpegFolder;
    // The link goes last, after every option.
    arguments << link;
    return arguments;
}

std::optional<VideoDownloader::Progress> VideoDownloader::parseOutputLine(const QString& line)
{
    if (line.startsWith(progressPrefix)) {
        const QStringList fields = line.split(tab);
        // A progress line with any other field count is ignored rather than half read.
        if (fields.size() != 4)
            return std::nullopt;
        const QString percent = ToolOutputLines::trimBlanks(fields.at(1));
        const QString speed = ToolOutputLines::trimBlanks(fields.at(2));
        const QString eta = ToolOutputLines::trimBlanks(fields.at(3));
        Progress progress;
        bool isNumber = false;
        // The C locale reads "." as the decimal point whatever the user's locale. " 42.5%" gives
        // 42.5 and a fraction of 0.425, clamped into 0 to 1. Text that is not a number leaves the
        // fraction empty, while the percent text still becomes the status.
        const double value = QLocale::c().toDouble(QString(percent).remove(u'%'), &isNumber);
        if (isNumber && std::isfinite(value))
            progress.fraction = std::clamp(value / 100.0, 0.0, 1.0);
        progress.status = percent;
        // Placeholders are left out, so a full status reads "42.5% · 1.2MiB/s · 00:10 left" and a
        // bare one just "42.5%".
        if (!speed.isEmpty() && !speed.startsWith(QLatin1String("Unknown")) && speed != QLatin1String("NA"))
            progress.status += separator + speed;
        if (!eta.isEmpty() && eta != QLatin1String("Unknown") && eta != QLatin1String("NA"))
            progress.status += separator + eta + QStringLiteral(" left");
        return progress;
    }
    // Merging and conversion report no percentage, so these stages carry no fraction.
    if (line.startsWith(QLatin1String("[Merger]")))
        return Progress{std::nullopt, QStringLiteral("Merging video and audio…")};
    if (line.startsWith(QLatin1String("[ExtractAudio]")))
        return Progress{std::nullopt, QStringLiteral("Converting to MP3…")};
    static const QString destination = QStringLiteral("[download] Destination:");
    // Each new destination file starts again from zero, and the status names the file being
    // written.
    if (line.startsWith(destination))
        return Progress{0.0, QStringLiteral("Saving ") + ToolOutputLines::trimBlanks(line.mid(destination.size()))};
    // Matched anywhere in the line, because the file name comes before this phrase.
    if (line.contains(QLatin1String("has already been downloaded")))
        return Progress{1.0, QStringLiteral("Already downloaded")};
    // Any bracketed extractor line that mentions extracting the URL counts as the lookup stage.
    if (line.startsWith(u'[') && line.contains(QLatin1String("Extracting URL")))
        return Progress{std::nullopt, QStringLiteral("Looking up the video…")};
    return std::nullopt;
}

bool VideoDownloader::shouldUpdateAndRetry(const QString& errorLine)
{
    // Plain substring tests on the lowercased line, so "403" anywhere in it, even inside a longer
    // number, asks for an update and retry.
    static const QStringList signs{QStringLiteral("403"), QStringLiteral("forbidden"), QStringLiteral("nsig"),
                                   QStringLiteral("signature"), QStringLiteral("unable to extract"),
                                   QStringLiteral("requested format is not available"),
                                   QStringLiteral("player response"), QStringLiteral("precondition check failed"),
                                   QStringLiteral("unsupported url")};
    const QString lower = errorLine.toLower();
    for (const QString& sign : signs) {
        if (lower.contains(sign))
            return true;
    }
    return false;
}

QString VideoDownloader::friendlyError(const QString& errorLine)
{
    const QString lower = errorLine.toLower();
    const auto containsAny = [&lower](std::initializer_list<const char*> texts) {
        for (const char* text : texts) {
            if (lower.contains(QLatin1String(text)))
                return true;
        }
        return false;
    };
    // Checks run in order and the first hit wins: "Requested format is not available" reads as
    // unavailable, and a line that mentions both "private video" and "sign in" reads as private.
    if (containsAny({"private video"}))
        return QStringLiteral("This video is private.");
    if (containsAny({"sign in", "confirm your age", "age-restricted"}))
        return QStringLiteral("This video needs a signed-in viewer (age or membership restricted).");
    if (containsAny({"video unavailable", "not available", "removed"}))
        return QStringLiteral("This video is unavailable or has been removed.");
    if (containsAny({"urlopen error", "connection", "timed out"}))
        return QStringLiteral("Network error. Check your connection and try again.");
    if (containsAny({"unsupported url"}))
        return QStringLiteral("This site isn't supported.");
    if (containsAny({"ffmpeg"}))
        return QStringLiteral("ffmpeg is needed for this quality. ") + ffmpegInstallAdvice();
    // "None" is what yt-dlp prints for a page whose video it never found.
    static const QRegularExpression prefix(QStringLiteral("^ERROR:\\s*(\\[[^\\]]+\\]\\s*)?((?:None|[\\w-]{6,}):\\s*)?"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    // The tool's advice to its own users (report a bug, update with -U, pass a command-line option) is wrong
    // for the copy that tevu keeps up to date and runs with arguments of its own; it always ends the line.
    static const QRegularExpression bugReport(
        QStringLiteral("(?:;\\s*|\\s+)(?:please report this issue|confirm you are on the latest version).*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression optionAdvice(QStringLiteral("(?<=[.!?])\\s+Use --[\\w-]+.*$"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    // The program's own name for an HTTP status that the sentence has said already.
    static const QRegularExpression httpCause(QStringLiteral("\\s*\\(caused by <HTTPError (\\d{3}): [^>]*>\\)"));
    // An example: "ERROR: [generic] xyz12345: HTTP Error 404: Not Found (caused by <HTTPError 404:
    // Not Found>)" loses its prefix and then its repeated cause, leaving "HTTP Error 404: Not
    // Found".
    QString rest = errorLine;
    const QRegularExpressionMatch match = prefix.match(rest);
    // Only "ERROR:" is required by the prefix; the bracketed extractor and the identifier before a
    // colon are each optional.
    if (match.hasMatch())
        rest.remove(0, match.capturedLength());
    rest.remove(bugReport);
    rest.remove(optionAdvice);
    const QRegularExpressionMatch cause = httpCause.match(rest);
    // The cause is dropped only when the text before it already names the same status, so a status
    // found nowhere else is kept.
    if (cause.hasMatch() && rest.left(cause.capturedStart()).contains(QStringLiteral("HTTP Error ") + cause.captured(1)))
        rest.remove(cause.capturedStart(), cause.capturedLength());
    rest = ToolOutputLines::trimBlanks(rest);
    // A line made entirely of removed parts still yields a message.
    return rest.isEmpty() ? downloadFailed : rest;
}

QString VideoDownloader::failureMessage(const QString& errorLine, const std::optional<QString>& noRoom)
{
    const QString message = friendlyError(errorLine);
    // Of a failed conversion yt-dlp passes on only ffmpeg's last words, which never say why.
    static const QString closing = QStringLiteral("Conversion failed!");
    // Rewritten only when the folder lacks room and the message ends in ffmpeg's closing words.
    if (!noRoom || !message.endsWith(closing))
        return message;
    // "ERROR: Postprocessing: Conversion failed!" reaches here as "Conversion failed!", because
    // the prefix takes "Postprocessing:" as an identifier. The step is then empty, and the result
    // is "Conversion failed: " followed by the noRoom reason.
    QString step = message.chopped(closing.size());
    while (!step.isEmpty() && (step.back() == u':' || step.back() == u' ' || step.back() == u'\t'))
        step.chop(1);
    return (step.isEmpty() ? QStringLiteral("Conversion failed") : step) + QStringLiteral(": ") + *noRoom;
}

std::optional<VideoDownloader::Metadata> VideoDownloader::parseMetadataLine(const QString& line)
{
    // A title that contains a tab gives more than three parts, so the line is rejected.
    const QStringList parts = line.split(tab);
    if (parts.size() != 3)
        return std::nullopt;
    // "NA" is the program's text for a missing field, so duration and uploader become empty, as
    // Metadata expects; the title is kept as it is.
    const auto known = [](const QString& value) { return value == QLatin1String("NA") ? QString() : value; };
    return Metadata{parts.at(0), known(parts.at(1)), known(parts.at(2))};
}

}  // namespace tevu
