/*
 * Renames a node, signalling only a real change, and casts it by what isFolder() answers; the
 * casts need a node already owned by a shared_ptr.
 */
#include "kwpdf/KWPDFFSNode.h"

#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFFolder.h"

void KWPDFFSNode::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

std::shared_ptr<KWPDFFolder> KWPDFFSNode::asFolder()
{
    return isFolder() ? std::static_pointer_cast<KWPDFFolder>(shared_from_this()) : nullptr;
}

std::shared_ptr<KWPDFFile> KWPDFFSNode::asFile()
{
    return isFolder() ? nullptr : std::static_pointer_cast<KWPDFFile>(shared_from_this());
}
