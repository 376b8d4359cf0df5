/*
 * Keeps two process-wide registries, one maker for windows and a table of makers for sheets, and
 * applies them to one document at a time. Makers have to be registered before a document asks for
 * its windows or a sheet; otherwise the request yields nothing. Sheets are remembered through weak
 * pointers, and their QObject parent decides who deletes them: the document while it is the
 * parent, otherwise whoever took them over. Closing a window is turned into closing the whole
 * document.
 */
#include "model/RZPDFDocumentWindows.h"

#include "model/RZPDFDocument.h"
#include "platform/ActionState.h"
#include "platform/WindowServices.h"


namespace {

// Built on first call, so registering works even during static initialisation of other sources.
QHash<QString, RZPDFDocumentWindows::SheetMaker> &sheetMakers()
{
    static QHash<QString, RZPDFDocumentWindows::SheetMaker> makers;
    return makers;
}

RZPDFDocumentWindows::WindowMaker &windowMaker()
{
    static RZPDFDocumentWindows::WindowMaker maker;
    return maker;
}

} // namespace

RZPDFDocumentWindows::RZPDFDocumentWindows(RZPDFDocument &document) : m_document(document) {}

RZPDFDocumentWindows::~RZPDFDocumentWindows()
{
    for (const QPointer<QObject> &sheet : std::as_const(m_sheets)) {
        // Kept ones die with the document; ones a window took over go with it.
        if (sheet && sheet->parent() == &m_document)
            delete sheet.data();
    }
}

// --- Making the windows ---------------------------------------------------------------------

void RZPDFDocumentWindows::setWindowMaker(WindowMaker maker)
{
    windowMaker() = std::move(maker);
}

void RZPDFDocumentWindows::makeWindowControllers()
{
    if (windowMaker())
        windowMaker()(m_document);
}

// --- Closing --------------------------------------------------------------------------------------

bool RZPDFDocumentWindows::shouldCloseWindow(QObject *window)
{
    if (!window)
        return false;
    if (!m_document.windows().contains(window)) {
        if (platform::WindowServices *services = platform::WindowServices::installed())
            services->hideWindow(window);
        return false;
    }
    // Once the document is closing, its windows may go; asking again here would start a second
    // round of questions.
    if (m_document.isClosing())
        return true;
    // The answer may arrive after the document is gone, so the callback holds it weakly.
    QPointer<RZPDFDocument> document(&m_document);
    m_document.canClose([document](bool mayClose) {
        if (mayClose && document)
            document->close();
    });
    return false;
}

// --- Sheets ----------------------------------------------------------------------------------------------

void RZPDFDocumentWindows::registerSheetMaker(const QString &identifier, SheetMaker maker)
{
    if (maker)
        sheetMakers().insert(identifier, std::move(maker));
    else
        sheetMakers().remove(identifier);
}

QObject *RZPDFDocumentWindows::sheet(const QString &identifier)
{
    // A sheet deleted elsewhere reads as null here and is made anew.
    if (QObject *kept = m_sheets.value(identifier))
        return kept;
    const SheetMaker maker = sheetMakers().value(identifier);
    if (!maker)
        return nullptr;
    QObject *made = maker(m_document);
    if (made && !made->parent())
        made->setParent(&m_document);
    // A null result is stored too, but reads as absent, so the next request calls the maker again.
    m_sheets.insert(identifier, made);
    return made;
}

void RZPDFDocumentWindows::setSheet(const QString &identifier, QObject *sheet)
{
    QPointer<QObject> old = m_sheets.value(identifier);
    // Setting the kept sheet again must not delete it below.
    if (old == sheet)
        return;
    // Deletion waits for the event loop, as the old sheet may still be running the code that
    // replaces it.
    if (old && old->parent() == &m_document)
        old->deleteLater();
    if (sheet && !sheet->parent())
        sheet->setParent(&m_document);
    m_sheets.insert(identifier, sheet);
}

void RZPDFDocumentWindows::dropSheet(const QString &identifier)
{
    setSheet(identifier, nullptr);
    // setSheet may leave a null entry behind; this removes it.
    m_sheets.remove(identifier);
}

// --- Commands -----------------------------------------------------------------------------------------

const QStringList &RZPDFDocumentWindows::portfolioRefusedSelectors()
{
    static const QStringList selectors{QStringLiteral("mailDocument:"), QStringLiteral("mailFlattenedDocument:"),
                                       QStringLiteral("importFromScanner:"), QStringLiteral("runPageLayout:"),
                                       QStringLiteral("printDocument:")};
    return selectors;
}

bool RZPDFDocumentWindows::respondsTo(const QString &selector) const
{
    // Other documents leave these commands to whoever answers them.
    return m_document.isPortfolio() && portfolioRefusedSelectors().contains(selector);
}

void RZPDFDocumentWindows::validate(const QString &, platform::ActionState &state)
{
    // respondsTo claims only the refused commands of a portfolio, so disabling needs no look at
    // the selector.
    state.enabled = false;
}
