/*
 * Stores typed settings in CBOR files and answers reads from memory. UserDefaults objects for the
 * same file share one Store, while each has its own registered defaults as fallback. A setter
 * updates the Store's values and its pending changes under a short lock, then queues a write on a
 * single worker thread. Store::flush takes the pending changes and merges them into the file
 * through QSettings; synchronize does the same in the caller's thread and also reloads the values.
 * fileMutex is always taken before mutex, never the other way round.
 */
#include "platform/UserDefaults.h"

#include "platform/Bundle.h"

#include <QCborMap>
#include <QCborValue>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QIODevice>
#include <QMap>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>

#include <cmath>

namespace platform {

namespace {

// QSettings' own formats forget value types (an integer comes back as a
// string, a one-element list as a string); CBOR keeps them.
bool readCbor(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray bytes = device.readAll();
    // An empty file counts as a store without keys, not as a format error.
    if (bytes.isEmpty())
        return true;
    QCborParserError error;
    const QCborValue root = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !root.isMap())
        return false;
    const QCborMap cbor = root.toMap();
    for (auto it = cbor.cbegin(); it != cbor.cend(); ++it)
        map.insert(it.key().toString(), it.value().toVariant());
    return true;
}

bool writeCbor(QIODevice &device, const QSettings::SettingsMap &map)
{
    QCborMap cbor;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        cbor.insert(it.key(), QCborValue::fromVariant(it.value()));
    const QByteArray bytes = QCborValue(cbor).toCbor();
    return device.write(bytes) == bytes.size();
}

QSettings::Format cborFormat()
{
    // The function-local static registers the format once, even with several threads, and every
    // QSettings here uses that same value.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("cbor"), readCbor, writeCbor);
    return format;
}

// Callers hold storageMutex while they use the returned reference.
QString &storageOverride()
{
    static QString path;
    return path;
}

QMutex &storageMutex()
{
    static QMutex mutex;
    return mutex;
}

QString safeFileName(QString name)
{
    // Keeps a name to one visible path component: "a/b" becomes "a_b", "../x" becomes "_.._x", and
    // an empty name becomes "_".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return name;
}

bool isNumber(const QVariant &v)
{
    // Bool is left out, so the getters treat it separately.
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long:
    case QMetaType::ULong: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isString(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

double numberFromString(const QString &s, bool *ok)
{
    const QString t = s.trimmed();
    bool intOk = false;
    // Whole numbers are tried first; "1.5" fails here and is parsed as a double. For text that is
    // no number, *ok ends up false.
    const qint64 i = t.toLongLong(&intOk);
    if (intOk) {
        *ok = true;
        return double(i);
    }
    return t.toDouble(ok);
}

// One thread writes every store's file, off the thread that changed it.
QThreadPool &settingsWriter()
{
    static QThreadPool pool;
    // Runs before the first caller gets the pool, so no task can start under the default thread
    // count.
    static const bool once = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    (void)once;
    return pool;
}

// Changes by key; an invalid value removes the key.
using Changes = QMap<QString, QVariant>;

// Applies the changes to the file through QSettings, which merges them with
// what other processes wrote; the file's values after it go to *reread.
bool writeChanges(const QString &file, const Changes &changes, QVariantMap *reread)
{
    QSettings settings(file, cborFormat());
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value().isValid())
            settings.setValue(it.key(), it.value());
        else
            settings.remove(it.key());
    }
    // setValue and remove only change memory; the file is merged and written here, so the status
    // means something only afterwards.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return false;
    if (reread) {
        const QStringList keys = settings.allKeys();
        for (const QString &key : keys)
            reread->insert(key, settings.value(key));
    }
    return true;
}

} // namespace

struct UserDefaults::Store {
    QString fileName;
    // Guards the values below; held only for moments.
    QMutex mutex;
    // Stored values only; registered defaults are never mixed in.
    QVariantMap values;
    Changes pending;
    // True from queuing a write until flush takes the pending changes.
    bool writeQueued = false;
    // Held through a write: one write of the file at a time, in order.
    QMutex fileMutex;

    bool flush(bool reread)
    {
        // Waiting here also means that a caller returns only after any write already under way has
        // finished.
        QMutexLocker file(&fileMutex);
        Changes changes;
        {
            QMutexLocker lock(&mutex);
            // Taking the changes and clearing the flag belong under one lock. A change arriving
            // later finds the flag false and queues its own write; were it cleared after the
            // write, that change could stay behind unqueued.
            changes.swap(pending);
            writeQueued = false;
        }
        // A queued write whose changes an earlier flush already took ends here without touching
        // the file.
        if (changes.isEmpty() && !reread)
            return true;
        QVariantMap disk;
        // The values' mutex is free during the disk work, so getters and setters don't wait for
        // it.
        const bool ok = writeChanges(fileName, changes, reread ? &disk : nullptr);
        QMutexLocker lock(&mutex);
        if (!ok) {
            // Kept for the next write, unless newer changes replaced them.
            for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
                // If "a" = 1 failed to be written and "a" was set to 2 meanwhile, the 2 stays
                // pending and the 1 is dropped.
                if (!pending.contains(it.key()))
                    pending.insert(it.key(), it.value());
            }
            return false;
        }
        if (reread) {
            // What changed here since the write began stays as set.
            for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
                if (it.value().isValid())
                    disk.insert(it.key(), it.value());
                else
                    disk.remove(it.key());
            }
            // Replaces the whole map, so keys another process removed disappear here too. No
            // didChange is emitted for such differences.
            values = disk;
        }
        return true;
    }
};

UserDefaults &UserDefaults::standardUserDefaults()
{
    static UserDefaults *defaults = [] {
        // Never deleted, so no destructor flushes it; the post routine below does the last write
        // instead.
        auto *d = new UserDefaults(Bundle::mainBundle().bundleIdentifier());
        // The store lives as long as the process; write what is pending when
        // the application object goes.
        qAddPostRoutine([] { standardUserDefaults().synchronize(); });
        return d;
    }();
    return *defaults;
}

QString UserDefaults::docSpecificSuiteName()
{
    return Bundle::mainBundle().bundleIdentifier() + QStringLiteral(".docSpecific");
}

QString UserDefaults::storageDirectory()
{
    {
        // The override is returned as it is, without the bundle identifier appended. The copy is
        // made while the lock is held.
        QMutexLocker lock(&storageMutex());
        if (!storageOverride().isEmpty())
            return storageOverride();
    }
    // Honour the XDG variable even in test mode, where QStandardPaths would
    // point at a folder in the user's home.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path in the variable is ignored, as if it were unset.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QLatin1Char('/') + safeFileName(Bundle::mainBundle().bundleIdentifier());
}

void UserDefaults::setStorageDirectory(const QString &path)
{
    QMutexLocker lock(&storageMutex());
    // An empty path restores the normal lookup.
    storageOverride() = path;
}

UserDefaults::UserDefaults(const QString &suiteName, QObject *parent)
    : QObject(parent), m_suiteName(suiteName)
{
    const QString dir = storageDirectory();
    QDir().mkpath(dir);
    const QString file = dir + QLatin1Char('/') + safeFileName(suiteName) + QStringLiteral(".cbor");
    static QMutex openStoresMutex;
    // Weak pointers, so the table keeps no store alive. A queued write does, so a UserDefaults
    // made again meanwhile finds the same Store with its latest values.
    static QHash<QString, std::weak_ptr<Store>> openStores;
    // Held until the new store is loaded and inserted; otherwise two threads could each make a
    // Store for one file and miss each other's changes.
    QMutexLocker lock(&openStoresMutex);
    m_store = openStores.value(file).lock();
    if (m_store)
        return;
    m_store = std::make_shared<Store>();
    m_store->fileName = file;
    QSettings settings(file, cborFormat());
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        m_store->values.insert(key, settings.value(key));
    openStores.insert(file, m_store);
}

UserDefaults::~UserDefaults()
{
    // Writes what is pending in the caller's thread. The Store itself lives on while another
    // object or a queued write shares it.
    m_store->flush(false);
}

QString UserDefaults::fileName() const
{
    return m_store->fileName;
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    // m_registered belongs to this object, not to the Store, but borrows its mutex so objectForKey
    // can check both under one lock.
    QMutexLocker lock(&m_store->mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariantMap UserDefaults::registeredDefaults() const
{
    QMutexLocker lock(&m_store->mutex);
    return m_registered;
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    QMutexLocker lock(&m_store->mutex);
    const QVariant stored = m_store->values.value(key);
    return stored.isValid() ? stored : m_registered.value(key);
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0.0;
    // Numeric text is not parsed here: the string "1" reads as false, though integerForKey gives
    // 1.
    if (isString(v)) {
        const QString s = v.toString();
        return s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
            || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    // Returned without passing through double, which is exact only up to 2^53: 9007199254740993
    // would come back as 9007199254740992.
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return v.toLongLong();
    double d = 0;
    bool ok = false;
    if (isNumber(v)) {
        d = v.toDouble();
        ok = true;
    } else if (isString(v)) {
        d = numberFromString(v.toString(), &ok);
    }
    if (!ok || !std::isfinite(d))
        return 0;
    // Drops the fraction: 2.7 gives 2 and -2.7 gives -2.
    return qint64(std::trunc(d));
}

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (isNumber(v))
        return v.toDouble();
    if (isString(v)) {
        bool ok = false;
        const double d = numberFromString(v.toString(), &ok);
        return ok ? d : 0.0;
    }
    return 0.0;
}

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (isString(v) || isNumber(v))
        return v.toString();
    return {};
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    // A QStringList set in this process reads back from CBOR as a QVariantList, so both types must
    // be accepted.
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList)
        return v.toList();
    return {};
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash)
        return v.toMap();
    return {};
}

QByteArray UserDefaults::dataForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

void UserDefaults::setObject(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    {
        QMutexLocker lock(&m_store->mutex);
        const QVariant old = m_store->values.value(key);
        // The types are compared as well because QVariant finds an integer 1 equal to a double
        // 1.0, and that change of type has to be stored.
        if (old.isValid() && old.typeId() == value.typeId() && old == value)
            return;
        m_store->values.insert(key, value);
        m_store->pending.insert(key, value);
        scheduleWrite();
    }
    // Emitted after the lock is released, since a slot that reads a setting would otherwise block
    // on the same mutex.
    emit didChange(key);
}

void UserDefaults::removeObject(const QString &key)
{
    {
        QMutexLocker lock(&m_store->mutex);
        if (!m_store->values.contains(key))
            return;
        m_store->values.remove(key);
        // The invalid value marks a removal, so that the key is also deleted from the file.
        m_store->pending.insert(key, QVariant());
        scheduleWrite();
    }
    emit didChange(key);
}

// Called with the store's mutex held.
void UserDefaults::scheduleWrite()
{
    if (m_store->writeQueued)
        return;
    m_store->writeQueued = true;
    // The task holds its own reference to the Store, so it can finish after this object is gone.
    settingsWriter().start([store = m_store] { store->flush(false); });
}

bool UserDefaults::synchronize()
{
    return m_store->flush(true);
}

} // namespace platform
