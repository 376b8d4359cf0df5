#pragma once

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationToken.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <memory>

namespace librarytest {

// A document of one blank Letter page, for objects to live on.
struct Sheet {
    std::shared_ptr<RZPDFDocument> document;
    RZPDFPagePtr page;
};
Sheet blankSheet();
// An open document of the PDF data (null when it does not open).
std::shared_ptr<RZPDFDocument> openData(const QByteArray &pdf);
// A picture object of `color` over `rect` on the page.
RZPDFImprintPtr placePicture(const RZPDFPagePtr &page, const QColor &color, const QRectF &rect);

// Counts the posts of one notification while it lives.
class PostCounter {
public:
    explicit PostCounter(const QString &name);
    int count() const { return *m_count; }

private:
    std::shared_ptr<int> m_count = std::make_shared<int>(0);
    platform::NotificationToken m_token;
};

} // namespace librarytest
