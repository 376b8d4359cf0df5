#pragma once

#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplayPermissions.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

class QWidget;
class RZPDFDocDisplay;
class RZPDFDocScrollingView;
class RZPDFDocument;
class RZPDFImprint;
class RZPDFPage;
class QColor;

namespace viewtest {

// One page of a fixture: its media box size, /Rotate, optional crop box and
// content.
struct PageSpec {
    QSizeF size = QSizeF(612, 792);
    int rotate = 0;
    QRectF cropBox;
    QByteArray content;
};

// A PDF of the given pages; `count` Letter pages showing "Page N" large.
QByteArray pdfWithPages(const std::vector<PageSpec> &pages);
QByteArray numberedPages(int count);
std::unique_ptr<RZPDFDocument> openDocument(const QByteArray &pdf);

// Puts the view preferences back to a known state (single pages, paged,
// page one paired, actual size, Letter paper) before each test.
void resetViewPreferences();

// A document shown in a plain window holding its scroll view.
class ViewWindow {
public:
    // `layout`: 0 single paged, 1 facing paged, 2 single continuous, 3
    // facing continuous (the preferences the view reads when made).
    ViewWindow(const QByteArray &pdf, int layout = 0, QSize size = QSize(800, 600), bool show = true);
    ViewWindow(std::unique_ptr<RZPDFDocument> document, int layout = 0, QSize size = QSize(800, 600),
               bool show = true);
    ~ViewWindow();

    void show();
    RZPDFDocument *document() const { return m_document.get(); }
    RZPDFDocScrollingView *scrollView() const { return m_scrollView; }
    RZPDFDocDisplay *view() const;
    QWidget *window() const { return m_window.get(); }

private:
    std::unique_ptr<RZPDFDocument> m_document;
    std::unique_ptr<QWidget> m_window;
    RZPDFDocScrollingView *m_scrollView = nullptr;
};

// Share of the whole pixels of page `pageNo` visible in the view that differ
// in `image` from the engine's rendering of the same area at the view's
// scale; the view's top left lies at `offset` in the image. 1 when nothing
// of the page shows.
// Where a point of a page (the first page in view unless `pageNo` is given)
// lies in the view widget.
QPoint widgetPoint(RZPDFDocDisplay *view, const QPointF &pagePoint, qint64 pageNo = -1);
double engineMismatch(const QImage &image, RZPDFDocDisplay *view, qint64 pageNo, QPoint offset = QPoint());

// Paints the view until the background renderer has delivered what it
// shows (page caches and sharp sections); answers the last painting.
QImage paintSettled(RZPDFDocDisplay *view, int timeoutMs = ledrintest::hangBoundMs);
// The same for a view in a real window: waits until its drawing settles.
bool waitUntilSettled(RZPDFDocDisplay *view, int timeoutMs = ledrintest::hangBoundMs);

// A picture object of one colour placed on top of `page` at `rect` (page
// points); null when it could not be placed.
std::shared_ptr<RZPDFImprint> placePicture(RZPDFPage *page, const QColor &color, const QRectF &rect);

// Records the notifications of one name.
class Recorder {
public:
    explicit Recorder(const QString &name, QObject *sender = nullptr);
    int count() const { return int(m_infos.size()); }
    QVariantMap last() const { return m_infos.empty() ? QVariantMap() : m_infos.back(); }
    void clear() { m_infos.clear(); }

private:
    std::vector<QVariantMap> m_infos;
    platform::NotificationToken m_token;
};

// Stands in for the owner-password dialog while it lives, counting the
// requests and answering none; the previous prompt comes back after.
class CountingOwnerPrompt : public RZOwnerPasswordPrompt {
public:
    CountingOwnerPrompt();
    ~CountingOwnerPrompt() override;
    int asked = 0;
    void showSignedDocumentAlert(QWidget *) override {}
    QObject *askOwnerPassword(QWidget *, const QString &, const QString &,
                              std::function<void(std::optional<QString>)>) override;
    void documentUnlockedAsOwner(RZPDFDocument &) override {}

private:
    RZOwnerPasswordPrompt *m_previous = nullptr;
};

} // namespace viewtest
