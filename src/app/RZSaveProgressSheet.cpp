/*
 * Turns the save-progress notifications of one engine into a percentage and shows it in a dialog
 * if there is a window. Without a window the value is still counted.
 */
#include "app/RZSaveProgressSheet.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "platform/NotificationCenter.h"

#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <cmath>

RZSaveProgressSheet::RZSaveProgressSheet(QObject *engine, QWidget *window)
{
    if (window) {
        m_dialog = new QProgressDialog(RZLocalizedString(QStringLiteral("Saving…")), QString(), 0, 100, window);
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(0);
        // Otherwise the dialog would reset and hide itself at 100, before the save has ended.
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setValue(0);
        m_dialog->show();
    }
    m_observer = platform::NotificationCenter::defaultCenter().addObserver(
        KWPDFDocumentSaveProgressNotification, engine, [this](const platform::Notification &note) {
            saveProgress(note.userInfo.value(KWPDFDocumentSavePercentage).toDouble());
        });
}

RZSaveProgressSheet::~RZSaveProgressSheet()
{
    if (m_dialog) {
        QPointer<QProgressDialog> dialog = m_dialog;
        // The sheet object is gone by then, so the callback holds only a guarded pointer to the
        // dialog.
        QTimer::singleShot(0, dialog, [dialog] {
            if (dialog) {
                dialog->hide();
                dialog->deleteLater();
            }
        });
    }
}

void RZSaveProgressSheet::saveProgress(double fraction)
{
    if (!std::isfinite(fraction))
        return;
    // 0.456 gives 45, and a later 0.3 leaves it at 45. Stored before setValue(), which can run
    // pending events on a modal dialog.
    m_value = std::max(m_value, int(std::clamp(fraction, 0.0, 1.0) * 100));
    if (m_dialog)
        m_dialog->setValue(m_value);
}
