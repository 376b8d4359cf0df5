/*
 * Runs the password view as a dialog and hands the response to the completion given to beginSheet.
 * The view's finished signal goes to done, whose own finished signal then releases the stored
 * completion. Where platform::Sheet has a responder, that supplies the response instead and the
 * completion is called at once. A sheet without a parent is deleted after its response.
 */
#include "security/RZPasswordWindowController.h"

#include "foundation/RZLocalizedString.h"
#include "security/RZPasswordViewController.h"
#include "platformwindow/Sheet.h"

#include <QVBoxLayout>

RZPasswordWindowController::RZPasswordWindowController(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(RZLocalizedString(QStringLiteral("Password")));
    m_contentViewController = new RZPasswordViewController(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_contentViewController);
    connect(m_contentViewController, &RZPasswordViewController::finished, this, &QDialog::done);
    connect(this, &QDialog::finished, this, [this](int response) {
        // Moved out before the call, so that a completion may begin this sheet again and store a
        // new one without replacing the function that is running.
        std::function<void(int)> completion = std::move(m_completion);
        m_completion = nullptr;
        if (completion)
            completion(response);
        // Without a window to keep it, nothing would find it again.
        if (!parentWidget())
            deleteLater();
    });
}

// A null window has nothing to search, so such a call makes a new parentless sheet each time.
RZPasswordWindowController *RZPasswordWindowController::sheetForWindow(QWidget *window)
{
    if (window) {
        if (auto *sheet = window->findChild<RZPasswordWindowController *>(QString(), Qt::FindDirectChildrenOnly))
            return sheet;
    }
    auto *sheet = new RZPasswordWindowController(window);
    if (window)
        sheet->setWindowFlags(sheet->windowFlags() | Qt::Dialog);
    return sheet;
}

void RZPasswordWindowController::beginSheet(std::function<void(int)> completion)
{
    if (platform::Sheet::hasResponder()) {
        const int response = platform::Sheet::responder()(this);
        setResult(response);
        if (completion)
            completion(response);
        if (!parentWidget())
            deleteLater();
        return;
    }
    m_completion = std::move(completion);
    if (parentWidget()) {
        open(); // window-modal
    } else {
        setWindowModality(Qt::ApplicationModal);
        show();
    }
}

// Escape arrives here too; QDialog's own reject would end with 0 rather than -1001.
void RZPasswordWindowController::reject()
{
    done(RZPasswordViewController::CancelResponse);
}
