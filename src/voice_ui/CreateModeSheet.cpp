/*
 * Backs the new-mode sheet. The name and the instructions are edited through setters that emit one
 * shared signal, and the examples fill in the instructions. save turns the two texts into a custom
 * VoiceMode through makeMode, hands it to onSave and calls dismiss. The sheet keeps no list of
 * modes.
 */
#include "CreateModeSheet.h"

#include <QTextBoundaryFinder>
#include <QUuid>

namespace tevu {

namespace {
constexpr int subtitleLength = 50;
}

CreateModeSheet::CreateModeSheet(std::function<void(const VoiceMode&)> onSave, QObject* parent)
    : QObject(parent), onSave(std::move(onSave))
{
}

const QList<CreateModeSheet::Example>& CreateModeSheet::examples()
{
    static const QList<Example> list{
        {QStringLiteral("Meeting Notes"),
         QStringLiteral("Format as meeting notes with bullet points. Include sections for attendees, agenda items, "
                        "action items, and next steps.")},
        {QStringLiteral("Code Comments"),
         QStringLiteral("Format as code documentation comments. Use proper technical terminology and be concise.")},
        {QStringLiteral("Social Media"),
         QStringLiteral("Format for social media posts. Keep it casual, add relevant emojis, and make it engaging.")},
    };
    return list;
}

QVariantList CreateModeSheet::exampleList() const
{
    QVariantList list;
    for (const Example& example : examples())
        list << QVariantMap{{QStringLiteral("title"), example.title}, {QStringLiteral("prompt"), example.prompt}};
    return list;
}

void CreateModeSheet::setModeName(const QString& text)
{
    // Unchanged text emits nothing; canSave shares this signal, so it is re-read only after a real
    // edit.
    if (modeName == text)
        return;
    modeName = text;
    Q_EMIT textChanged();
}

void CreateModeSheet::setModePrompt(const QString& text)
{
    if (modePrompt == text)
        return;
    modePrompt = text;
    Q_EMIT textChanged();
}

void CreateModeSheet::useExample(int index)
{
    // An index outside the examples list is ignored.
    if (index >= 0 && index < examples().size())
        setModePrompt(examples().at(index).prompt);
}

void CreateModeSheet::save()
{
    if (!canSave())
        return;  // the button is disabled; a stray call makes no nameless mode
    const VoiceMode mode = makeMode(modeName, modePrompt);
    if (onSave)
        onSave(mode);
    if (dismiss)
        dismiss();
}

void CreateModeSheet::cancel()
{
    if (dismiss)
        dismiss();
}

QString CreateModeSheet::subtitleFor(const QString& prompt)
{
    // Counts grapheme boundaries, so a character made of several code units counts as one. The
    // position after the 50th character is remembered, and the 51st makes the cut: 51 characters
    // give the first 50 plus "...", while exactly 50 come back whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, prompt);
    int count = 0;
    qsizetype cut = -1;
    while (graphemes.toNextBoundary() >= 0) {
        if (++count == subtitleLength)
            cut = graphemes.position();
        else if (count > subtitleLength)
            return prompt.left(cut) + QStringLiteral("...");
    }
    return prompt;
}

VoiceMode CreateModeSheet::makeMode(const QString& name, const QString& prompt)
{
    // The id is an upper-case UUID without braces; every mode made here gets the "sparkles" icon
    // and is not built in.
    return {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name, QStringLiteral("sparkles"),
            subtitleFor(prompt), prompt, false};
}

}  // namespace tevu
