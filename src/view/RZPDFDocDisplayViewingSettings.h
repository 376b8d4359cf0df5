#pragma once

#include "view/RZPDFPerDocumentSettings.h"

#include <QPointF>
#include <QSizeF>
#include <QVariantMap>

#include <optional>

class QWidget;
class RZPDFDocDisplay;

namespace platform {
struct Notification;
}

// The document view's side of the per-document viewing settings: what it
// loaded when it was made, the record of its present state, and saving that
// record before a save and when its window closes. Only while the
// "remember documents" preference is on, and only for documents with a
// file. Owned by the view (view.viewingSettings()). Main thread only.
class RZPDFDocDisplayViewingSettings {
public:
    // The older store in the standard user defaults: document permanent
    // identifier (hex) -> entry.
    static const QString DocMemoryKey; // "docMemory"

    explicit RZPDFDocDisplayViewingSettings(RZPDFDocDisplay &view);

    // Finds the document's settings (converting an entry of the older store
    // once, which is then removed) and keeps them; none when the preference
    // is off or nothing is stored.
    const RZPDFDocSpecificSettings *loadDocSpecificSettings();
    const RZPDFDocSpecificSettings *loadedDocSpecificSettings() const
    {
        return m_loaded ? &*m_loaded : nullptr;
    }

    // The window's place and content size remembered for the document:
    // (DBL_MAX, DBL_MAX) and an empty size when none.
    QPointF startingWindowPosition() const;
    QSizeF savedContentSize() const;

    // The view's state now, with the window's content size and position
    // (zero without a window).
    RZPDFDocSpecificSettings docSpecificSettingsWithWindow(const QWidget *window) const;
    // Stores it for the document's file; answers whether it was stored.
    bool saveDocumentViewingDefaultsWithWindow(const QWidget *window) const;
    // The window of the view is closing (object: the view, user info
    // "window": the window).
    void documentClosed(const platform::Notification &note);

    // The document's entry in the older store, read without removing it;
    // none while the preference is off.
    std::optional<QVariantMap> oldFormatEntry() const;

private:
    QString oldFormatKey() const;

    RZPDFDocDisplay &m_view;
    std::optional<RZPDFDocSpecificSettings> m_loaded;
};
