#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTextBrowser;

// The shared preview window of files (attachments of the selection, say):
// PDF files show their pages drawn by the engine, images the image, text
// the text as plain text, and anything else an icon with the name and the
// size. One item at a time, with Previous and Next. The items come from a
// data source asked again whenever the window is shown; its controller may
// take the keys pressed in the window (to move its own selection). The files come
// from documents and are untrusted: nothing is run, links are not
// followed, text is never read as markup.
class RZPreviewPanel : public QDialog {
    Q_OBJECT
public:
    struct Item {
        QString name;
        QByteArray data;
    };
    // What the preview of an item shows.
    enum class Kind { PDF, Image, Text, Other };
    using DataSource = std::function<std::vector<Item>()>;
    // Given the keys pressed in the panel (Escape, which closes it, aside);
    // answers whether it took the key.
    using KeyHandler = std::function<bool(QKeyEvent *)>;

    // The shared panel, made on first use; null before when `create` is false.
    static RZPreviewPanel *sharedPreviewPanel(bool create = true);
    static bool sharedPreviewPanelExists();

    // Takes the items from `source` now and whenever the panel is shown
    // again; the controller is whoever called last, and its `keys` (if any)
    // see the panel's keys first.
    void setDataSource(DataSource source, KeyHandler keys = {});
    int numberOfPreviewItems() const { return int(m_items.size()); }
    int currentPreviewItemIndex() const { return m_index; }
    void setCurrentPreviewItemIndex(int index);
    Kind currentKind() const { return m_kind; }
    // The text shown for an item that has no preview of its own.
    QString otherText() const;
    // Re-reads the items from the data source and shows the first.
    void reloadData();

    static Kind kindOf(const Item &item);
    // Text shown of a text file at most.
    static constexpr int maximumTextBytes = 1 << 20;
    // Pages of a PDF file drawn at most.
    static constexpr int maximumPDFPages = 50;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit RZPreviewPanel(QWidget *parent = nullptr);
    void showCurrent();

    DataSource m_source;
    KeyHandler m_keys;
    std::vector<Item> m_items;
    int m_index = -1;
    Kind m_kind = Kind::Other;
    QLabel *m_title = nullptr;
    QStackedWidget *m_stack = nullptr;
    QScrollArea *m_pages = nullptr;
    QLabel *m_image = nullptr;
    QTextBrowser *m_text = nullptr;
    QWidget *m_otherPage = nullptr;
    QLabel *m_otherIcon = nullptr;
    QLabel *m_other = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
};
