#pragma once

#include <QDialog>

class QLabel;
class QTextBrowser;

// The About box: product name, version (a click adds the build number),
// copyright, and the credits, which are HTML from the bundle.
class KWAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit KWAboutBox(QWidget *parent = nullptr);
    ~KWAboutBox() override;

    // Reads the credits again; when they are missing the user is told
    // (error -43 of the "Ledrin" domain) and the credits stay empty.
    void loadCredits();
    // Shows "version (build)".
    void clickVersion();

    QLabel *versionField() const { return m_version; }
    QLabel *copyrightField() const { return m_copyright; }
    QLabel *productNameField() const { return m_productName; }
    QTextBrowser *credits() const { return m_credits; }

    // Name and type of the credits resource.
    static const QString CreditsResourceName; // "About Vela Leaf"
    static const QString CreditsResourceType; // "html"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_productName = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_copyright = nullptr;
    QTextBrowser *m_credits = nullptr;
};
