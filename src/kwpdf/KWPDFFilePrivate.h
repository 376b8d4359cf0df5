#pragma once
// Inside the engine only: embedded files in documents.

#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFFileName.h"

struct KWPDFFileAccess
{
    // A file node over filespec `spec` of the document (its bytes read on
    // first use); `name` overrides the filespec's own name when given.
    static KWPDFFile::Ptr fromFileSpec(const std::shared_ptr<KWPDFDocument> &doc, int spec, const QString &name = {});
    // The same for a filespec held directly in another dictionary.
    static KWPDFFile::Ptr fromFileSpecValue(const std::shared_ptr<KWPDFDocument> &doc, const KWPDFObject &dict,
                                            int spec = 0, const QString &name = {});
    // The keys of a filespec that name its file, the preferred first.
    static const QList<QByteArray> &nameKeys()
    {
        static const QList<QByteArray> keys{"UF", "F", "Unix", "DOS", "Mac"};
        return keys;
    }
    // The name a filespec gives its file; empty when it names none.
    static QString storedName(const KWPDFObject &dict);
    static void setNameDescription(KWPDFFile &file, const QString &name, const QString &description)
    {
        file.setName(name);
        file.m_description = description;
    }
    // Writes the file into the document as a new filespec; answers its number.
    // The document's lock is held by the caller.
    static int embed(KWPDFFile &file, KWPDFDocument::Private *d, const std::shared_ptr<KWPDFDocument> &doc);
    static void setAnnotation(KWPDFFile &file, const std::shared_ptr<KWPDFAnnotationFileAttachment> &annotation)
    {
        file.m_annotation = annotation;
    }
    static void setFolder(KWPDFFSNode &node, int folderId, int parentFolderId)
    {
        node.m_folderId = folderId;
        node.m_parentFolderId = parentFolderId;
    }
};
