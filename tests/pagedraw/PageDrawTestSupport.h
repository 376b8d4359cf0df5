#pragma once

#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFImprint.h"
#include "render/RZPDFPageCaches.h"
#include "view/ViewTestSupport.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class RZCanvas;
class RZPDFRenderSession;

namespace ledrintest {
class RawPdfBuilder;
}

namespace pagedrawtest {

// Letter pages, each with a line of text, a filled shape and a frame.
QByteArray pagesWithContent(int count);
// One Letter page with the given additions to its page dictionary
// (/Annots, /AA ...), and the objects they refer to.
QByteArray pageWithEntries(const std::function<QByteArray(ledrintest::RawPdfBuilder &)> &entries);
using viewtest::openDocument;

// Draws into a bitmap `scale` pixels per point of the whole page, as the
// screen draws (page space y up), and answers the bitmap.
QImage drawOnScreen(RZPDFPage &page, float scale, const std::function<void(RZCanvas &)> &draw);
// A solid bitmap as a page cache or section would be.
QImage solid(const QSize &size, const QColor &color);

// The pages a render session says changed, in order.
class ChangedPages {
public:
    explicit ChangedPages(RZPDFRenderSession *session);
    int count() const { return int(pages.size()); }
    int countOf(qint64 pageNo) const;
    std::vector<qint64> pages;

private:
    QObject m_context;
};

// A page object that records its drawings in a shared log.
class RecordingImprint : public RZPDFImprint {
public:
    RecordingImprint(QString name, QStringList *log, const QRectF &bounds);
    void drawIn(RZCanvas &canvas, QObject *view) override;
    bool canBeCachedForScreen() const override { return m_cacheable; }
    bool prefersNotToBeCached() const override { return m_prefersNotToBeCached; }
    Kind kind() const override { return m_kind; }

    void setCacheable(bool on) { m_cacheable = on; }
    void setPrefersNotToBeCached(bool on) { m_prefersNotToBeCached = on; }
    void setKind(Kind kind) { m_kind = kind; }
    int draws() const { return m_draws; }

private:
    QString m_name;
    QStringList *m_log;
    bool m_cacheable = false;
    bool m_prefersNotToBeCached = false;
    Kind m_kind = Kind::Image;
    int m_draws = 0;
};

// A proxy image object showing a named engine image.
class RecordingProxy : public RecordingImprint, public RZPDFProxyImageNaming {
public:
    RecordingProxy(QString imageName, QStringList *log, const QRectF &bounds);
    QString proxyImageName() const override { return m_imageName; }

private:
    QString m_imageName;
};

} // namespace pagedrawtest
