/*
 * Writes one Markdown file per note into the notes folder under the Documents directory. fileStem
 * turns a title's first line into a file-name stem. writeNote creates the folder with private
 * rights and adds a local timestamp to the stem. It takes the first name not yet used, numbering
 * if needed, and writes the UTF-8 text through QSaveFile, so a write that fails before commit
 * never leaves a partial note at the final path.
 */
#include "NoteFiles.h"

#include "core/Environment.h"
#include "core/PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace tevu::notes {

namespace {
constexpr int maxTitleLength = 60;

QString fileStem(const QString& title)
{
    // Only the first line names the file, and it is trimmed before any replacement, so leading or
    // trailing spaces never become part of the name.
    QString line = title.section(u'\n', 0, 0).trimmed();
    QString stem;
    stem.reserve(line.size());
    for (const QChar c : line) {
        const bool unsafe = c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"'
            || c == u'<' || c == u'>' || c == u'|' || c.category() == QChar::Other_Control;
        // Each unsafe character is replaced rather than dropped, so "a/b:c" becomes "a-b-c" and
        // the stem has as many UTF-16 units as the line.
        stem.append(unsafe ? QChar(u'-') : c);
    }
    // Cut at a character boundary so that a surrogate pair is never split.
    if (stem.size() > maxTitleLength) {
        int cut = maxTitleLength;
        // Index 59 is the last unit kept; if it is the high half of a pair, its low half sits at
        // 60, so the cut moves to 59 and drops the whole pair.
        if (stem.at(cut - 1).isHighSurrogate())
            --cut;
        stem.truncate(cut);
    }
    // Trimming again removes spaces that the cut has exposed at the end, such as a title cut just
    // after a word.
    stem = stem.trimmed();
    while (stem.startsWith(u'.'))  // never a hidden file
        stem.remove(0, 1);
    // A title that was empty, all spaces or all dots leaves nothing, so every note still gets a
    // name.
    return stem.isEmpty() ? QStringLiteral("Note") : stem;
}
}  // namespace

QString notesFolder()
{
    return env().paths->documentsDir() + QStringLiteral("/tevu Notes");
}

QString writeNote(const QString& title, const QString& markdown, QString* error)
{
    const QString folder = notesFolder();
    // The notes folder is tevu's and for the user alone; the Documents folder above it keeps its rights.
    if (!privatefiles::makeFolder(folder)) {
        if (error)
            *error = QStringLiteral("Could not create the folder ") + folder;
        return {};
    }
    // The time has second resolution and uses dots, because ":" is one of the characters the stem
    // also refuses.
    const QString stamp = env().scheduler->wallClock().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QString base = folder + u'/' + fileStem(title) + QStringLiteral(" ") + stamp;
    QString path = base + QStringLiteral(".md");
    // Two notes with the same title within one second get " 2", " 3" and so on before ".md", so an
    // existing note is not overwritten by this name choice.
    for (int n = 2; QFile::exists(path); ++n)
        path = base + QStringLiteral(" ") + QString::number(n) + QStringLiteral(".md");

    QSaveFile file(path);
    const bool opened = file.open(QIODevice::WriteOnly);
    if (opened)
        file.setPermissions(privatefiles::fileMode);
    // Open, write and commit are tried in that order and stop at the first failure; the error text
    // then comes from the QSaveFile, and without a commit the final path is not written.
    if (!opened || file.write(markdown.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return path;
}

}  // namespace tevu::notes
