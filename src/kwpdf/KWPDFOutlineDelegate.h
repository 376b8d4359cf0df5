#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

class KWPDFOutline;

// Keys of the title-change report: the title's key path ("title") and the
// former title (an invalid QVariant when there was none).
inline const QString KWPDFOutlineTitleKeyPathKey = QStringLiteral("KWPDFOutlineTitleKeyPathKey");
inline const QString KWPDFOutlineOldTitleKey = QStringLiteral("KWPDFOutlineOldTitleKey");

// Told of every title change of an outline entry (used for undo).
class KWPDFOutlineDelegate
{
public:
    virtual ~KWPDFOutlineDelegate() = default;
    virtual void outlineTitleDidChange(const std::shared_ptr<KWPDFOutline> &outline, const QVariantMap &userInfo) = 0;
};
