// Object access for the engine's own use, with the document's lock held.
#include "kwpdf/KWPDFDocumentPrivate.h"

// Gives an empty object when the document is closed or locked or the number is not positive. The
// engine value is freed here, so it is converted first.
KWPDFObject KWPDFDocument::Private::get(int num, const std::shared_ptr<KWPDFDocument> &owner) const
{
    if (!pdf || locked || num <= 0)
        return {};
    kw_status st;
    kw_value *v = kw_obj_get(pdf, num, &st);
    KWPDFObject out = kwpdf::fromValue(v, owner);
    kw_value_free(v);
    return out;
}

KWPDFObject KWPDFDocument::Private::getKey(int num, const QByteArray &key,
                                          const std::shared_ptr<KWPDFDocument> &owner) const
{
    if (!pdf || locked || num <= 0 || key.isEmpty())
        return {};
    kw_status st;
    kw_value *v = kw_obj_dict_get(pdf, num, key.constData(), &st);
    KWPDFObject out = kwpdf::fromValue(v, owner);
    kw_value_free(v);
    return out;
}

// Number 0 asks for a new object, as the outline writer does to reserve numbers. The result is the
// object's number, or -1 when refused here.
int KWPDFDocument::Private::put(const KWPDFObject &value, int num)
{
    if (!pdf || locked || !value.isValid() || num < 0)
        return -1;
    kw_value *v = kwpdf::toValue(value);
    if (!v)
        return -1;
    QByteArray raw;
    // A stream's bytes travel beside its value. Other types leave raw empty, with length 0.
    if (value.objectType() == KWPDFObject::Stream)
        raw = kwpdf::hasInlineData(value) ? kwpdf::inlineData(value) : value.rawData();
    kw_status st;
    const int out = kw_obj_put(pdf, num, v, reinterpret_cast<const unsigned char *>(raw.constData()),
                               size_t(raw.size()), &st);
    kw_value_free(v);
    if (out > 0)
        touch();
    return out;
}

bool KWPDFDocument::Private::putKey(int num, const QByteArray &key, const KWPDFObject &value)
{
    if (!pdf || locked || num <= 0 || key.isEmpty())
        return false;
    // An invalid value deliberately becomes a null pointer; writeOutline uses this for an empty
    // outline.
    kw_value *v = value.isValid() ? kwpdf::toValue(value) : nullptr;
    // Tells a failed conversion from that deliberate null, which would otherwise reach the engine
    // as the same request.
    if (value.isValid() && !v)
        return false;
    kw_status st;
    const int rc = kw_obj_dict_put(pdf, num, key.constData(), v, &st);
    kw_value_free(v);
    if (rc == 0)
        touch();
    return rc == 0;
}

int KWPDFDocument::Private::rootNumber() const
{
    if (!pdf || locked)
        return -1;
    kw_status st;
    return kw_doc_root_num(pdf, &st);
}
