/*
 * Checks the downloader's and the panel's pure functions table by table: each `_data` slot adds
 * rows of inputs and expected results, and its partner slot fetches one row at a time and compares
 * what the real function returns. Raw tool output goes through `linesOf`, which feeds byte blocks
 * to one splitter the way a child's reads would arrive and then flushes the rest. The other tables
 * call VideoDownloader's static parsers and argument builders, FfmpegReport, ToolRelease's
 * checksum and source checks, and DownloadViewModel's display texts directly. No slot keeps state
 * for another, so the slots may run in any order.
 */
#include "download/DownloadViewModel.h"
#include "download/FfmpegReport.h"
#include "download/ToolOutputLines.h"
#include "download/ToolRelease.h"
#include "download/VideoDownloader.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

using Quality = VideoDownloader::Quality;
using Progress = VideoDownloader::Progress;
using Metadata = VideoDownloader::Metadata;

// These declarations let the data tables below carry qualities, optional progress, optional
// metadata and optional checksums as QTest columns.
Q_DECLARE_METATYPE(tevu::VideoDownloader::Quality)
Q_DECLARE_METATYPE(std::optional<tevu::VideoDownloader::Progress>)
Q_DECLARE_METATYPE(std::optional<tevu::VideoDownloader::Metadata>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

// What a caller of the splitter sees for output arriving in these blocks, the rest after the end included.
QStringList linesOf(const QList<QByteArray>& blocks)
{
    // One splitter serves every block. A line or a multi-byte character that is cut between two
    // blocks must be joined by the state the splitter carries from one feed to the next, and that
    // state is what these tests exercise.
    ToolOutputLines splitter;
    QStringList lines;
    for (const QByteArray& block : blocks)
        lines << splitter.feed(block);
    // finish() hands back what followed the last line break. An empty rest adds no line: for
    // "done\n \t" the blank rest comes back empty, so only "done" is seen. For a rest of "  end",
    // the text comes back with its blanks.
    if (const QString rest = splitter.finish(); !rest.isEmpty())
        lines << rest;
    return lines;
}

// A title in three scripts plus an emoji outside the Basic Multilingual Plane, kept as UTF-8
// bytes. Its multi-byte sequences are what the cutting and decoding tests split apart.
const QByteArray title = QStringLiteral("Ünïcödé 東京 🎬").toUtf8();

}  // namespace

// The pure parts of the downloader and its panel: output lines, progress, errors, arguments, checksums
// and the panel's derived texts.
class ToolOutputTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs each private slot as one test, and runs a slot that has a `_data` partner once
    // for every row that partner adds.
    void splitsLines_data();
    void splitsLines();
    void aCharacterCutAtEveryByteComesOutWhole();
    void parsesOutputLines_data();
    void parsesOutputLines();
    void friendlyErrors_data();
    void friendlyErrors();
    void failureMessages_data();
    void failureMessages();
    void ffmpegWriteFailures_data();
    void ffmpegWriteFailures();
    void updateAndRetrySigns_data();
    void updateAndRetrySigns();
    void formatArguments_data();
    void formatArguments();
    void downloadArgumentsInOrder();
    void metadataLines_data();
    void metadataLines();
    void qualityRawValues();
    void checksumLists_data();
    void checksumLists();
    void allowedSources_data();
    void allowedSources();
    void panelTexts();
    void displayedPaths_data();
    void displayedPaths();
    void pasteboardLinks_data();
    void pasteboardLinks();
};

void ToolOutputTest::splitsLines_data()
{
    QTest::addColumn<QList<QByteArray>>("blocks");
    QTest::addColumn<QStringList>("lines");
    // A lone carriage return ends a line just as a line feed does, because redrawn progress output
    // uses it.
    QTest::newRow("a carriage return and a line feed both end lines") << QList<QByteArray>{"a\rb\n"} << QStringList{"a", "b"};
    QTest::newRow("blanks and tabs around a line go") << QList<QByteArray>{"  x\t\n"} << QStringList{"x"};
    QTest::newRow("a line of blanks is nothing") << QList<QByteArray>{"   \t \n"} << QStringList{};
    // CR LF must give exactly two lines here, with no empty line between "one" and "two".
    QTest::newRow("CR LF gives one line") << QList<QByteArray>{"one\r\ntwo\r\n"} << QStringList{"one", "two"};
    // The text "[download] 50%" arrives in three reads and still comes out as a single line.
    QTest::newRow("a line split over three reads") << QList<QByteArray>{"[down", "load] 5", "0%\n"}
                                                    << QStringList{"[download] 50%"};
    QTest::newRow("the last word without a line break comes after the end")
        << QList<QByteArray>{"first\nlast"} << QStringList{"first", "last"};
    // A rest after the last break is not trimmed: "  end" keeps its two leading blanks. A line
    // that a break ends is trimmed, as "  x\t" is in the row above.
    QTest::newRow("a last line keeps its blanks as printed") << QList<QByteArray>{"  end"} << QStringList{"  end"};
    QTest::newRow("a trailing rest of blanks is nothing") << QList<QByteArray>{"done\n \t"} << QStringList{"done"};
    // The bytes 0xFF and 0xFE never occur in valid UTF-8. Each one becomes its own U+FFFD, so two
    // bad bytes give two replacement characters, and the words around them survive in the same
    // line.
    QTest::newRow("invalid bytes become U+FFFD and the line stays")
        << QList<QByteArray>{QByteArray("bad \xff\xfe here\n")} << QStringList{QStringLiteral("bad \uFFFD\uFFFD here")};
    // "10%\r20%\r30%\n" gives three lines, so each redraw reaches the parser as an update of its
    // own.
    QTest::newRow("a redrawn line gives one line per redraw")
        << QList<QByteArray>{"10%\r20%\r30%\n"} << QStringList{"10%", "20%", "30%"};
}

void ToolOutputTest::splitsLines()
{
    QFETCH(QList<QByteArray>, blocks);
    QFETCH(QStringList, lines);
    QCOMPARE(linesOf(blocks), lines);
}

// Cuts the output at every byte position and feeds the two halves as two reads. Some cuts fall
// inside the title's multi-byte characters, and each one must still decode to the whole character
// and give the same two lines.
void ToolOutputTest::aCharacterCutAtEveryByteComesOutWhole()
{
    const QByteArray output = "[download] Destination: " + title + ".mp4\nnext\n";
    // The cut starts at 1 and stops before size(), so neither half is ever empty.
    for (int cut = 1; cut < output.size(); ++cut) {
        const QStringList lines = linesOf({output.left(cut), output.mid(cut)});
        QCOMPARE(lines, (QStringList{QStringLiteral("[download] Destination: ") + QString::fromUtf8(title) + ".mp4", "next"}));
    }
}

void ToolOutputTest::parsesOutputLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<Progress>>("progress");
    // Wraps the expected Progress in an optional, so each row states exactly what parseOutputLine
    // should return.
    const auto update = [](std::optional<double> fraction, const QString& status) {
        return std::optional<Progress>(Progress{fraction, status});
    };
    // A template line is PROGRESS followed by three tab-separated fields: percent, speed and time
    // left. Blanks inside each field go. "45.3%" becomes the fraction 0.453, and the status joins
    // the fields with " · " and adds " left" after the time.
    QTest::newRow("progress with speed and time left")
        << "PROGRESS\t 45.3%\t 2.50MiB/s\t00:12" << update(0.453, QStringLiteral("45.3% · 2.50MiB/s · 00:12 left"));
    // "Unknown B/s" and "Unknown" are dropped from the status, leaving only "45.3%". The fraction
    // is still given.
    QTest::newRow("unknown speed and time leave the percentage")
        << "PROGRESS\t 45.3%\tUnknown B/s\tUnknown" << update(0.453, QStringLiteral("45.3%"));
    QTest::newRow("NA speed and time leave the percentage") << "PROGRESS\t100.0%\tNA\tNA" << update(1.0, QStringLiteral("100.0%"));
    // A percentage of NA gives no fraction, but the status still shows "NA" together with the
    // known speed.
    QTest::newRow("a percentage that is no number has no fraction")
        << "PROGRESS\tNA\t1.0MiB/s\tNA" << update(std::nullopt, QStringLiteral("NA · 1.0MiB/s"));
    // Only exactly four fields make an update. Three or five fields give nothing at all, not a
    // partial update.
    QTest::newRow("three fields are no update") << "PROGRESS\t45%\t1MiB/s" << std::optional<Progress>();
    QTest::newRow("five fields are no update") << "PROGRESS\t45%\t1MiB/s\t00:01\tx" << std::optional<Progress>();
    // Merge and audio-extraction lines give fixed statuses with no fraction.
    QTest::newRow("merging") << "[Merger] Merging formats into \"a.mp4\"" << update(std::nullopt, QStringLiteral("Merging video and audio…"));
    QTest::newRow("converting") << "[ExtractAudio] Destination: a.mp3" << update(std::nullopt, QStringLiteral("Converting to MP3…"));
    // The blanks after "Destination:" and the trailing tab are trimmed. A destination is reported
    // at fraction 0, with "Saving" and the file name.
    QTest::newRow("the destination, with a title in three scripts")
        << QStringLiteral("[download] Destination:   ") + QString::fromUtf8(title) + QStringLiteral(".mp4\t")
        << update(0.0, QStringLiteral("Saving ") + QString::fromUtf8(title) + QStringLiteral(".mp4"));
    // "has already been downloaded" anywhere in the line gives fraction 1.0.
    QTest::newRow("already downloaded anywhere in the line")
        << "[download] clip.mp4 has already been downloaded" << update(1.0, QStringLiteral("Already downloaded"));
    QTest::newRow("an extractor looking the link up")
        << "[generic] Extracting URL: http://x/clip.mp4" << update(std::nullopt, QStringLiteral("Looking up the video…"));
    // The bracketed extractor prefix is required. The same words without it are not an update.
    QTest::newRow("the same words without the bracket are nothing") << "Extracting URL: http://x" << std::optional<Progress>();
    QTest::newRow("an ordinary line is nothing") << "[info] clip: Downloading 1 format(s): mp4" << std::optional<Progress>();
}

void ToolOutputTest::parsesOutputLines()
{
    QFETCH(QString, line);
    QFETCH(std::optional<Progress>, progress);
    // An expected nullopt means that the line is no update. Otherwise the status must match
    // exactly, and the fraction must lie within 1e-9, because 0.453 parsed from text need not
    // equal the literal bit for bit.
    const std::optional<Progress> parsed = VideoDownloader::parseOutputLine(line);
    QCOMPARE(parsed.has_value(), progress.has_value());
    if (!progress)
        return;
    QCOMPARE(parsed->status, progress->status);
    QCOMPARE(parsed->fraction.has_value(), progress->fraction.has_value());
    if (progress->fraction)
        QVERIFY(qAbs(*parsed->fraction - *progress->fraction) < 1e-9);
}

void ToolOutputTest::friendlyErrors_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    // Known causes map to fixed sentences, whatever extractor and identifier the ERROR line
    // carries.
    QTest::newRow("private") << "ERROR: [youtube] abc: Private video. Sign in if you've been granted access"
                             << "This video is private.";
    QTest::newRow("age") << "ERROR: [youtube] abc: Sign in to confirm your age" << "This video needs a signed-in viewer (age or membership restricted).";
    // Matching ignores case: "VIDEO UNAVAILABLE" still gives the unavailable sentence.
    QTest::newRow("unavailable in any case") << "ERROR: [youtube] abc: VIDEO UNAVAILABLE"
                                             << "This video is unavailable or has been removed.";
    QTest::newRow("network") << "ERROR: <urlopen error [Errno 111] Connection refused>"
                             << "Network error. Check your connection and try again.";
    QTest::newRow("unsupported") << "ERROR: Unsupported URL: https://example.com/" << "This site isn't supported.";
    // The expected text is built from ffmpegInstallCommand(). When that command is non-empty, it
    // is named in parentheses; when it is empty, the advice stays generic. This keeps the row
    // valid on any machine.
    QTest::newRow("ffmpeg") << "ERROR: Postprocessing: ffprobe and ffmpeg not found"
                            << QStringLiteral("ffmpeg is needed for this quality. ")
                                   + (VideoDownloader::ffmpegInstallCommand().isEmpty()
                                          ? QStringLiteral("Install it with your package manager.")
                                          : QStringLiteral("Install it with your package manager (%1).").arg(VideoDownloader::ffmpegInstallCommand()));
    // For an unknown cause, "ERROR: ", the bracketed extractor and the identifier before the colon
    // are stripped, and the sentence after them stays.
    QTest::newRow("extractor and identifier go, the sentence stays")
        << "ERROR: [vimeo] 123456789: The owner has limited playback" << "The owner has limited playback";
    // The identifier may contain hyphens and still be stripped.
    QTest::newRow("an identifier with hyphens goes") << "ERROR: [youtube] dQw4w9-WgXcQ: Something odd happened"
                                                     << "Something odd happened";
    // Without an extractor in brackets, the text before the colon is kept: "Oops: it broke" loses
    // only "ERROR: ".
    QTest::newRow("a short word before a colon stays") << "ERROR: Oops: it broke" << "Oops: it broke";
    // Identifiers in non-Latin scripts are stripped in the same way.
    QTest::newRow("an identifier in other scripts goes too")
        << QStringLiteral("ERROR: [site] 東京タワー動画: 見つかりません") << QStringLiteral("見つかりません");
    // When stripping leaves nothing, the generic "Download failed." is returned.
    QTest::newRow("nothing left is a failed download") << "ERROR: [generic] abcdefgh: " << "Download failed.";
    // yt-dlp's own words for a dead link, as its releases of 2023 and of 2024–2025 print them: the cause
    // stays; the advice to its own users and the unknown video's "None" go.
    const QString reportAdvice = QStringLiteral("; please report this issue on  https://github.com/yt-dlp/yt-dlp/issues?q= , "
                                                "filling out the appropriate issue template. Confirm you are on the latest "
                                                "version using  yt-dlp -U");
    // The trailing "(caused by <HTTPError 404 …>)" only repeats the status already in the
    // sentence, so it goes, whether or not the reason inside it is quoted. The appended advice to
    // report the issue goes too.
    QTest::newRow("a dead link, yt-dlp 2023")
        << "ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found (caused by <HTTPError 404: 'Not Found'>)"
               + reportAdvice
        << "Unable to download webpage: HTTP Error 404: Not Found";
    QTest::newRow("a dead link, yt-dlp 2025")
        << "ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found (caused by <HTTPError 404: Not Found>)"
               + reportAdvice
        << "Unable to download webpage: HTTP Error 404: Not Found";
    // The same trimming holds with a named extractor and identifier, here for status 410 Gone.
    QTest::newRow("a dead link of a known video")
        << "ERROR: [vimeo] 123456789: Unable to download JSON metadata: HTTP Error 410: Gone (caused by <HTTPError 410: Gone>)"
               + reportAdvice
        << "Unable to download JSON metadata: HTTP Error 410: Gone";
    // A cause that is not an HTTP error stays in the message. Only the advice after it goes.
    QTest::newRow("a cause that names something else stays")
        << "ERROR: [youtube] dQw4w9WgXcQ: An extractor error has occurred. (caused by KeyError('videoDetails'))" + reportAdvice
        << "An extractor error has occurred. (caused by KeyError('videoDetails'))";
    // The cause is dropped only when its status equals the sentence's own. Here 502 is set against
    // 404, so the whole cause stays.
    QTest::newRow("another status than the sentence's stays")
        << "ERROR: [generic] None: Unable to download webpage: HTTP Error 502: Bad Gateway (caused by <HTTPError 404: Not Found>)"
        << "Unable to download webpage: HTTP Error 502: Bad Gateway (caused by <HTTPError 404: Not Found>)";
    // Advice that starts with "Use --cookies…" is cut away, along with the link that follows it,
    // leaving the sentence before it.
    QTest::newRow("the advice to pass a command-line option goes")
        << "ERROR: [vimeo] 123456789: This video is only available for registered users. Use --cookies-from-browser or "
           "--cookies for the authentication. See  https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  "
           "for how to manually pass cookies"
        << "This video is only available for registered users.";
    // The message ends at the full stop before the capitalised "Please report". The German words
    // and the emoji before that stop survive.
    QTest::newRow("a sentence after a full stop with the capitalised advice")
        << QStringLiteral("ERROR: [site] 東京タワー動画: Das Video ist gesperrt 🎬. Please report this issue on  "
                          "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template.")
        << QStringLiteral("Das Video ist gesperrt 🎬.");
    // The "Postprocessing: " prefix goes, and ffmpeg's own words stay.
    QTest::newRow("a conversion that failed keeps ffmpeg's words")
        << "ERROR: Postprocessing: audio conversion failed: Conversion failed!" << "audio conversion failed: Conversion failed!";
    QTest::newRow("a full disk during the transfer names it")
        << "ERROR: unable to write data: [Errno 28] No space left on device"
        << "unable to write data: [Errno 28] No space left on device";
    // A line that does not start with "ERROR:" comes back whole.
    QTest::newRow("a line that is not an error stays whole") << "Something went wrong" << "Something went wrong";
}

void ToolOutputTest::friendlyErrors()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    QCOMPARE(VideoDownloader::friendlyError(line), message);
}

void ToolOutputTest::failureMessages_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("noRoom");  // why the run's folder takes no more data; empty: it does
    QTest::addColumn<QString>("message");
    const QString full = QStringLiteral("No space left on device");
    // When noRoom is set, the generic "Conversion failed!" is replaced by the cause: "audio
    // conversion failed: Conversion failed!" becomes "audio conversion failed: No space left on
    // device".
    QTest::newRow("the MP3 conversion on a full disk")
        << "ERROR: Postprocessing: audio conversion failed: Conversion failed!" << full
        << "audio conversion failed: No space left on device";
    // With no "audio conversion failed" head, "Conversion failed" itself is kept as the head, and
    // the cause follows it after a colon.
    QTest::newRow("the merge of video and audio on a full disk")
        << "ERROR: Postprocessing: Conversion failed!" << full << "Conversion failed: No space left on device";
    // Any noRoom text is used as given, such as a quota error.
    QTest::newRow("over the user's quota") << "ERROR: Postprocessing: audio conversion failed: Conversion failed!"
                                           << "Disk quota exceeded" << "audio conversion failed: Disk quota exceeded";
    // An empty noRoom becomes nullopt, and the text is then left as friendlyError gives it.
    QTest::newRow("a conversion that failed with room left keeps its words")
        << "ERROR: Postprocessing: audio conversion failed: Conversion failed!" << QString()
        << "audio conversion failed: Conversion failed!";
    // A line that already names the full disk is not given the cause a second time.
    QTest::newRow("a transfer that named the full disk already")
        << "ERROR: unable to write data: [Errno 28] No space left on device" << full
        << "unable to write data: [Errno 28] No space left on device";
    // Failures other than a conversion ignore noRoom: a dead link keeps its own trimmed message.
    QTest::newRow("a dead link is not blamed on a full disk")
        << "ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found (caused by <HTTPError 404: Not Found>)"
        << full << "Unable to download webpage: HTTP Error 404: Not Found";
    // The expected value is taken from friendlyError for the same line, so this row follows
    // whatever friendlyError returns.
    QTest::newRow("a missing ffmpeg is not either")
        << "ERROR: Postprocessing: ffprobe and ffmpeg not found" << full
        << VideoDownloader::friendlyError(QStringLiteral("ERROR: Postprocessing: ffprobe and ffmpeg not found"));
}

void ToolOutputTest::failureMessages()
{
    QFETCH(QString, line);
    QFETCH(QString, noRoom);
    QFETCH(QString, message);
    // An empty column is passed as nullopt, which means the folder still takes data.
    QCOMPARE(VideoDownloader::failureMessage(line, noRoom.isEmpty() ? std::nullopt : std::optional<QString>(noRoom)), message);
}

void ToolOutputTest::ffmpegWriteFailures_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("cause");  // empty: the line says nothing of a lost output
    const QString full = QStringLiteral("No space left on device");
    // The title contains a ": " of its own, yet the cause is still only "No space left on device",
    // the text after the final separator.
    QTest::newRow("5.1: the file's end, named with a colon in its title")
        << QStringLiteral("Error writing trailer of file:Concert: Zürich 東京 🎵.mp3: No space left on device") << full;
    QTest::newRow("5.1: the closing") << QStringLiteral("Error closing file file:clip.mp3: No space left on device") << full;
    QTest::newRow("5.1: a packet") << QStringLiteral("av_interleaved_write_frame(): No space left on device") << full;
    // A "[out#0/mp3 @ …]" prefix before the message is accepted, and causes other than a full
    // disk, such as a quota, are given as they are.
    QTest::newRow("later versions: the output in a prefix")
        << QStringLiteral("[out#0/mp3 @ 0x55d1c0a3b2c0] Error writing trailer: Disk quota exceeded")
        << QStringLiteral("Disk quota exceeded");
    // Two bracketed prefixes in a row are accepted, as is an input/output error as the cause.
    QTest::newRow("later versions: a packet, two prefixes")
        << QStringLiteral("[aost#0:0/libmp3lame @ 0x1] [out#0/mp3 @ 0x2] Error submitting a packet to the muxer: Input/output error")
        << QStringLiteral("Input/output error");
    // The failure words appear only inside the quoted file names of an ffmpeg command line, and a
    // command line must not match.
    QTest::newRow("the command line that names such a file is no failure")
        << QStringLiteral("ffmpeg -y -i \"file:Error writing trailer of x: y.m4a\" \"file:Error closing file: y.mp3\"") << QString();
    // A decoding error concerns an input and is not a lost output, so it gives nothing.
    QTest::newRow("a damaged input is no lost output")
        << QStringLiteral("[aac @ 0x55] Error while decoding stream #0:0: Invalid data found when processing input") << QString();
    QTest::newRow("the report's own head") << QStringLiteral("Command line:") << QString();
}

// A line of ffmpeg's report that says an output was not written whole gives ffmpeg's cause.
void ToolOutputTest::ffmpegWriteFailures()
{
    QFETCH(QString, line);
    QFETCH(QString, cause);
    // An empty column is expected as nullopt, any other text as the cause.
    QCOMPARE(FfmpegReport::writeFailureIn(line), cause.isEmpty() ? std::optional<QString>() : std::optional<QString>(cause));
}

void ToolOutputTest::updateAndRetrySigns_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("retry");
    // A 403, a failed signature or nsig extraction, a missing format, a failed precondition or an
    // unsupported URL all ask for an update and one retry.
    QTest::newRow("403") << "ERROR: unable to download video data: HTTP Error 403: Forbidden" << true;
    QTest::newRow("signature") << "ERROR: Signature extraction failed" << true;
    QTest::newRow("nsig") << "ERROR: nsig extraction failed" << true;
    QTest::newRow("unable to extract") << "ERROR: Unable to extract uploader id" << true;
    QTest::newRow("format") << "ERROR: Requested format is not available" << true;
    QTest::newRow("player response") << "ERROR: Failed to extract any player response" << true;
    QTest::newRow("precondition") << "ERROR: Precondition check failed" << true;
    QTest::newRow("unsupported") << "ERROR: Unsupported URL: x" << true;
    // A private video and the generic "Download failed." never ask for a retry.
    QTest::newRow("private is not") << "ERROR: Private video" << false;
    QTest::newRow("a failed download is not") << "Download failed." << false;
}

void ToolOutputTest::updateAndRetrySigns()
{
    QFETCH(QString, line);
    QFETCH(bool, retry);
    QCOMPARE(VideoDownloader::shouldUpdateAndRetry(line), retry);
}

void ToolOutputTest::formatArguments_data()
{
    QTest::addColumn<Quality>("quality");
    QTest::addColumn<bool>("ffmpeg");
    QTest::addColumn<QStringList>("arguments");
    // With ffmpeg, separate video and audio streams can be merged. The selector tries H.264 (avc1)
    // MP4 video with M4A audio, then any MP4 video with M4A audio, then any pair, then a single
    // file, each capped at the height, and last any single file. The merged output is MP4.
    QTest::newRow("720p with ffmpeg")
        << Quality::p720 << true
        << QStringList{"-f", "bv*[ext=mp4][vcodec^=avc1][height<=720]+ba[ext=m4a]/bv*[ext=mp4][height<=720]+ba[ext=m4a]/bv*[height<=720]+ba/b[height<=720]/b",
                       "--merge-output-format", "mp4"};
    // With no height cap, the same chain is used without any [height<=…] filters.
    QTest::newRow("best with ffmpeg")
        << Quality::best << true
        << QStringList{"-f", "bv*[ext=mp4][vcodec^=avc1]+ba[ext=m4a]/bv*[ext=mp4]+ba[ext=m4a]/bv*+ba/b/b", "--merge-output-format", "mp4"};
    // Without ffmpeg, only single files ("b") can be chosen, so no merge format is passed.
    QTest::newRow("best without ffmpeg") << Quality::best << false << QStringList{"-f", "b[ext=mp4]/b/b"};
    // Without ffmpeg, a capped quality prefers an MP4 single file under the cap, then any single
    // file under the cap, then any file.
    QTest::newRow("480p without ffmpeg") << Quality::p480 << false << QStringList{"-f", "b[ext=mp4][height<=480]/b[height<=480]/b"};
    QTest::newRow("1080p without ffmpeg") << Quality::p1080 << false << QStringList{"-f", "b[ext=mp4][height<=1080]/b[height<=1080]/b"};
    // M4A needs no conversion, so its arguments are the same with and without ffmpeg.
    QTest::newRow("M4A with ffmpeg") << Quality::audioM4A << true << QStringList{"-f", "ba[ext=m4a]/ba"};
    QTest::newRow("M4A without ffmpeg") << Quality::audioM4A << false << QStringList{"-f", "ba[ext=m4a]/ba"};
    // MP3 takes the best audio, or a whole file, and then has it extracted and converted to MP3
    // with audio quality 0.
    QTest::newRow("MP3") << Quality::audioMP3 << true
                         << QStringList{"-f", "ba/b", "-x", "--audio-format", "mp3", "--audio-quality", "0"};
}

void ToolOutputTest::formatArguments()
{
    QFETCH(Quality, quality);
    QFETCH(bool, ffmpeg);
    QFETCH(QStringList, arguments);
    QCOMPARE(VideoDownloader::formatArguments(ffmpeg, quality), arguments);
}

void ToolOutputTest::downloadArgumentsInOrder()
{
    // The link contains "?" and "&", and it must reach the tool unchanged as the single last
    // argument.
    const QString link = QStringLiteral("https://example.com/watch?v=1&list=2");
    const QStringList withFfmpeg = VideoDownloader::downloadArguments(link, Quality::audioM4A, QStringLiteral("/usr/bin"));
    // The fixed options come first, then the progress template, the output name, the format, the
    // ffmpeg folder, and the link last.
    QCOMPARE(withFfmpeg,
             (QStringList{"--no-playlist", "--newline", "--no-warnings", "--progress-template",
                          "download:PROGRESS\t%(progress._percent_str)s\t%(progress._speed_str)s\t%(progress._eta_str)s",
                          "-o", "%(title).150B.%(ext)s", "-f", "ba[ext=m4a]/ba", "--ffmpeg-location", "/usr/bin", link}));
    // Without an ffmpeg folder there is no --ffmpeg-location. After the seven fixed arguments
    // (three flags, the template option and its value, "-o" and its pattern), index 7 starts the
    // format, and the link still ends the list.
    const QStringList without = VideoDownloader::downloadArguments(link, Quality::best, std::nullopt);
    QVERIFY(!without.contains("--ffmpeg-location"));
    QCOMPARE(without.last(), link);
    QCOMPARE(without.mid(7), (QStringList{"-f", "b[ext=mp4]/b/b", link}));
}

void ToolOutputTest::metadataLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<Metadata>>("metadata");
    // Title, duration and uploader, in that order and separated by tabs.
    QTest::newRow("three fields") << QStringLiteral("東京 walk 🎬\t3:21\tAnnä") << std::optional<Metadata>(Metadata{QStringLiteral("東京 walk 🎬"), "3:21", QStringLiteral("Annä")});
    // NA in the duration or the uploader becomes an empty string.
    QTest::newRow("NA stands for unknown") << "clip\tNA\tNA" << std::optional<Metadata>(Metadata{"clip", "", ""});
    // A title of NA is kept as it is.
    QTest::newRow("a title NA stays") << "NA\t1:00\tx" << std::optional<Metadata>(Metadata{"NA", "1:00", "x"});
    // Two fields give nothing: a trimmed line loses the tab before an empty last field.
    QTest::newRow("an empty uploader lost its tab to the trimming") << "clip\t1:00" << std::optional<Metadata>();
    QTest::newRow("an error line") << "ERROR: nope" << std::optional<Metadata>();
}

void ToolOutputTest::metadataLines()
{
    QFETCH(QString, line);
    QFETCH(std::optional<Metadata>, metadata);
    QCOMPARE(VideoDownloader::parseMetadataLine(line), metadata);
}

void ToolOutputTest::qualityRawValues()
{
    // Each quality survives the round trip through its raw string.
    for (const Quality quality : VideoDownloader::allQualities)
        QCOMPARE(VideoDownloader::quality(VideoDownloader::rawValue(quality)), quality);
    QCOMPARE(VideoDownloader::rawValue(Quality::audioMP3), QStringLiteral("audioMP3"));
    // Raw values are matched exactly. "4k" is unknown, and "Best" with a capital letter is
    // rejected.
    QVERIFY(!VideoDownloader::quality(QStringLiteral("4k")));
    QVERIFY(!VideoDownloader::quality(QStringLiteral("Best")));
}

void ToolOutputTest::checksumLists_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<std::optional<QByteArray>>("hash");
    // Two 64-character hashes, the length of a SHA-256 digest in hex. The second one is in upper
    // case.
    const QByteArray a(64, 'a');
    const QByteArray b(64, 'B');
    // The line for the exact name "yt-dlp" is chosen, and its hash comes back in lower case: 64
    // 'B's return as 64 'b's.
    QTest::newRow("the file's line among others")
        << QByteArray(a + "  yt-dlp.exe\n" + b + "  yt-dlp\n") << std::optional<QByteArray>(QByteArray(64, 'b'));
    // A '*' before the name, as checksum lists mark binary mode, still matches.
    QTest::newRow("binary mode marker") << QByteArray(a + " *yt-dlp\n") << std::optional<QByteArray>(a);
    // The name must match as a whole, not as a prefix of a longer name.
    QTest::newRow("a similar name is not the file") << QByteArray(a + "  yt-dlp_linux\n") << std::optional<QByteArray>();
    // A hash that is not 64 hex digits is refused.
    QTest::newRow("a short hash is refused") << QByteArray("abc  yt-dlp\n") << std::optional<QByteArray>();
    QTest::newRow("a hash that is not hex is refused") << QByteArray(QByteArray(64, 'z') + "  yt-dlp\n") << std::optional<QByteArray>();
    QTest::newRow("an HTML error page") << QByteArray("<html><body>Not found</body></html>") << std::optional<QByteArray>();
}

void ToolOutputTest::checksumLists()
{
    QFETCH(QByteArray, list);
    QFETCH(std::optional<QByteArray>, hash);
    QCOMPARE(ToolRelease::checksumFor(list, QStringLiteral("yt-dlp")), hash);
}

void ToolOutputTest::allowedSources_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("allowed");
    const QString github = QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/latest/download");
    // https is accepted on any host.
    QTest::newRow("https anywhere") << "https://objects.githubusercontent.com/x" << github << true;
    // Plain http is accepted only on the base's own scheme, host and port.
    QTest::newRow("plain http elsewhere") << "http://objects.githubusercontent.com/x" << github << false;
    QTest::newRow("the http base's own origin") << "http://127.0.0.1:8080/other" << "http://127.0.0.1:8080/rel" << true;
    QTest::newRow("another port of the http base") << "http://127.0.0.1:8081/x" << "http://127.0.0.1:8080/rel" << false;
    QTest::newRow("another host of the http base") << "http://localhost:8080/x" << "http://127.0.0.1:8080/rel" << false;
    // A file: URL is never accepted.
    QTest::newRow("a file address") << "file:///etc/passwd" << github << false;
}

void ToolOutputTest::allowedSources()
{
    QFETCH(QString, url);
    QFETCH(QString, base);
    QFETCH(bool, allowed);
    QCOMPARE(ToolRelease::isAllowedSource(QUrl(url), QUrl(base)), allowed);
}

void ToolOutputTest::panelTexts()
{
    using VM = DownloadViewModel;
    // The line joins the non-empty fields with " · ". An empty uploader drops its separator, and
    // all fields empty give an empty string.
    QCOMPARE(VM::metadataLine(Metadata{"Clip", "3:21", "Ann"}), QStringLiteral("Clip · 3:21 · Ann"));
    QCOMPARE(VM::metadataLine(Metadata{"Clip", "3:21", ""}), QStringLiteral("Clip · 3:21"));
    QCOMPARE(VM::metadataLine(Metadata{"", "", ""}), QString());
    QCOMPARE(VM::qualityHint(Quality::p720, true), QStringLiteral("MP4 capped at 720p, H.264 preferred so it plays everywhere."));
    // A capped video quality gives the same hint with or without ffmpeg. Best and MP3 change their
    // hint with it.
    QCOMPARE(VM::qualityHint(Quality::p720, false), VM::qualityHint(Quality::p720, true));
    QCOMPARE(VM::qualityHint(Quality::best, true), QStringLiteral("Highest resolution available, merged into an MP4 (H.264 preferred)."));
    QCOMPARE(VM::qualityHint(Quality::best, false), QStringLiteral("Best single-file MP4 — install ffmpeg for 1080p and above."));
    QCOMPARE(VM::qualityHint(Quality::audioMP3, false), QStringLiteral("Needs ffmpeg — install it below."));
    QCOMPARE(VM::qualityHint(Quality::audioMP3, true), QStringLiteral("Audio only, converted to MP3 at the best bitrate."));
    QCOMPARE(VM::qualityHint(Quality::audioM4A, false), QStringLiteral("Audio only, original quality, no conversion."));
}

void ToolOutputTest::displayedPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    // The home folder given is replaced by "~" only at the start of the path and only at a folder
    // boundary.
    QTest::newRow("inside the home folder") << "/home/ann/Downloads" << "~/Downloads";
    QTest::newRow("the home folder itself") << "/home/ann" << "~";
    QTest::newRow("outside it") << "/media/usb/Vidéos 東京" << QStringLiteral("/media/usb/Vidéos 東京");
    // A sibling folder whose name merely begins with the home folder's name stays whole.
    QTest::newRow("a neighbour whose name begins alike") << "/home/anna/Downloads" << "/home/anna/Downloads";
    // The home folder's text appearing deeper in a path is not replaced.
    QTest::newRow("the home folder's text further in") << "/mnt/home/ann/x" << "/mnt/home/ann/x";
}

void ToolOutputTest::displayedPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QCOMPARE(DownloadViewModel::displayedPath(path, QStringLiteral("/home/ann")), shown);
}

void ToolOutputTest::pasteboardLinks_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<QString>("link");
    // Surrounding blanks and line breaks are trimmed. A blank inside the text, another scheme,
    // plain words or no text at all give an empty link.
    QTest::newRow("an https link") << std::optional<QString>("https://example.com/v/1") << "https://example.com/v/1";
    QTest::newRow("with a trailing line break") << std::optional<QString>("  https://example.com/v/1\n") << "https://example.com/v/1";
    QTest::newRow("a blank inside") << std::optional<QString>("https://example.com/v 1") << "";
    QTest::newRow("another scheme") << std::optional<QString>("ftp://example.com/v") << "";
    QTest::newRow("words") << std::optional<QString>(QStringLiteral("東京 🎬")) << "";
    QTest::newRow("nothing") << std::optional<QString>() << "";
}

void ToolOutputTest::pasteboardLinks()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(QString, link);
    QCOMPARE(DownloadViewModel::candidateLink(text), link);
}

TEVU_TEST(ToolOutputTest)
#include "ToolOutputTest.moc"
