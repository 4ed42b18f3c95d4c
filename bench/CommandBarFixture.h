#pragma once

#include "commandbar/SpotlightCommandRouter.h"
#include "platform/fake/FakePlatform.h"
#include "support/FakeEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace tevu::bench {

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Full stores for the command bar's providers, written by bench/commandbar_fixture.py (TEVU_COMMANDBAR_FIXTURE
// names a folder it wrote; otherwise it runs into a temporary folder), installed in a fake environment.
// The application index is waited for, unless `Index::building`: then it is being built, as right after
// tevu started.
struct CommandBarFixture {
    enum class Index { built, building };

    QTemporaryDir generated;
    QString folder;
    QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    QByteArray savedDataDirs = qgetenv("XDG_DATA_DIRS");
    test::FakeEnvironment env;

    explicit CommandBarFixture(Index index = Index::built)
    {
        folder = qEnvironmentVariable("TEVU_COMMANDBAR_FIXTURE");
        if (folder.isEmpty()) {
            folder = generated.path();
            QProcess::execute(QStringLiteral("python3"), {QStringLiteral(TEVU_COMMANDBAR_FIXTURE_SCRIPT), folder});
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(folder + QStringLiteral("/none")));

        env.preferences().setData(SnippetManager::storageKey, readAll(folder + QStringLiteral("/snippets.json")));
        QList<WebSearchEngine> engines = WebSearchService::builtInEngines();
        for (int i = 0; i < 10; ++i)
            engines.append({QUuid::createUuid(), QStringLiteral("k%1").arg(i), QStringLiteral("Search %1").arg(i),
                            QStringLiteral("https://search%1.example/?q=%s").arg(i), QStringLiteral("globe")});
        env.preferences().setData(WebSearchService::storageKey, WebSearchService::encode(engines));
        const auto clips = ClipboardHistoryService::decode(readAll(folder + QStringLiteral("/clipboard-history.json")));
        if (const auto* items = std::get_if<QList<ClipboardItem>>(&clips))
            ClipboardHistoryService::shared().setItems(*items);
        for (int i = 0; i < 100; ++i)
            env.platform().runningApplications->add(1000 + i, QStringLiteral("Window %1 System").arg(i),
                                                    QStringLiteral("org.example.window%1").arg(i));
        if (index == Index::building) {
            // What the running app has made by the time the user can press Ctrl+Space.
            SnippetManager::shared();
            AppLaunchService::shared();
            return;
        }
        SnippetManager::shared();
        WebSearchService::shared();
        CalculatorService::shared();
        QuickActionsService::shared();
        QuickNotesService::shared();
        AppLaunchService::shared().waitForIndex();
    }

    // The name of one of the fixture's applications, as its desktop entry gives it.
    QString applicationName(int number) const
    {
        const QByteArray entry = readAll(folder + QStringLiteral("/applications/org.example.app%1.desktop").arg(number));
        for (const QByteArray& line : entry.split('\n')) {
            if (line.startsWith("Name="))
                return QString::fromUtf8(line.mid(5));
        }
        return {};
    }

    ~CommandBarFixture()
    {
        qputenv("XDG_DATA_HOME", savedDataHome);
        qputenv("XDG_DATA_DIRS", savedDataDirs);
    }
};

// A realistic typing sequence: every prefix of what the user types.
inline QStringList keystrokes()
{
    QStringList typed;
    for (const QString& text : {QStringLiteral("visual studio"), QStringLiteral("=12*(3+4)"), QStringLiteral("g cats"),
                                QStringLiteral(";sig"), QStringLiteral("kill wind"), QStringLiteral("東京 café 🙂"),
                                QStringLiteral("lock")}) {
        for (qsizetype length = 1; length <= text.size(); ++length)
            typed << text.left(length);
    }
    return typed;
}

}  // namespace tevu::bench
