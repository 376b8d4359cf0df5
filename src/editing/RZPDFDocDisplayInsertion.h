#pragma once

#include "model/edits/RZPDFImprintInsertion.h"
#include "platform/CompanionTable.h"

#include <QObject>
#include <QVariantMap>

class RZPDFDocDisplay;

// The view's side of putting page objects on a page and taking them off:
// its commands gather the view's page and hand the objects to the
// document's operation (RZPDFImprintInsertion), and it follows what the
// document's edits announce (the page to show, the objects to select, the
// objects gone). Reached as RZPDFDocDisplayInsertion::of(view); main thread
// only.
class RZPDFDocDisplayInsertion : public QObject, public platform::Companion<RZPDFDocDisplayInsertion> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayInsertion(RZPDFDocDisplay &view);
    using PopupLink = RZPDFImprintInsertion::PopupLink;
    using Record = RZPDFImprintInsertion::Record;
    using PageEntry = RZPDFImprintInsertion::PageEntry;
    using PagesRecord = RZPDFImprintInsertion::PagesRecord;

    void addRemoveItems(const Record &record);
    // Inserts on the editing page (exact duplicates moved aside). Unless the
    // editing bar is locked, the palettes are told to return to the
    // selection tool.
    void addItems(const RZPDFImprintList &imprints);
    void deleteItems(const RZPDFImprintList &imprints);
    void addImprints(const RZPDFImprintList &imprints) { addItems(imprints); }
    void deleteImprints(const RZPDFImprintList &imprints) { deleteItems(imprints); }
    void addRemoveItemsInPages(const PagesRecord &record, const QString &stepName = QString());

    // What the view does after the document's edits (the user info of
    // RZPDFEditSelectNotification and RZPDFEditRemovedNotification).
    void followSelection(const QVariantMap &info);
    void followRemoval(const QVariantMap &info);

    static bool hasImprintOfIdenticalDimensionAs(RZPDFPage &page, const RZPDFImprint &imprint)
    {
        return RZPDFImprintInsertion::hasImprintOfIdenticalDimensionAs(page, imprint);
    }
    static RZPDFImprintPtr popupOf(RZPDFPage &page, const RZPDFImprint &annotation)
    {
        return RZPDFImprintInsertion::popupOf(page, annotation);
    }

private:
    RZPDFDocDisplay &m_view;
};
