#pragma once

#include <QString>
#include <QWidgetAction>

class RZPDFDocDisplay;
class QWidget;

// An item of the document toolbar. Its identifier is the action's object
// name; an item may carry a view of its own (a field, a group of buttons),
// and such an item is enabled by the document view of its window.
class RZToolbarItem : public QWidgetAction {
    Q_OBJECT
public:
    // `view` may be null: the item then shows as a plain tool button.
    RZToolbarItem(const QString &identifier, QWidget *view, QObject *parent = nullptr);

    QString identifier() const { return objectName(); }
    QWidget *view() const { return defaultWidget(); }

    static QString correctTextItemIdentifier() { return QStringLiteral("toolbarCorrectText"); }
    static QString redactBlockItemIdentifier() { return QStringLiteral("toolbarRedactBlock"); }
    static QString redactEraseItemIdentifier() { return QStringLiteral("toolbarRedactErase"); }
    static QString navigationItemIdentifier() { return QStringLiteral("toolbarNavigation"); }
    static QString pageNumberItemIdentifier() { return QStringLiteral("toolbarPageNumber"); }
    static QString pageUpDownItemIdentifier() { return QStringLiteral("toolbarPageUpDown"); }
    static QString infoItemIdentifier() { return QStringLiteral("toolbarInfo"); }
    static QString insertImageItemIdentifier() { return QStringLiteral("toolbarInsertImage"); }
    static QString cropImageItemIdentifier() { return QStringLiteral("toolbarCrop"); }
    static QString adjustImageItemIdentifier() { return QStringLiteral("toolbarAdjust"); }
    static QString libraryItemIdentifier() { return QStringLiteral("toolbarLibrary"); }
    static QString printItemIdentifier() { return QStringLiteral("toolbarPrint"); }
    static QString rotateLeftItemIdentifier() { return QStringLiteral("toolbarRotateLeft"); }
    static QString rotateRightItemIdentifier() { return QStringLiteral("toolbarRotateRight"); }
    static QString scaleFactorItemIdentifier() { return QStringLiteral("toolbarScaleFactor"); }
    static QString zoomItemIdentifier() { return QStringLiteral("toolbarZoom"); }
    static QString shareButtonItemIdentifier() { return QStringLiteral("toolbarShare"); }

    // The document view of the window showing `widget`: that window's, or
    // its parent window's when that window is no document window.
    static RZPDFDocDisplay *docDisplayFor(const QWidget *widget);
    RZPDFDocDisplay *docDisplay() const;
    // An item with a view is enabled when its window has a document view
    // whose rule for the item allows it; other items, and the segments of
    // an item, are judged by the command validation.
    void validate();
};
