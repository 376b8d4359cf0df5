#pragma once

#include <QDateTime>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace platform {
class UserDefaults;
}

// How one document was last viewed: single or facing pages, zoom, the page
// shown, the window's place and size, link and field highlighting. A plain
// value made for one load or one save.
//
// The class also owns the store: the ".docSpecific" defaults suite with
//   "Paths": file path -> the stored dictionary of one document, and
//   "IDs":   file identity -> the path its dictionary is stored under,
// so the settings follow a file that was replaced (a save writes a new
// file) or moved. The identity is "<st_dev>:<st_ino>". The store is read
// and written on every call; nothing is cached. Main thread only.
class RZPDFDocSpecificSettings {
public:
    // Keys of the store and of one stored dictionary.
    static const QString PathsKey;              // "Paths"
    static const QString IDsKey;                // "IDs"
    static const QString ViewStateKey;          // "viewState"
    static const QString ZoomKey;               // "zoom"
    static const QString ViewScaleKey;          // "viewScale"
    static const QString StartPageKey;          // "startPage"
    static const QString ContentWidthKey;       // "contentSize.w"
    static const QString ContentHeightKey;      // "contentSize.h"
    static const QString WindowXKey;            // "windowPosition.x"
    static const QString WindowYKey;            // "windowPosition.y"
    static const QString LastAccessKey;         // "lastAccess"
    static const QString UniqueKeyKey;          // "ukey"
    static const QString HighlightLinksKey;     // "highlightLinks"
    static const QString HighlightFormFieldsKey; // "highlightFormFields"

    // --- The store ---------------------------------------------------------------------
    // A handle on the suite, bound to the current storage folder.
    static std::unique_ptr<platform::UserDefaults> defaults();
    // The record stored for the file, following a replaced or moved file
    // (the store's index is repaired on the way); none when there is none.
    static std::optional<RZPDFDocSpecificSettings> settingsForFileURL(const QUrl &url);
    // "Paths"[path] becomes `plist`, or is removed without one.
    static void saveToDefaultsToPathKeyPlist(platform::UserDefaults &defaults, const QString &path,
                                             const std::optional<QVariantMap> &plist);
    // "IDs"[uniqueKey] becomes `path`, or is removed without one.
    static void saveToDefaultsToUniqueKeyWithPathKey(platform::UserDefaults &defaults, const QString &uniqueKey,
                                                     const std::optional<QString> &path);
    // The file's path; empty for anything but a local file.
    static QString pathKeyForURL(const QUrl &url);
    // The file's identity, empty when the file cannot be examined (logged).
    static QString uniqueKeyForURL(const QUrl &url);

    // --- Records -------------------------------------------------------------------------
    static RZPDFDocSpecificSettings settingsFromPlist(const QVariantMap &plist);
    // An entry of the older store keyed by the document's permanent
    // identifier: "startPage", "viewState", "contentWidth"/"contentHeight"
    // (optional), "zoom", "viewingScale".
    static RZPDFDocSpecificSettings settingsFromOldFormatPlist(const QVariantMap &plist);

    // Stores the record for the file; nothing without both a path and an
    // identity. Answers whether it was stored.
    bool saveForFileURL(const QUrl &url) const;
    QVariantMap plistRepresentationAndUniqueKey(const QString &uniqueKey) const;

    // --- Fields --------------------------------------------------------------------------
    int viewState() const { return m_viewState; }
    void setViewState(int state) { m_viewState = state; }
    float zoom() const { return m_zoom; }
    void setZoom(float zoom) { m_zoom = zoom; }
    // Whole numbers only: a scale of 1.5 is kept as 1.
    int viewingScale() const { return m_viewingScale; }
    void setViewingScale(int scale) { m_viewingScale = scale; }
    quint64 startPage() const { return m_startPage; }
    void setStartPage(quint64 page) { m_startPage = page; }
    QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(const QSizeF &size) { m_contentSize = size; }
    // The window frame's top left on the screen.
    QPointF windowPosition() const { return m_windowPosition; }
    void setWindowPosition(const QPointF &position) { m_windowPosition = position; }
    QDateTime lastAccess() const { return m_lastAccess; }
    void setLastAccess(const QDateTime &date) { m_lastAccess = date; }
    std::optional<bool> highlightLinks() const { return m_highlightLinks; }
    void setHighlightLinks(std::optional<bool> on) { m_highlightLinks = on; }
    std::optional<bool> highlightFormFields() const { return m_highlightFormFields; }
    void setHighlightFormFields(std::optional<bool> on) { m_highlightFormFields = on; }

private:
    int m_viewState = 0;
    float m_zoom = 0;
    int m_viewingScale = 0;
    quint64 m_startPage = 0;
    QSizeF m_contentSize{0, 0};
    QPointF m_windowPosition;
    QDateTime m_lastAccess;
    std::optional<bool> m_highlightLinks;
    std::optional<bool> m_highlightFormFields;
};
