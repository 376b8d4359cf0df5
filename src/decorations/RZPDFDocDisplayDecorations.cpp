#include "decorations/RZPDFDocDisplayDecorations.h"

#include "decorations/RZPageNumberingWindowController.h"
#include "decorations/RZProgress.h"
#include "decorations/RZProgressWindowController.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFHeaderFooterStamping.h"
#include "platform/Alert.h"
#include "platform/Error.h"
#include "platform/Sheet.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPermissions.h"

#include <QAction>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTimer>

RZPDFDocDisplayDecorations &RZPDFDocDisplayDecorations::of(RZPDFDocDisplay &view)
{
    if (auto *existing = view.findChild<RZPDFDocDisplayDecorations *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new RZPDFDocDisplayDecorations(view);
}

void RZPDFDocDisplayDecorations::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RZPDFDocDisplay::addCompanionMaker([](RZPDFDocDisplay &view) { return &of(view); });
}

RZPDFDocDisplayDecorations::RZPDFDocDisplayDecorations(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayDecorations"));
    addCommand(QStringLiteral("insertPageNumbers:"),
               {[this](QAction *sender) { insertPageNumbers(sender); },
                [this](platform::ActionState &s) {
                    s.enabled = m_view.document() && m_view.document()->pageCount() > 0 && !m_stamping;
                }});
}

RZPageNumberingWindowController *RZPDFDocDisplayDecorations::pageNumberingWindowController()
{
    if (!m_sheet) {
        m_sheet = new RZPageNumberingWindowController(m_view.window());
        connect(m_sheet, &QDialog::finished, this, &RZPDFDocDisplayDecorations::pageNumberingSheetDidEndWithReturnCode);
    }
    return m_sheet;
}

void RZPDFDocDisplayDecorations::insertPageNumbers(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!document || m_stamping)
        return;
    if (!document->canModify()) {
        QPointer<QAction> again(sender);
        QPointer<RZPDFDocDisplayDecorations> self(this);
        m_view.permissions().showPermissionsDisallowDialog(sender ? sender->text() : QString(), [self, again] {
            if (self)
                self->insertPageNumbers(again);
        });
        return;
    }
    RZPageNumberingWindowController *sheet = pageNumberingWindowController();
    sheet->setPageCount(quint64(document->pageCount()));
    // The sheet stays with the view between openings.
    if (platform::Sheet::hasResponder()) {
        int code = 0;
        {
            const QSignalBlocker quiet(sheet);
            code = platform::Sheet::responder()(sheet);
        }
        pageNumberingSheetDidEndWithReturnCode(code);
        return;
    }
    sheet->open();
}

void RZPDFDocDisplayDecorations::pageNumberingSheetDidEndWithReturnCode(int code)
{
    if (code != 1 || !m_sheet)
        return;
    const QVariantMap settings = m_sheet->settingsDictionary();
    QPointer<RZPDFDocDisplayDecorations> self(this);
    QTimer::singleShot(0, this, [self, settings] {
        if (self)
            self->addHeaderOrFooterWithSettings(settings);
    });
}

bool RZPDFDocDisplayDecorations::addHeaderOrFooterWithSettings(const QVariantMap &dictionary)
{
    RZPDFDocument *document = m_view.document();
    if (!document || m_stamping)
        return false;
    const RZHeaderFooterSettings settings = RZHeaderFooterSettings::fromDictionary(dictionary);
    m_stamping = true;
    auto *progress = new RZProgress(0, this);
    QPointer<RZProgressWindowController> sheet = new RZProgressWindowController(m_view.window());
    sheet->setProgress(progress);
    sheet->setTitleText(settings.isHeader() ? QStringLiteral("Inserting Headers") : QStringLiteral("Inserting Footers"));
    sheet->setSubtitleText(QStringLiteral("Completed"));
    sheet->displayProgressAsCountAndTotal();
    sheet->display(m_view.window());
    platform::Error error;
    const bool done = RZPDFHeaderFooterStamping(*document).addHeaderOrFooterWithSettings(
        settings, &error, [progress](int count, int total) {
            progress->setTotalUnitCount(total);
            progress->setCompletedUnitCount(count);
            // The sheet is drawn between pages; what a person does and what
            // scripts send wait, so no other command reaches the document
            // meanwhile.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
        });
    m_stamping = false;
    progress->deleteLater();
    if (sheet)
        sheet->close();
    m_view.update();
    if (!done)
        platform::Alert::fromError(error).beginSheet(m_view.window(), {});
    return done;
}
