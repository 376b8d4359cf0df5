#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Responder.h"
#include "widgets/RZViewController.h"

#include <QElapsedTimer>

#include <memory>
#include <vector>

class QLabel;
class QListView;
class QTimer;
class QToolButton;
class RZAnnotationsListModel;
class RZPDFDocDisplay;
class RZPDFDocument;
class RZPDFImprint;

// The sidebar's annotation tab: every note, comment, drawing, link, mark,
// attachment, sound and text object of the document, page by page, with a
// filter menu by kind. The pages' object lists are read on a worker thread
// for each run (a newer run makes older ones stop and drop what they
// found); the texts are taken and the rows added on the main thread in
// short slices, where the objects are edited. Selecting a row shows the
// object; Return or a double click opens a note.
class RZAnnotationsViewController : public RZViewController, public platform::Responder {
    Q_OBJECT
public:
    // Filter keys with their menu tags 1...7; 100 turns all off, 101 all on.
    static const QStringList filterKeys; // showTexts ... showSounds
    static void registerDefaults();

    explicit RZAnnotationsViewController(QWidget *parent = nullptr);
    ~RZAnnotationsViewController() override;

    void setRepresentedObject(platform::Document *document) override;
    RZPDFDocument *document() const;
    RZPDFDocDisplay *docDisplay() const;
    QListView *listView() const { return m_list; }
    RZAnnotationsListModel *listModel() const { return m_model; }
    QToolButton *filterButton() const { return m_filterButton; }
    QString summary() const;
    int runNumber() const { return m_run; }
    int hiddenCount() const { return m_masked; }
    // No run is going on and no row waits to be added.
    bool isIdle() const;

    void scheduleGatheringImprints();
    void recomputeActiveResults();
    void startGatheringImprints();
    void filterNoteType(int tag);
    void selectionChangedAndSwitchFocus(bool focus);
    std::vector<std::shared_ptr<RZPDFImprint>> selectedImprints() const;
    bool canCopy() const;
    void copy(QAction *sender);
    void deleteSelection(QAction *sender);

    // What a worker hands over: objects of listed kinds, page by page.
    struct Found {
        int pageIndex;
        std::shared_ptr<RZPDFImprint> object;
    };
    void receive(int run, std::vector<Found> found, int masked, bool done);

signals:
    // Every row of the newest run is in the list.
    void gatheringFinished();

protected:
    void viewWillAppear() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void processPending();
    void updateSummary();
    void updateFilterMenu();

    QListView *m_list = nullptr;
    RZAnnotationsListModel *m_model = nullptr;
    QLabel *m_summary = nullptr;
    QToolButton *m_filterButton = nullptr;
    QTimer *m_schedule = nullptr;
    QTimer *m_slice = nullptr;
    bool m_outOfDate = true;
    int m_run = 0;
    int m_masked = 0;
    bool m_runDone = true;
    std::vector<Found> m_pending;
    size_t m_pendingAt = 0;
    std::vector<bool> m_filters;
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    platform::NotificationToken m_pagesObserver;
};
