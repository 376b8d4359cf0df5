/*
 * Decides what New creates, when an Open panel may appear and where a linked PDF is shown. The New
 * commands set two flags that openUntitledDocumentAndDisplay reads and newDocument puts back to
 * their defaults. beginOpenPanel remembers the one panel on screen, which makeDocumentForUrl
 * dismisses when a document arrives, and it uses up the request left by reopenDocumentForUrl.
 * openPDFAtPath stores a destination under the file's path, to be collected once through
 * destinationToOpenDocumentAtPath.
 */
#include "app/RZPDFDocumentController.h"

#include "app/KWAppDelegate.h"
#include "foundation/KWModuleLoader.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFShellDocument.h"
#include "platform/ActionInfo.h"
#include "platform/Document.h"
#include "platformwindow/Sheet.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMimeDatabase>
#include <QStandardPaths>

const QString RZOpenPanelLastRootDirectoryKey = QStringLiteral("NSNavLastRootDirectory");

namespace {

// The HTML import dialog, titled with the menu's title and the item's; the
// import lives in a library of its own (it brings a web engine).
void newFromHTML(QAction *sender)
{
    QString title = platform::actionShownTitle(sender);
    // An action can belong to several widgets, such as toolbars. The first menu among them lends
    // its title as a prefix, and an action in no menu keeps its own title alone.
    if (sender)
        for (QObject *object : sender->associatedObjects())
            if (auto *menu = qobject_cast<QMenu *>(object)) {
                title = QStringLiteral("%1 %2").arg(platform::shownTitle(menu->title()), title);
                break;
            }
    using Start = void(const QString &title, QWidget *parent);
    if (auto *start = KWModuleLoader::function<Start>(QStringLiteral("htmlimport"), "ledrin_htmlimport_new",
                                                      RZLocalizedString(QStringLiteral("HTML import"))))
        start(title, nullptr);
}

bool isEncapsulatedPostScript(const QString &mimeType)
{
    // Names are compared exactly. The list includes the general PostScript type, so plain
    // PostScript is left out of the readable types along with EPS.
    static const QStringList eps{QStringLiteral("image/x-eps"), QStringLiteral("image/eps"),
                                 QStringLiteral("application/eps"), QStringLiteral("application/x-eps"),
                                 QStringLiteral("application/postscript")};
    return eps.contains(mimeType);
}

// A folder of the user's scripts, which the Scripts menu may have left as
// the last folder shown; documents are not kept there.
bool isScriptsFolder(const QString &path)
{
    if (path.contains(QLatin1String("Library/Application Scripts")))
        return true;
    const QString scripts = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/Scripts");
    // The slash is added before comparing so that only the folder itself and what lies inside it
    // match; a neighbour named ScriptsOld does not.
    return path == scripts || path.startsWith(scripts + QLatin1Char('/'));
}

} // namespace

RZPDFDocumentController::RZPDFDocumentController(QObject *parent) : platform::DocumentController(parent)
{
    // Until the document model installs its factory no document can be
    // made: New and Open then say so instead of making an empty document.
    setDocumentFactory([](const QString &) -> platform::Document * { return nullptr; });
    addCommands({
        {QStringLiteral("newBlankDocument:"), {[this](QAction *) { newBlankDocument(); }, {}}},
        {QStringLiteral("newPortfolioDocument:"), {[this](QAction *) { newPortfolioDocument(); }, {}}},
        {QStringLiteral("newFromHTML:"), {[](QAction *sender) { newFromHTML(sender); }, {}}},
    });
}

RZPDFDocumentController::~RZPDFDocumentController() = default;

QFileDialog *RZPDFDocumentController::currentOpenPanel() const
{
    return m_currentOpenPanel;
}

RZPDFDocumentController *RZPDFDocumentController::sharedController()
{
    // Null when the shared controller is of another class, so callers have to check.
    return qobject_cast<RZPDFDocumentController *>(sharedDocumentController());
}

void RZPDFDocumentController::setPreferencesManager(KWPreferencesManager *manager)
{
    m_preferences = manager;
}

KWPreferencesManager *RZPDFDocumentController::preferencesManager() const
{
    // The pointer is guarded, so a manager that has been destroyed gives way to the shared one
    // again.
    return m_preferences ? m_preferences.data() : KWPreferencesManager::sharedManager();
}

bool RZPDFDocumentController::appFullyLaunched() const
{
    // Without an application delegate (tools, tests) there is no launch to wait for.
    const KWAppDelegate *delegate = KWAppDelegate::sharedDelegate();
    return !delegate || delegate->fullyLaunched();
}

// --- Documents -------------------------------------------------------------------

platform::Document *RZPDFDocumentController::makeDocumentForUrl(const QUrl &url, const QUrl &contentsUrl,
                                                                const QString &type, platform::Error *error)
{
    // A document arriving from elsewhere while the launch Open panel is up
    // makes that panel unnecessary.
    if (m_currentOpenPanel)
        m_currentOpenPanel->reject();
    return DocumentController::makeDocumentForUrl(url, contentsUrl, type, error);
}

platform::Document *RZPDFDocumentController::openUntitledDocumentAndDisplay(bool display, platform::Error *error)
{
    platform::Document *document = DocumentController::openUntitledDocumentAndDisplay(display, error);
    auto *pdf = dynamic_cast<RZPDFShellDocument *>(document);
    // Covers a failed creation, which is null, as well as a document of another kind; neither gets
    // a page.
    if (!pdf)
        return document;
    // The one-page flag is tested first and wins when both are set. With both off the document is
    // returned without a page, which is what newBlankDocument relies on.
    if (m_openNewOnePager) {
        pdf->setBlankPage(pdf->defaultPageSizeForCreation(), pdf->defaultPageRotationWhenNone());
        // The document information is touched only if the page was really added, leaving exactly
        // one.
        if (pdf->pageCount() == 1)
            pdf->blankDocumentInfo();
    } else if (m_openNewPortfolio) {
        pdf->setPortfolioFirstPage(pdf->defaultPageRotationWhenNone());
        if (pdf->pageCount() == 1)
            pdf->blankDocumentInfo();
    }
    return document;
}

void RZPDFDocumentController::reopenDocumentForUrl(const QUrl &url, const QUrl &contentsUrl, bool display,
                                                   OpenCompletion completion)
{
    // Set before the base call, so that a panel asked for while the document is being reopened is
    // already declined.
    m_reopenDocumentRequested = true;
    DocumentController::reopenDocumentForUrl(url, contentsUrl, display, std::move(completion));
}

platform::Document *RZPDFDocumentController::duplicateDocumentWithContentsOfUrl(const QUrl &url, bool copying,
                                                                                const QString &displayName,
                                                                                platform::Error *error)
{
    platform::Document *copy = DocumentController::duplicateDocumentWithContentsOfUrl(url, copying, displayName, error);
    if (auto *pdf = dynamic_cast<RZPDFShellDocument *>(copy))
        pdf->setSuppressShowingPagesInWindowTitle(true);
    return copy;
}

void RZPDFDocumentController::newDocument()
{
    // The base call comes before the reset because the flags must still hold the command's choice
    // while the document is being made.
    DocumentController::newDocument();
    // Whatever command led here, the next New makes a one-pager again.
    m_openNewOnePager = true;
    m_openNewPortfolio = false;
}

void RZPDFDocumentController::newBlankDocument()
{
    // With the portfolio flag at its default of false, clearing this one means no page is added.
    m_openNewOnePager = false;
    newDocument();
}

void RZPDFDocumentController::newPortfolioDocument()
{
    // The one-page flag has to go off as well, since it is tested before the portfolio flag and
    // would otherwise decide.
    m_openNewOnePager = false;
    m_openNewPortfolio = true;
    newDocument();
}

// --- Open panel ----------------------------------------------------------------------

QStringList RZPDFDocumentController::readableTypes() const
{
    QStringList types{QStringLiteral("application/pdf")};
    for (const QByteArray &mime : QImageReader::supportedMimeTypes()) {
        const QString name = QString::fromLatin1(mime);
        // An image plugin can report a type already in the list, PDF for instance; the check keeps
        // a single entry for it.
        if (!isEncapsulatedPostScript(name) && !types.contains(name))
            types.append(name);
    }
    types << QStringLiteral("application/msword")
          << QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")
          << QStringLiteral("application/xml");
    return types;
}

QStringList RZPDFDocumentController::openPanelNameFilters() const
{
    const QMimeDatabase db;
    QStringList patterns;
    QStringList perType;
    for (const QString &name : readableTypes()) {
        const QMimeType type = db.mimeTypeForName(name);
        // A type the MIME database does not know, or knows without file patterns, gets no filter
        // of its own and adds nothing to the combined one.
        if (!type.isValid() || type.globPatterns().isEmpty())
            continue;
        for (const QString &p : type.globPatterns()) {
            // Types can share a pattern, so each is entered once in the combined filter. The
            // separate filters still show it under every type that has it.
            if (!patterns.contains(p))
                patterns.append(p);
        }
        perType.append(type.filterString());
    }
    return QStringList{RZLocalizedString(QStringLiteral("All Readable Documents")) + QStringLiteral(" (")
                       + patterns.join(QLatin1Char(' ')) + QLatin1Char(')')}
        + perType;
}

QString RZPDFDocumentController::openPanelStartDirectory() const
{
    const QString last = userDefaults()->stringForKey(RZOpenPanelLastRootDirectoryKey);
    // Tested before existence, so a remembered scripts folder leads to the documents folder even
    // if it has since been deleted.
    if (!last.isEmpty() && isScriptsFolder(last))
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // An empty or vanished folder gives an empty string, on which beginOpenPanel leaves the
    // panel's directory as it is.
    return QFileInfo(last).isDir() ? last : QString();
}

void RZPDFDocumentController::beginOpenPanel(QFileDialog *panel, const QStringList &,
                                             std::function<void(int)> completion)
{
    if (m_currentOpenPanel) {
        m_currentOpenPanel->raise();
        m_currentOpenPanel->activateWindow();
        // A panel that is turned away is disposed of here and in the decline below, so the caller
        // must not use it after this call. Deletion waits for the event loop, which keeps the
        // pointer valid until the caller returns.
        panel->deleteLater();
        return;
    }
    // Before launch has finished, a panel passes only if the preference is on and no reopening was
    // requested; afterwards only the request can decline it. Declining clears the request, so one
    // reopening turns away one panel and the next is judged afresh.
    if ((!appFullyLaunched() && !preferencesManager()->showOpenFileOnLaunch()) || m_reopenDocumentRequested) {
        m_reopenDocumentRequested = false;
        panel->deleteLater();
        if (completion)
            completion(QDialog::Rejected);
        return;
    }

    panel->setNameFilters(openPanelNameFilters());
    if (const QString start = openPanelStartDirectory(); !start.isEmpty())
        panel->setDirectory(start);
    m_currentOpenPanel = panel;
    m_reopenDocumentRequested = false;

    // The sheet ends later, when the controller or the panel may already be gone; guarded pointers
    // let the handler notice.
    QPointer<RZPDFDocumentController> self(this);
    QPointer<QFileDialog> shown(panel);
    platform::Sheet::begin(panel, nullptr, [self, shown, completion](int result) {
        if (self) {
            if (result == QDialog::Accepted && shown) {
                // The folder is remembered only when a file was chosen, so browsing and then
                // cancelling leaves the old one. The second of the two stores is the one
                // openPanelStartDirectory reads.
                const QString folder = shown->directory().absolutePath();
                self->preferencesManager()->setLocalDocumentsPath(folder);
                self->userDefaults()->setObject(RZOpenPanelLastRootDirectoryKey, folder);
            }
            // Compared first, so that finishing this panel does not forget a different one that
            // has become current.
            if (self->m_currentOpenPanel == shown)
                self->m_currentOpenPanel = nullptr;
        }
        // Outside the check on the controller, so the caller gets its result even if the
        // controller has been destroyed.
        if (completion)
            completion(result);
    });
}

// --- Linked PDF files ------------------------------------------------------------------

void RZPDFDocumentController::openPDFAtPath(const QString &path, const QVariant &destination)
{
    // A folder or a missing file stops here, before a destination is stored for it.
    if (!QFileInfo(path).isFile()) {
        QApplication::beep();
        return;
    }
    // Stored before opening starts, so that the destination is there whenever the document asks
    // while it loads. A second link to the same path replaces the first one's destination.
    m_destinationsToOpenForDocuments.insert(path, destination);
    // Opened here rather than handed to another program: this process is the
    // one instance of the application.
    QPointer<RZPDFDocumentController> self(this);
    openDocument(QUrl::fromLocalFile(path), true,
                 [self, path](platform::Document *, bool wasAlreadyOpen, const platform::Error &error) {
                     if (!self)
                         return;
                     // A document that does not open now never asks for its
                     // destination; kept, it would move a later open by hand.
                     if (wasAlreadyOpen || !error.isNull())
                         self->m_destinationsToOpenForDocuments.remove(path);
                     if (!error.isNull())
                         self->presentError(error);
                 });
}

QVariant RZPDFDocumentController::destinationToOpenDocumentAtPath(const QString &path)
{
    // Taking removes the entry, so the same file opened again later does not jump to an old link's
    // destination.
    return m_destinationsToOpenForDocuments.take(path);
}
