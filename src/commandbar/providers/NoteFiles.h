#pragma once

#include <QString>

namespace tevu::notes {

// Quick notes and the panels' "Save to Notes" land in one place the user can browse: a Markdown file per
// note in "tevu Notes" under the Documents folder. The text is written as data, as it is.

// <Documents>/tevu Notes (not created here).
QString notesFolder();

// Writes a new note file named after the title's first line (characters a file name cannot hold become
// "-", at most 60 characters, "Note" when nothing is left) and the creation time; an existing file is never
// replaced. Returns the file's path, or an empty text with `error` set when the folder or file could not be
// written.
QString writeNote(const QString& title, const QString& markdown, QString* error = nullptr);

}  // namespace tevu::notes
