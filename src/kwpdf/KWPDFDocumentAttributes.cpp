/*
 * Writes and reads single entries of a document's information dictionary through the kw_doc_info
 * calls. Both functions hold the document's recursive lock throughout and give up when the MuPDF
 * document is missing or still locked. Keys pass one shared test, so a name that cannot be written
 * cannot be looked up either.
 */
#include "kwpdf/KWPDFDocumentAttributes.h"

#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFObjectDate.h"

#include <QDateTime>

namespace kwpdfattributes {

namespace {
bool usableKey(const QByteArray &key)
{
    return !key.isEmpty() && !key.contains(' ') && !key.contains('/');
}
} // namespace

bool mergeDocumentAttributes(KWPDFDocument &document, const QVariantMap &attributes)
{
    KWPDFDocument::Private *d = document.d_func();
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    if (!d->pdf || d->locked)
        return false;
    bool ok = true;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const QByteArray key = it.key().toUtf8();
        // A refused key, such as "My Key" with its space, is skipped without turning the result
        // false.
        if (!usableKey(key))
            continue;
        kw_status st;
        const QVariant &value = it.value();
        if (value.isNull() || !value.isValid()) {
            ok = kw_doc_info_set(d->pdf, key.constData(), nullptr, &st) == 0 && ok;
            continue;
        }
        QString text;
        if (value.userType() == QMetaType::QDateTime)
            text = KWPDFObjectDate::pdfStringFromDate(value.toDateTime());
        else if (value.canConvert<QString>())
            text = value.toString();
        else
            continue;
        // The call stands before `&& ok` so that an earlier failure does not short-circuit the
        // remaining entries.
        ok = kw_doc_info_set(d->pdf, key.constData(), text.toUtf8().constData(), &st) == 0 && ok;
    }
    d->touch();
    return ok;
}

QString documentAttributeForKey(const KWPDFDocument &document, const QString &key)
{
    KWPDFDocument::Private *d = document.d_func();
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    const QByteArray name = key.toUtf8();
    if (!d->pdf || d->locked || !usableKey(name))
        return {};
    kw_status st;
    char *value = kw_doc_info_get(d->pdf, name.constData(), &st);
    if (!value)
        return {};
    const QString text = QString::fromUtf8(value);
    // The string belongs to the caller, so it is freed once QString has its own copy.
    kw_free(value);
    return text;
}

} // namespace kwpdfattributes
