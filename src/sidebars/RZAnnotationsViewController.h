#pragma once

#include "platform/WorkLane.h"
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
class RZPDFPage;

// The sidebar's annotation tab: every note, comment, drawing, link, mark,
// attachment, sound and text object of the document, page by page, with a
// filter menu by kind. For each run a worker finds, from the engine's
// pages, the pages that hold objects (a newer run makes older ones stop and
// drop what they found); those pages' object lists are read and the rows
// added on the main thread in short slices, where the objects are made and
// edited. Selecting a row shows the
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

signals:
    // Every row of the newest run is in the list.
    void gatheringFinished();

protected:
    void viewWillAppear() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The worker found more pages of the current run that hold objects.
    void receive(std::vector<int> pages, bool done);
    void cancelRun();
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
    // The run's pages, and the indices of those whose objects wait to be
    // listed.
    std::vector<std::shared_ptr<RZPDFPage>> m_runPages;
    std::vector<int> m_pending;
    size_t m_pendingAt = 0;
    std::vector<bool> m_filters;
    // The road holds running work only weakly.
    std::shared_ptr<platform::WorkItem> m_worker;
    platform::WorkLane m_lane;
    platform::NotificationToken m_pagesObserver;
};
