#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace platform {

// Settings of the application, kept in a file of the user's configuration
// folder, with a registration domain: values registered at start are what
// every getter answers for a key that holds no stored value; they are never
// written. Values keep their types on disk (numbers, booleans, strings,
// data, dates, lists and dictionaries nested freely).
//
// Keys must not contain '/'. Getters and setters may be called from any
// thread; didChange is emitted in the caller's thread. A change is seen by
// every getter at once and written to the file on a worker thread (changes
// made while a write runs go together in the next one), so setting a value
// never waits for the disk; synchronize() and the store's end wait for it.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // The application's own store, named after the bundle identifier.
    static UserDefaults &standardUserDefaults();
    // A named store of its own file, e.g. docSpecificSuiteName().
    explicit UserDefaults(const QString &suiteName, QObject *parent = nullptr);
    ~UserDefaults() override;

    // The bundle identifier followed by ".docSpecific".
    static QString docSpecificSuiteName();

    // Folder that holds the stores: $XDG_CONFIG_HOME, else the platform's
    // configuration folder, each with the bundle identifier appended. A
    // store binds its file when it is made; tools and tests may redirect
    // stores made later.
    static QString storageDirectory();
    static void setStorageDirectory(const QString &path);

    QString suiteName() const { return m_suiteName; }
    QString fileName() const;

    // Adds to the registration domain (later registrations of a key win).
    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    // The stored value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString &key) const;
    // A boolean reads as itself, a number as "not zero", a string as true
    // only for "yes" or "true" in any case.
    bool boolForKey(const QString &key) const;
    // Numbers truncated toward zero; booleans as 0/1; numeric strings parsed.
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    float floatForKey(const QString &key) const { return float(doubleForKey(key)); }
    // A string, or a number written out; null for anything else.
    QString stringForKey(const QString &key) const;
    // Empty when the value is missing or of another kind.
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;

    // An invalid value removes the key.
    void setObject(const QString &key, const QVariant &value);
    void setBool(const QString &key, bool value) { setObject(key, value); }
    void setInteger(const QString &key, qint64 value) { setObject(key, value); }
    void setDouble(const QString &key, double value) { setObject(key, value); }
    void removeObject(const QString &key);

    // Writes pending changes, waiting for them, and picks up changes other
    // processes made; false when the file could not be written or read.
    // Changes that could not be written stay pending for the next write.
    bool synchronize();

signals:
    // A stored value changed through this process.
    void didChange(const QString &key);

private:
    struct Store;
    void scheduleWrite();

    QString m_suiteName;
    // Shared by every store of the same file in this process (they see each
    // other's changes at once) and with the writes still queued.
    std::shared_ptr<Store> m_store;
    QVariantMap m_registered; // guarded by the store's mutex
};

} // namespace platform
