#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tevu {

// A correction seen after a dictation: what the transcription wrote and the word the user put instead.
struct LearnedTerm {
    QString misheardAs;
    QString term;
    qint64 observations = 1;  // how often this exact correction was seen
    QDateTime lastSeen;

    // "misheardAs→term": lists of terms are keyed by it.
    QString id() const { return misheardAs + QChar(0x2192) + term; }
    bool operator==(const LearnedTerm&) const = default;
};

// The file learned-terms.json: a compact JSON array with one object per term, keys "misheardAs", "term",
// "observations" (an integer) and "lastSeen" (seconds since 2001-01-01 00:00:00 UTC).
namespace learnedterms {

QByteArray encode(const QList<LearnedTerm>& terms);
// The terms, or none with the reason when the data is not such an array (every element must have the four
// keys with their types).
std::optional<QList<LearnedTerm>> decode(const QByteArray& data, QString* problem = nullptr);

double referenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);

}  // namespace learnedterms

// The list's home in the application-data folder. A file that cannot be read is moved aside and reported
// rather than written over; when even that fails, the list is not saved for the rest of the run.
class LearnedTermsFile {
public:
    explicit LearnedTermsFile(QString folder);

    // The file's path; makes the folder when it is missing.
    QString path() const;
    // The stored terms; empty when there is no file, or the file was damaged (and moved aside).
    QList<LearnedTerm> load();
    // Replaces the file atomically. False when it could not be written.
    bool save(const QList<LearnedTerm>& terms);

    QString movedAsidePath() const { return movedAside; }

    static inline const QString fileName = QStringLiteral("learned-terms.json");
    // Far above what the 200 terms the list keeps take: a larger file is not read but moved aside.
    static constexpr qint64 maxFileSize = 4 * 1024 * 1024;

private:
    QString folder;
    QString movedAside;
    bool keepOffDisk = false;  // a damaged file stays where it is: nothing is written over it
};

}  // namespace tevu
