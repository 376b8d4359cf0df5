/*
 * Creates file attachment annotations and moves files in and out of them. A file is embedded as
 * its own object and the annotation's FS entry refers to it; reading follows FS back and ties the
 * resulting file object to this annotation. The annotation must exist before a file can be
 * attached, as FS is written under its object number.
 */
#include "kwpdf/KWPDFAnnotationFileAttachment.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFFilePrivate.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

KWPDFAnnotationFileAttachment::Ptr KWPDFAnnotationFileAttachment::annotationWithFile(
    const std::shared_ptr<KWPDFFile> &file, const QRectF &rect, const QColor &color, const std::shared_ptr<KWPDFPage> &page)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationFileAttachment>();
    KWPDFObject::Entries extra{{"Name", KWPDFMakeName(QStringLiteral("PushPin"))}};
    if (color.isValid())
        extra.emplace_back("C", kwpdf::colorArray(color));
    if (!createRaw(a.get(), "FileAttachment", rect, page, extra))
        return nullptr;
    // A null file is allowed: the annotation is then created without FS, and file() returns null.
    if (file)
        a->setFile(file);
    return a;
}

std::shared_ptr<KWPDFFile> KWPDFAnnotationFileAttachment::file() const
{
    auto doc = annotationDocument();
    const KWPDFObject fs = annotDict().objectForKey("FS");
    if (!doc || !fs.isValid())
        return nullptr;
    // The object number goes along when the specification is an indirect object; 0 stands for one
    // written directly in the dictionary.
    auto f = KWPDFFileAccess::fromFileSpecValue(doc, fs.resolved(),
                                                fs.objectType() == KWPDFObject::Reference ? fs.objectNumber() : 0);
    if (f)
        KWPDFFileAccess::setAnnotation(
            *f, std::static_pointer_cast<KWPDFAnnotationFileAttachment>(
                    const_cast<KWPDFAnnotationFileAttachment *>(this)->shared_from_this()));
    return f;
}

bool KWPDFAnnotationFileAttachment::setFile(const std::shared_ptr<KWPDFFile> &file)
{
    if (!file)
        return false;
    const bool ok = kwpdf::withAnnotation(this, false, [&](const kwpdf::AnnotationContext &c) {
        // A result of 0 or less means the embedding failed, and FS is then left untouched.
        const int spec = KWPDFFileAccess::embed(*file, c.d, c.doc);
        return spec > 0 && c.d->putKey(c.number, "FS", KWPDFMakeReference(spec));
    });
    if (!ok)
        return false;
    // Done only after FS is stored, so a failed call keeps the old contents.
    setContents(file->name());
    appearanceChanged();
    return true;
}

QString KWPDFAnnotationFileAttachment::iconName() const
{
    // Falls back to the same icon that creation writes, so a dictionary without a Name reads like
    // a new attachment.
    const QString name = objectForKey("Name").stringValue();
    return name.isEmpty() ? QStringLiteral("PushPin") : name;
}
