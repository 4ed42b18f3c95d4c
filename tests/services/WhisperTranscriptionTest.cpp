/*
 * Exercises the helpers behind the hosted transcription: merging dictionary and learned terms into
 * a prompt vocabulary, building the multipart upload body from an audio file, judging each
 * segment, and reducing a JSON response to a transcript. Most cases are data-driven: each *_data
 * slot declares columns and rows, and QTest runs the matching slot once per row, which reads the
 * values with QFETCH. The segment rules are checked at three levels, shouldKeepSegment on one
 * object, filterSegments on an array and parseResponse on a whole body, so a changed threshold
 * shows up in all three.
 */
#include "services/WhisperTranscription.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;
namespace whisper = tevu::whisperTranscription;

namespace {
// Parses the JSON array literal of a filter row; input that is not an array yields an empty
// QJsonArray, as QJsonDocument::array() does.
QJsonArray segments(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).array();
}
}  // namespace

// The hosted transcription's vocabulary, upload body and segment filter.
class WhisperTranscriptionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void vocabulary_data();
    void vocabulary();
    void boundaryIsUpperCaseAndUnique();
    void multipartBody_data();
    void multipartBody();
    void unreadableAudioFile_data();
    void unreadableAudioFile();
    void keepTest_data();
    void keepTest();
    void echoTest_data();
    void echoTest();
    void filter_data();
    void filter();
    void response_data();
    void response();
};

void WhisperTranscriptionTest::vocabulary_data()
{
    QTest::addColumn<QStringList>("dictionary");
    QTest::addColumn<QStringList>("learned");
    QTest::addColumn<QStringList>("expected");
    // Dictionary terms come before learned ones, and a later spelling that differs only in case is
    // skipped, so "openai" and "kubernetes" vanish while "OpenAI" and "Kubernetes" keep their
    // first places.
    QTest::newRow("duplicates in another case are left out, the first stays")
        << QStringList{"OpenAI", "openai", "Kubernetes"} << QStringList{"kubernetes", "Zed"} << QStringList{"OpenAI", "Kubernetes", "Zed"};
    QTest::newRow("learned terms only") << QStringList{} << QStringList{"Zed", "ZED"} << QStringList{"Zed"};
    QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{};
    // Case folding must reach beyond ASCII: "ärger" is a duplicate of "Ärger", while "Zoë" has no
    // earlier match and is appended.
    QTest::newRow("non-ASCII case folds") << QStringList{"Ärger"} << QStringList{"ärger", "Zoë"} << QStringList{"Ärger", "Zoë"};
}

void WhisperTranscriptionTest::vocabulary()
{
    QFETCH(QStringList, dictionary);
    QFETCH(QStringList, learned);
    QFETCH(QStringList, expected);
    // QCOMPARE on the lists checks the order as well as the content.
    QCOMPARE(whisper::vocabulary(dictionary, learned), expected);
}

void WhisperTranscriptionTest::boundaryIsUpperCaseAndUnique()
{
    const QByteArray boundary = whisper::makeBoundary();
    // 45 is the 9 characters of "Boundary-" plus a 36-character UUID of 32 hex digits and 4
    // hyphens, and the pattern allows only upper-case hex.
    QCOMPARE(boundary.size(), 45);
    QVERIFY(QRegularExpression(QStringLiteral("^Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                .match(QString::fromLatin1(boundary)).hasMatch());
    // A second call must give a different boundary, so it is generated fresh each time.
    QVERIFY(whisper::makeBoundary() != boundary);
}

void WhisperTranscriptionTest::multipartBody_data()
{
    QTest::addColumn<QStringList>("vocabulary");
    QTest::addColumn<QByteArray>("audio");
    QTest::addColumn<QByteArray>("expected");

    // The three fixed fields come first in this order, each part opened by "--B" and CR LF and
    // each value closed by CR LF; the boundary is passed in as "B" so these bytes can be spelled
    // out.
    const QByteArray start = "--B\r\n"
                             "Content-Disposition: form-data; name=\"model\"\r\n\r\n"
                             "whisper-large-v3\r\n"
                             "--B\r\n"
                             "Content-Disposition: form-data; name=\"language\"\r\n\r\n"
                             "en\r\n"
                             "--B\r\n"
                             "Content-Disposition: form-data; name=\"response_format\"\r\n\r\n"
                             "verbose_json\r\n";
    // The file part names the upload after the file's name on disk, blank included, and always
    // declares audio/wav.
    const QByteArray file = "--B\r\n"
                            "Content-Disposition: form-data; name=\"file\"; filename=\"take 1.wav\"\r\n"
                            "Content-Type: audio/wav\r\n\r\n";
    // The length is passed because the literal holds NUL bytes that would otherwise end the array
    // early; the bytes also contain a line break followed by "--B", and the expected bodies carry
    // them unchanged.
    const QByteArray wav("RIFF\x24\x00\x00\x00WAVE\r\n--B\x00\xff", 18);
    QTest::newRow("without vocabulary there is no prompt part")
        << QStringList{} << wav << QByteArray(start + file + wav + "\r\n--B--\r\n");
    // With a vocabulary, a prompt part sits between the fixed fields and the file part, its
    // entries joined by ", ".
    QTest::newRow("the vocabulary joined by comma and blank")
        << QStringList{"OpenAI", "Kubernetes", "Zed"} << wav
        << QByteArray(start + "--B\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\nOpenAI, Kubernetes, Zed\r\n" + file
                      + wav + "\r\n--B--\r\n");
    QTest::newRow("the prompt in UTF-8")
        << QStringList{"Zoë", "東京"} << QByteArray("x")
        << QByteArray(start + "--B\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\n" + QStringLiteral("Zoë, 東京").toUtf8()
                      + "\r\n" + file + "x\r\n--B--\r\n");
    // A zero-byte file still gets its file part, with the closing CR LF and "--B--" right after
    // the part headers.
    QTest::newRow("an empty file is sent as it is") << QStringList{} << QByteArray() << QByteArray(start + file + "\r\n--B--\r\n");
}

void WhisperTranscriptionTest::multipartBody()
{
    QFETCH(QStringList, vocabulary);
    QFETCH(QByteArray, audio);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take 1.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(audio);
    file.close();
    // multipartBody reads the audio itself from the path, which is why each row writes a real file
    // into a temporary directory first.
    const auto body = whisper::multipartBody("B", vocabulary, path);
    // The result holds either the body bytes or an Error; every row here expects the bytes.
    QVERIFY(std::holds_alternative<QByteArray>(body));
    QCOMPARE(std::get<QByteArray>(body), expected);
}

void WhisperTranscriptionTest::unreadableAudioFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // A path that does not exist gets the "no such file" wording, while a directory gets only the
    // generic message.
    QTest::newRow("missing") << "gone.wav" << "The file “gone.wav” couldn’t be opened because there is no such file.";
    QTest::newRow("a folder") << "folder.wav" << "The file “folder.wav” couldn’t be opened.";
}

void WhisperTranscriptionTest::unreadableAudioFile()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The directory is made for every row, so "folder.wav" names a directory and "gone.wav" stays
    // absent.
    QDir(dir.path()).mkdir(QStringLiteral("folder.wav"));
    const auto body = whisper::multipartBody(whisper::makeBoundary(), {QStringLiteral("word")}, dir.filePath(name));
    QVERIFY(std::holds_alternative<Error>(body));
    QCOMPARE(std::get<Error>(body).description(), message);
}

void WhisperTranscriptionTest::keepTest_data()
{
    // The rows give the tiers: no_speech_prob above 0.85 drops any segment; above 0.6 an
    // avg_logprob below -1.0 or an echo of the vocabulary drops it; above 0.4 only an echo drops
    // it; otherwise, or with no numeric no_speech_prob, it is kept. All bounds are strict.
    QTest::addColumn<QByteArray>("segment");
    QTest::addColumn<bool>("kept");
    // The vocabulary is "Hello World, Zed".
    QTest::newRow("above 0.85 is dropped whatever its text") << QByteArray(R"({"text":"real words","no_speech_prob":0.9,"avg_logprob":-0.1})") << false;
    QTest::newRow("0.85 itself is judged by the next row") << QByteArray(R"({"text":"real words","no_speech_prob":0.85,"avg_logprob":-0.5})") << true;
    QTest::newRow("0.7 and a low log probability") << QByteArray(R"({"text":"real words","no_speech_prob":0.7,"avg_logprob":-1.2})") << false;
    QTest::newRow("0.7 and exactly -1.0 is not low") << QByteArray(R"({"text":"real words","no_speech_prob":0.7,"avg_logprob":-1.0})") << true;
    QTest::newRow("0.7 and an echo") << QByteArray(R"({"text":" Hello, world!","no_speech_prob":0.7,"avg_logprob":-0.2})") << false;
    QTest::newRow("0.5 and low alone survives") << QByteArray(R"({"text":"real words","no_speech_prob":0.5,"avg_logprob":-3.0})") << true;
    QTest::newRow("0.5 and an echo") << QByteArray(R"({"text":"zed","no_speech_prob":0.5,"avg_logprob":-0.2})") << false;
    QTest::newRow("0.6 itself and low survives") << QByteArray(R"({"text":"real words","no_speech_prob":0.6,"avg_logprob":-3.0})") << true;
    QTest::newRow("0.4 itself and an echo survives") << QByteArray(R"({"text":"zed","no_speech_prob":0.4})") << true;
    // The segment is kept even though its text echoes "Hello World" and its avg_logprob of -5 is
    // low.
    QTest::newRow("no no_speech_prob survives") << QByteArray(R"({"text":"hello world","avg_logprob":-5})") << true;
    // The quoted "0.99" is not read as a number, so at 0 even this echo survives.
    QTest::newRow("a text no_speech_prob counts as 0") << QByteArray(R"({"text":"zed","no_speech_prob":"0.99"})") << true;
    // A missing avg_logprob never counts as low, so at 0.8 only an echo could drop this segment.
    QTest::newRow("no avg_logprob is not low") << QByteArray(R"({"text":"real words","no_speech_prob":0.8})") << true;
    QTest::newRow("punctuation only is never an echo") << QByteArray(R"({"text":" ... ","no_speech_prob":0.8,"avg_logprob":-0.2})") << true;
    // Text made only of punctuation has no words to echo, yet at 0.86 the first tier drops it
    // without looking at the text.
    QTest::newRow("punctuation only and high") << QByteArray(R"({"text":"...","no_speech_prob":0.86})") << false;
    QTest::newRow("no text and low") << QByteArray(R"({"no_speech_prob":0.7,"avg_logprob":-2})") << false;
}

void WhisperTranscriptionTest::keepTest()
{
    QFETCH(QByteArray, segment);
    QFETCH(bool, kept);
    // The vocabulary is reduced once to a set of words, and each segment's words are compared
    // against that set.
    const QSet<QString> words = whisper::vocabularyWords({QStringLiteral("Hello World"), QStringLiteral("Zed")});
    QCOMPARE(whisper::shouldKeepSegment(QJsonDocument::fromJson(segment).object(), words), kept);
}

void WhisperTranscriptionTest::echoTest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("vocabulary");
    QTest::addColumn<bool>("echo");
    // An echo needs at least one word in the text, and every word, compared without case or
    // punctuation, must appear in some vocabulary entry.
    QTest::newRow("an empty vocabulary never echoes") << "hello" << QStringList{} << false;
    QTest::newRow("words of one entry in another case") << "Hello, World!" << QStringList{"hello world"} << true;
    QTest::newRow("words spread over entries") << "kubernetes openai" << QStringList{"OpenAI", "Kubernetes"} << true;
    QTest::newRow("one word not in the vocabulary") << "hello there" << QStringList{"hello world"} << false;
    QTest::newRow("no words") << " ?! " << QStringList{"hello"} << false;
    // "GPT-4o" splits into "gpt" and "4o", so "gpt 4o" matches.
    QTest::newRow("entries split at hyphens too") << "gpt 4o" << QStringList{"GPT-4o"} << true;
}

void WhisperTranscriptionTest::echoTest()
{
    QFETCH(QString, text);
    QFETCH(QStringList, vocabulary);
    QFETCH(bool, echo);
    QCOMPARE(whisper::isVocabularyEcho(text, vocabulary), echo);
}

void WhisperTranscriptionTest::filter_data()
{
    QTest::addColumn<QByteArray>("segments");
    QTest::addColumn<QStringList>("vocabulary");
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<int>("dropped");
    // Each segment text carries its own leading blank, so joining with nothing between gives
    // single blanks, and trimming removes the outer ones.
    QTest::newRow("kept texts joined with nothing between them, then trimmed")
        << QByteArray(R"([{"text":" Please send"},{"text":" the report.","no_speech_prob":0.1},{"text":" Thanks. "}])")
        << QStringList{} << "Please send the report. Thanks." << 0;
    // "a" and "b" fall to the first tier and "Zed" at 0.5 echoes the vocabulary, so dropped is 3
    // and the transcript is empty.
    QTest::newRow("all three dropped") << QByteArray(R"([{"text":"a","no_speech_prob":0.9},{"text":"b","no_speech_prob":0.95},{"text":"Zed","no_speech_prob":0.5}])")
                                       << QStringList{"Zed"} << "" << 3;
    // " OpenAI, Kubernetes" at 0.55 is an echo and is dropped; the other two segments have no
    // no_speech_prob and are kept.
    QTest::newRow("an echo of the prompt in the middle")
        << QByteArray(R"([{"text":"Call Anna."},{"text":" OpenAI, Kubernetes","no_speech_prob":0.55},{"text":" Now."}])")
        << QStringList{"OpenAI", "Kubernetes"} << "Call Anna. Now." << 1;
    QTest::newRow("a segment without text adds nothing") << QByteArray(R"([{"no_speech_prob":0.1},{"text":"Hi"}])") << QStringList{} << "Hi" << 0;
    // The number 3 adds no text and is not counted as dropped.
    QTest::newRow("an element that is not an object has no text") << QByteArray(R"([3,{"text":"Hi"}])") << QStringList{} << "Hi" << 0;
    QTest::newRow("nothing") << QByteArray("[]") << QStringList{"a"} << "" << 0;
}

void WhisperTranscriptionTest::filter()
{
    QFETCH(QByteArray, segments);
    QFETCH(QStringList, vocabulary);
    QFETCH(QString, transcript);
    QFETCH(int, dropped);
    // The global qualifier is needed because the fetched local named segments hides the helper.
    const whisper::FilterResult result = whisper::filterSegments(::segments(segments), vocabulary);
    QCOMPARE(result.transcript, transcript);
    QCOMPARE(result.dropped, dropped);
    // total is the full array length, including elements that are not objects.
    QCOMPARE(result.total, int(::segments(segments).size()));
}

void WhisperTranscriptionTest::response_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QVariant>("transcript");  // an int: the failure
    // When segments is an array of objects, the transcript comes from filtering it and the
    // top-level text is ignored.
    QTest::newRow("segments win over the text") << QByteArray(R"({"text":"ignored","segments":[{"text":" Hello."}]})") << QVariant("Hello.");
    // An empty array still counts as present, so the text is not used and the transcript is empty.
    QTest::newRow("an empty segments list is an empty transcript")
        << QByteArray(R"({"text":"Hello there","segments":[]})") << QVariant("");
    QTest::newRow("no segments: the text, trimmed") << QByteArray("{\"text\":\"  Hi \\n\"}") << QVariant("Hi");
    // One non-object element makes the segments value unusable as a whole and the text is taken
    // instead, unlike filterSegments, which passes over such elements.
    QTest::newRow("segments that are not objects: the text")
        << QByteArray(R"({"text":"fallback","segments":[{"text":"a"},"b"]})") << QVariant("fallback");
    QTest::newRow("segments of another kind: the text") << QByteArray(R"({"text":"t","segments":"x"})") << QVariant("t");
    // With no usable segments and no string text the failure is noTranscription; a text that is
    // not a string counts the same as none.
    QTest::newRow("neither segments nor text") << QByteArray(R"({"duration":3.2})") << QVariant(int(whisper::ResponseFailure::noTranscription));
    QTest::newRow("a text of another kind") << QByteArray(R"({"text":42})") << QVariant(int(whisper::ResponseFailure::noTranscription));
    // Valid JSON that is not an object gives notAnObject, while markup or truncated input gives
    // notJson.
    QTest::newRow("not an object") << QByteArray(R"(["Hello"])") << QVariant(int(whisper::ResponseFailure::notAnObject));
    QTest::newRow("not JSON") << QByteArray("<html>Bad gateway</html>") << QVariant(int(whisper::ResponseFailure::notJson));
    QTest::newRow("cut in the middle") << QByteArray(R"({"text":"Hel)") << QVariant(int(whisper::ResponseFailure::notJson));
}

void WhisperTranscriptionTest::response()
{
    QFETCH(QByteArray, body);
    QFETCH(QVariant, transcript);
    const auto parsed = whisper::parseResponse(body, {QStringLiteral("Zed")});
    // The variant's type picks the expectation: an int row must yield that ResponseFailure, and a
    // string row a ParsedResponse with that transcript.
    if (transcript.typeId() == QMetaType::Int) {
        QVERIFY(std::holds_alternative<whisper::ResponseFailure>(parsed));
        QCOMPARE(int(std::get<whisper::ResponseFailure>(parsed)), transcript.toInt());
    } else {
        QVERIFY(std::holds_alternative<whisper::ParsedResponse>(parsed));
        QCOMPARE(std::get<whisper::ParsedResponse>(parsed).transcript, transcript.toString());
    }
}

TEVU_TEST(WhisperTranscriptionTest)
#include "WhisperTranscriptionTest.moc"
