#pragma once

#include "text/RZTextRange.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>

class RZLayoutManager;

// The container the layout manager asks for every line: it takes each
// line's width from the text view (whose baselines decide it), guards layout
// against re-entry and damps oscillation (a line's height changes the width
// offered, which changes the line break, which changes the height again)
// with a ring of the last six answers.
class RZTextContainer {
public:
    // Added to a box's height where the text may run on below it.
    static constexpr float kNoHeightLimit = 10000000.0f;

    // What the container needs of the text view it belongs to.
    class Client {
    public:
        virtual ~Client() = default;
        virtual float formatHeight() const = 0;
        virtual float lineWidthForLineAtY(float y, float height) = 0;
        virtual float storedLineWidthForLineAtY(double y, float *height) = 0;
        // The encoded character index under a point (see RZTextView).
        virtual int characterLocationAtPointOrNot(const QPointF &point, float *distance) = 0;
    };

    struct HistoryEntry {
        float yy = 0;
        float hh = 0;
        float ww = 0;
    };
    static constexpr int kHistorySize = 6;

    explicit RZTextContainer(const QSizeF &size = QSizeF(5000, 5000));

    QSizeF containerSize() const { return m_size; }
    void setContainerSize(const QSizeF &size) { m_size = size; }
    qreal lineFragmentPadding() const { return 0; }
    Client *client() const { return m_client; }
    void setClient(Client *client) { m_client = client; }
    RZLayoutManager *layoutManager() const { return m_layoutManager; }
    void setLayoutManager(RZLayoutManager *layoutManager) { m_layoutManager = layoutManager; }
    bool isSimpleRectangularTextContainer() const { return false; }

    // The line for a proposed rectangle; the remaining rectangle is always empty.
    QRectF lineFragmentRectForProposedRect(const QRectF &proposed, QRectF *remainingRect = nullptr);

    void doEnd(bool flag) { m_doEnd = flag; }
    RZTextRange drawnRange();
    int findEnd();
    void saveHistory();
    void restoreHistory();
    bool repeatingHistory(int slot) const;
    // Starts the ring afresh, as a new container has it.
    void forgetHistory();
    const std::array<HistoryEntry, kHistorySize> &history() const { return m_history; }
    int historyIndex() const { return m_historyIndex; }
    QString description() const;

private:
    QRectF platformLineFragmentRect(const QRectF &proposed) const;

    QSizeF m_size;
    Client *m_client = nullptr;
    RZLayoutManager *m_layoutManager = nullptr;
    int m_guard = 0;
    RZTextRange m_drawnRange;
    std::array<HistoryEntry, kHistorySize> m_history;
    int m_historyIndex = 0;
    bool m_doEnd = true;
    std::array<HistoryEntry, kHistorySize> m_pushHistory;
    int m_pushHistoryIndex = 0;
    int m_historyStackIndex = 0;
};
