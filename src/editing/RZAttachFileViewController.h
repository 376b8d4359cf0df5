#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;

// The sheet that picks the file of a file attachment (or, with a title and
// file types given, the sound file of a sound). It shows the current file's
// name; Select chooses another.
class RZAttachFileViewController : public QDialog {
    Q_OBJECT
public:
    explicit RZAttachFileViewController(QWidget *parent = nullptr);
    // Forgets a file chosen earlier and shows `currentName`.
    void setCurrentFileName(const QString &currentName);
    // Restricts the choice (say "AIFF (*.aif *.aiff *.aifc)").
    void setNameFilter(const QString &filter) { m_filter = filter; }
    // The file chosen in this use of the sheet; empty when none.
    QString fileURL() const { return m_fileURL; }
    void selectFilePressed();

    // A panel on `parent` for one existing file (a folder with `folder`),
    // `prompt` on its button; `chosen` gets the path picked.
    static void openPanel(QWidget *parent, const QString &name, const QString &directory, const QString &filter,
                          bool folder, const QString &prompt, std::function<void(const QString &)> chosen);

    // What the file sheets share: a row with the file's name and a Select
    // button (added to `layout`), and OK and Cancel ending `sheet`.
    static QPushButton *addFileRow(QDialog *sheet, QBoxLayout *layout, QLabel **name);
    static void addOKCancel(QDialog *sheet, QBoxLayout *layout);

private:
    QLabel *m_fileName = nullptr;
    QString m_fileURL;
    QString m_filter;
};
