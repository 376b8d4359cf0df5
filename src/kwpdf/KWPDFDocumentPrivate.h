#pragma once
// Inside the engine only: the state behind KWPDFDocument.

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/shim/kwshim.h"

#include <atomic>
#include <mutex>

struct KWPDFDocument::Private
{
    // One thread at a time touches the MuPDF document.
    mutable std::recursive_mutex mutex;
    kw_doc *pdf = nullptr;
    QByteArray original;
    QVariantMap options;
    QString fileURL;
    bool repaired = false;
    bool unsupportedSecurity = false;
    bool locked = false;
    bool dirty = false;
    std::atomic<quint64> generation{1};
    std::vector<std::shared_ptr<KWPDFPage>> pages;

    // Security as read from the file.
    bool fileEncrypted = false;
    int fileType = KWPDFEncryptionNone;
    int revision = 0;
    quint32 filePermissions = 0xFFFFFFFCu;
    bool userAuth = false;
    bool ownerAuth = false;
    bool emptyUserPassword = false;  // opens without a password
    bool ownerDistinct = false;      // an owner password other than the user's exists
    // Passwords that unlocked the document (null when not known); kept only
    // in memory to re-derive keys and to keep passwords across a save.
    QString knownUser;
    QString knownOwner;

    // Edited permissions and the security of the next write.
    quint32 userPermissions = 0xFFFFFFFCu;
    bool permissionsChanged = false;
    bool pending = false;
    QString pendingUser;
    QString pendingOwner;
    int pendingType = KWPDFEncryptionNone;

    void touch()
    {
        dirty = true;
        ++generation;
    }
    // Rebuilds the page list from the page tree (keeps wrappers of pages
    // that are still there).
    bool loadPages(KWPDFDocument *q, KWPDFError *error);
    void renumber();
    void readSecurity();
    // The user password of the current file if the engine knows it.
    bool currentUserPassword(QString *out) const;
};

namespace kwpdf {
KWPDFError errorFrom(const kw_status &st);
// Values to and from the shim's trees (toValue's tree is freed with kw_value_free).
KWPDFObject fromValue(const kw_value *value, const std::weak_ptr<KWPDFDocument> &document);
kw_value *toValue(const KWPDFObject &object);
bool hasInlineData(const KWPDFObject &object);
QByteArray inlineData(const KWPDFObject &object);
}
