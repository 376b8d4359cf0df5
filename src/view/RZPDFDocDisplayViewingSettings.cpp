/*
 * Carries a document's viewing state between sessions: it loads stored settings into m_loaded and
 * writes a fresh record of the view when asked or when the view closes. Loading tries the older
 * store first, keyed by the document's permanent identifier, and then the settings kept for its
 * file. Saving builds its record from the live view and leaves m_loaded alone, so the remembered
 * window place and size stay those of the last load.
 */
#include "view/RZPDFDocDisplayViewingSettings.h"

#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFDocument.h"
#include "platform/Notification.h"
#include "platform/UserDefaults.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayDrawing.h"

#include <QDateTime>
#include <QWidget>

#include <cfloat>
#include <cmath>

const QString RZPDFDocDisplayViewingSettings::DocMemoryKey = QStringLiteral("docMemory");

RZPDFDocDisplayViewingSettings::RZPDFDocDisplayViewingSettings(RZPDFDocDisplay &view) : m_view(view) {}

QString RZPDFDocDisplayViewingSettings::oldFormatKey() const
{
    const RZPDFDocument *document = m_view.document();
    const RZPDFDocument::EnginePtr engine = document ? document->pdfDocument() : nullptr;
    const QByteArray id = engine ? engine->permanentID() : QByteArray();
    // The bytes become lowercase hex, so 0x0A 0xFF gives "0aff". An empty result means no
    // document, no engine document or no identifier, and oldFormatEntry() then finds nothing.
    return id.isEmpty() ? QString() : QString::fromLatin1(id.toHex());
}

std::optional<QVariantMap> RZPDFDocDisplayViewingSettings::oldFormatEntry() const
{
    if (!KWPreferencesManager::sharedManager()->rememberDocs())
        return std::nullopt;
    const QString key = oldFormatKey();
    const QVariantMap memory = platform::UserDefaults::standardUserDefaults().dictionaryForKey(DocMemoryKey);
    if (key.isEmpty() || !memory.contains(key))
        return std::nullopt;
    return memory.value(key).toMap();
}

const RZPDFDocSpecificSettings *RZPDFDocDisplayViewingSettings::loadDocSpecificSettings()
{
    m_loaded.reset();
    if (!KWPreferencesManager::sharedManager()->rememberDocs())
        return nullptr;
    if (const std::optional<QVariantMap> old = oldFormatEntry()) {
        m_loaded = RZPDFDocSpecificSettings::settingsFromOldFormatPlist(*old);
        platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
        // The whole dictionary is written back without this one key, which keeps the entries of
        // other documents. The next load no longer finds the entry and goes by the file URL.
        QVariantMap memory = defaults.dictionaryForKey(DocMemoryKey);
        memory.remove(oldFormatKey());
        defaults.setObject(DocMemoryKey, memory);
    } else if (const RZPDFDocument *document = m_view.document(); document && !document->fileUrl().isEmpty()) {
        m_loaded = RZPDFDocSpecificSettings::settingsForFileURL(document->fileUrl());
    }
    // The pointer leads into m_loaded, so it must not be kept past the next load or the life of
    // this object.
    return loadedDocSpecificSettings();
}

RZPDFDocSpecificSettings RZPDFDocDisplayViewingSettings::docSpecificSettingsWithWindow(const QWidget *window) const
{
    RZPDFDocSpecificSettings s;
    s.setViewState(m_view.layout().viewState);
    s.setZoom(m_view.zooming().zoom());
    s.setViewingScale(int(std::trunc(m_view.zooming().viewingScale())));
    // The starting page can be negative when there is none; converted to unsigned without the
    // clamp, -1 would become a huge page number.
    s.setStartPage(quint64(std::max<qint64>(0, m_view.startingPageInView())));
    if (window) {
        s.setContentSize(QSizeF(window->size()));
        s.setWindowPosition(QPointF(window->pos()));
    }
    s.setLastAccess(QDateTime::currentDateTime());
    s.setHighlightFormFields(m_view.drawing().highlightFormFields());
    s.setHighlightLinks(m_view.drawing().highlightLinks());
    return s;
}

bool RZPDFDocDisplayViewingSettings::saveDocumentViewingDefaultsWithWindow(const QWidget *window) const
{
    const RZPDFDocument *document = m_view.document();
    if (!KWPreferencesManager::sharedManager()->rememberDocs() || !document || document->fileUrl().isEmpty())
        return false;
    return docSpecificSettingsWithWindow(window).saveForFileURL(document->fileUrl());
}

void RZPDFDocDisplayViewingSettings::documentClosed(const platform::Notification &note)
{
    // Closings of other views are ignored. For this view the state is recorded before
    // resignViews() runs, and that call follows whether or not anything was stored.
    if (note.object() != &m_view)
        return;
    const QWidget *window = qobject_cast<QWidget *>(note.userInfo.value(RZPDFDocDisplayWindowKey).value<QObject *>());
    saveDocumentViewingDefaultsWithWindow(window);
    m_view.resignViews();
}

QPointF RZPDFDocDisplayViewingSettings::startingWindowPosition() const
{
    // The origin is a valid window position, so "nothing remembered" needs a value that no real
    // window has.
    return m_loaded ? m_loaded->windowPosition() : QPointF(DBL_MAX, DBL_MAX);
}

QSizeF RZPDFDocDisplayViewingSettings::savedContentSize() const
{
    return m_loaded ? m_loaded->contentSize() : QSizeF();
}
