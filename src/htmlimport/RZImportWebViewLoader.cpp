#include "htmlimport/RZImportWebViewLoader.h"

#include "foundation/KWLogging.h"
#include "kwpdf/KWPDFDocument.h"
#include "htmlimport/RZHTMLImportPrintedPage.h"
#include "htmlimport/RZImportLocalFileGuard.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

// Qt's own setter of the context every other context shares with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

void dropSharedContext()
{
    QOpenGLContext *context = QOpenGLContext::globalShareContext();
    qt_gl_set_global_share_context(nullptr);
    delete context;
}

// The web engine draws with a context shared with the application's. It is
// made on the first import rather than at start, so a launch that never
// imports loads no OpenGL driver.
void shareContextWithTheWebEngine()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext;
    context->create();
    qt_gl_set_global_share_context(context);
    qAddPostRoutine(dropSharedContext);
}

// Chromium will not start its sandbox for root and then ends the whole
// process, with every other document's unsaved work. Run as root the
// engine goes without it, as Chromium itself asks; read once, as the engine
// starts.
void letTheWebEngineStartAsRoot()
{
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace

RZImportWebViewLoader::RZImportWebViewLoader(QObject *parent) : RZImportPageLoader(parent), m_timing(defaultTiming())
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        KWLog(QStringLiteral("page timed out: %1").arg(m_url));
        if (m_view)
            m_view->stop();
        failedAttempt();
    });
}

RZImportWebViewLoader::~RZImportWebViewLoader()
{
    tearDown();
}

RZImportWebViewLoader::Timing &RZImportWebViewLoader::defaultTiming()
{
    static Timing timing;
    return timing;
}

void RZImportWebViewLoader::load(const QString &url, const RZImportPrintSettings &settings)
{
    m_url = url;
    m_settings = settings;
    m_attempt = 0;
    shareContextWithTheWebEngine();
    letTheWebEngineStartAsRoot();
    // A profile without a storage name keeps nothing on disk (no cookies,
    // cache or history shared with anything else).
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineSettings *s = m_profile->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    s->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // A local page reads files from its own folder and below, nothing else
    // of the disk (the guard goes with the profile). Local content keeps
    // its access to file URLs: without it the page's own pictures and
    // styles would not load either.
    m_profile->setUrlRequestInterceptor(new RZImportLocalFileGuard(QUrl(url), m_profile));
    // Content the engine does not show (archives, programs) arrives as a
    // download: refused, and the page fails.
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest *download) {
        download->cancel();
        m_refused = true;
    });
    m_view = new QWebEngineView;
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->resize(896, 1196);
    QWebEnginePage *page = new QWebEnginePage(m_profile, m_view);
    m_view->setPage(page);
    connect(page, &QWebEnginePage::loadFinished, this, &RZImportWebViewLoader::loadEnded);
    connect(page, &QWebEnginePage::authenticationRequired, this, [this](const QUrl &, QAuthenticator *auth) {
        *auth = QAuthenticator();   // cancelled: pages behind a password fail
        m_refused = true;
    });
    connect(page, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &, QAuthenticator *auth, const QString &) {
                *auth = QAuthenticator();
                m_refused = true;
            });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus && !m_done)
                    failedAttempt();
            });
    attempt();
}

void RZImportWebViewLoader::attempt()
{
    ++m_generation;
    m_loadEnded = false;
    m_refused = false;
    m_timeout.start(m_timing.timeoutMs);
    m_view->page()->history()->clear();
    m_view->load(QUrl(m_url));
}

void RZImportWebViewLoader::loadEnded(bool ok)
{
    if (m_done || m_loadEnded)
        return;
    m_loadEnded = true;
    m_timeout.stop();
    if (!ok || m_refused) {
        failedAttempt();
        return;
    }
    const quint64 generation = m_generation;
    QPointer<RZImportWebViewLoader> self(this);
    QTimer::singleShot(m_timing.settleMs, this, [self, generation] {
        if (self && !self->m_done && self->m_generation == generation)
            self->printPage();
    });
}

void RZImportWebViewLoader::failedAttempt()
{
    if (m_done)
        return;
    m_loadEnded = true;
    m_timeout.stop();
    const quint64 generation = ++m_generation;
    const bool retry = m_attempt == 0 && !m_refused;
    if (m_view)
        m_view->stop();
    QPointer<RZImportWebViewLoader> self(this);
    QTimer::singleShot(m_timing.settleMs, this, [self, generation, retry] {
        if (!self || self->m_done || self->m_generation != generation)
            return;
        if (retry) {
            self->m_attempt = 1;
            self->attempt();
        } else {
            self->deliver(nullptr);
        }
    });
}

void RZImportWebViewLoader::printPage()
{
    QPageLayout layout = m_settings.layout;
    if (m_settings.includeURLs) {
        QMarginsF margins = layout.margins(QPageLayout::Point);
        margins.setBottom(margins.bottom() + RZHTMLImportPrintedPage::footerHeight);
        layout.setMinimumMargins(QMarginsF());
        layout.setMargins(margins);
    }
    // Printing that never answers ends like a page that never loads.
    const quint64 generation = ++m_generation;
    m_timeout.start(m_timing.timeoutMs);
    QPointer<RZImportWebViewLoader> self(this);
    m_view->page()->printToPdf(
        [self, generation](const QByteArray &pdf) {
            if (!self || self->m_done || self->m_generation != generation)
                return;
            self->m_timeout.stop();
            const QMarginsF margins = self->m_settings.layout.margins(QPageLayout::Point);
            KWPDFError error;
            auto document = RZHTMLImportPrintedPage::documentWithPrintedData(
                pdf, self->m_url, self->title(), self->m_settings.includeURLs, margins.left(), margins.bottom(), &error);
            if (!document)
                KWLog(QStringLiteral("page printed nothing readable: %1 (%2)").arg(self->m_url, error.message()));
            self->deliver(document);
        },
        layout);
}

QString RZImportWebViewLoader::title() const
{
    if (!m_view)
        return {};
    const QString title = m_view->page()->title();
    // Without a title of its own the engine names the page by its address.
    const QUrl url(m_url);
    const QString full = url.toString();
    if (title.isEmpty() || title == full || full.endsWith(QStringLiteral("://") + title) || title == url.fileName()
        || title == url.toString(QUrl::RemoveScheme).mid(2))
        return {};
    return title;
}

void RZImportWebViewLoader::deliver(const std::shared_ptr<KWPDFDocument> &document)
{
    if (m_done)
        return;
    m_done = true;
    m_timeout.stop();
    const QString url = m_url;
    tearDown();
    emit finished(url, document);
}

void RZImportWebViewLoader::stop()
{
    m_done = true;
    m_timeout.stop();
    tearDown();
}

void RZImportWebViewLoader::tearDown()
{
    ++m_generation;
    if (m_view) {
        m_view->stop();
        QWebEnginePage *page = m_view->page();
        page->disconnect(this);
        // The page goes before its profile.
        delete m_view;
        m_view = nullptr;
    }
    if (m_profile) {
        m_profile->disconnect(this);
        m_profile->deleteLater();
        m_profile = nullptr;
    }
}
