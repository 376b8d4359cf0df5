#pragma once

#include <QLabel>
#include <QUrl>

// A text that opens its link in the desktop's handler when the mouse is
// released over it. Only web and mail links open: a link of any other scheme
// (file, a custom handler) could run or reveal something on this machine.
class KWTextLink : public QLabel {
    Q_OBJECT
public:
    explicit KWTextLink(QWidget *parent = nullptr);
    KWTextLink(const QString &text, const QUrl &link, QWidget *parent = nullptr);

    QUrl link() const;
    void setLink(const QUrl &link);

    // http, https and mailto links.
    static bool isSafeLink(const QUrl &link);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QUrl m_link;
};
