#pragma once

#include <QString>

#include <mutex>

namespace tevu {

// tevu's folders in the XDG layout, and a private temporary folder for recordings and screenshots.
class Paths {
public:
    // From XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and the user's Downloads and Documents folders.
    static Paths fromEnvironment();
    // Everything below one folder (tests).
    static Paths under(const QString& root);

    Paths(QString config, QString data, QString cache, QString downloads, QString tempBase,
          QString documents = {});
    ~Paths();
    Paths(Paths&& other) noexcept;
    Paths& operator=(Paths&&) = delete;
    Paths(const Paths&) = delete;
    Paths& operator=(const Paths&) = delete;

    QString configDir() const { return config; }        // $XDG_CONFIG_HOME/tevu
    QString dataDir() const { return data; }            // $XDG_DATA_HOME/tevu: the application-support folder
    QString cacheDir() const { return cache; }          // $XDG_CACHE_HOME/tevu
    QString downloadsDir() const { return downloads; }  // the user's Downloads folder
    QString documentsDir() const { return documents; }  // the user's Documents folder (XDG_DOCUMENTS_DIR)
    QString preferencesFile() const;                    // configDir()/tevu.ini

    // A folder only this user can enter (0700), made on first use and removed with everything in it when
    // this object goes away. Empty when it cannot be made.
    QString privateTempDir() const;
    // Removes that folder with everything in it, when it was made; safe from any thread (tevu's last
    // resort when it cannot finish quitting runs on a thread of its own).
    void removePrivateTempDir() const;

private:
    QString config;
    QString data;
    QString cache;
    QString downloads;
    QString tempBase;
    QString documents;
    mutable std::mutex tempMutex;
    mutable QString tempDir;
};

}  // namespace tevu
