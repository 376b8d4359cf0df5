#pragma once

#include <QString>
#include <QVariant>

namespace platform {

// The application's bundle: the folder of the executable with its resources
// beside it in "resources/", and the few information values other code reads
// (version, short version, identifier, name).
class Bundle {
public:
    static Bundle &mainBundle();

    // Folder that holds the executable and the resources folder.
    QString bundlePath() const;
    QString resourcePath() const;
    // Full path of an existing resource, or an empty string. `type` is the
    // extension without the dot; an empty type looks the name up as it is.
    QString pathForResource(const QString &name, const QString &type = {},
                            const QString &subdirectory = {}) const;

    // "CFBundleVersion", "CFBundleShortVersionString", "CFBundleIdentifier",
    // "CFBundleName"; an invalid QVariant for any other key.
    QVariant objectForInfoDictionaryKey(const QString &key) const;
    QString bundleIdentifier() const;

    // Tests and tools may point the lookup at another resource folder.
    void setResourcePath(const QString &path);

private:
    Bundle();
    QString m_resourcePath;
};

} // namespace platform
