#include "app/KWAboutBox.h"

#include "app/KWAppDelegate.h"
#include "foundation/KWAppName.h"
#include "foundation/RZLocalizedString.h"
#include "platform/Alert.h"
#include "platform/Bundle.h"
#include "platform/Error.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QVBoxLayout>

const QString KWAboutBox::CreditsResourceName = QStringLiteral("About Vela Leaf");
const QString KWAboutBox::CreditsResourceType = QStringLiteral("html");

namespace {

QString infoValue(const char *key)
{
    return platform::Bundle::mainBundle().objectForInfoDictionaryKey(QString::fromLatin1(key)).toString();
}

} // namespace

KWAboutBox::KWAboutBox(QWidget *parent)
    : QDialog(parent),
      m_productName(new QLabel(KWAppNameAppName)),
      m_version(new QLabel(infoValue("CFBundleShortVersionString"))),
      m_copyright(new QLabel),
      m_credits(new QTextBrowser)
{
    setWindowTitle(KWAppDelegate::perhapsProString(RZLocalizedString(QStringLiteral("About Ledrin"))));
    QFont bold = m_productName->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    m_productName->setFont(bold);
    // QTVRXProductID comes first; CFBundleGetInfoString is used only when that value is absent or
    // empty.
    QString copyright = infoValue("QTVRXProductID");
    if (copyright.isEmpty())
        copyright = infoValue("CFBundleGetInfoString");
    m_copyright->setText(copyright);
    // QLabel has no clicked signal, so the dialog watches the label's events itself.
    m_version->installEventFilter(this);
    // The credits are our own file; a link in them opens only when clicked.
    m_credits->setOpenExternalLinks(true);

    auto *layout = new QVBoxLayout(this);
    for (QLabel *label : {m_productName, m_version, m_copyright}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addWidget(m_credits, 1);
    resize(420, 420);
}

KWAboutBox::~KWAboutBox() = default;

bool KWAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // The press is acted on but not consumed; the base class decides the result.
    if (watched == m_version && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        clickVersion();
    return QDialog::eventFilter(watched, event);
}

void KWAboutBox::clickVersion()
{
    // Built anew from the bundle, so repeated clicks give the same text: 2.1 and 345 read 2.1
    // (345).
    m_version->setText(QStringLiteral("%1 (%2)").arg(infoValue("CFBundleShortVersionString"), infoValue("CFBundleVersion")));
}

void KWAboutBox::loadCredits()
{
    const QString path = platform::Bundle::mainBundle().pathForResource(CreditsResourceName, CreditsResourceType);
    QFile file(path);
    QString html;
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        html = QString::fromUtf8(file.readAll());
    } else {
        // A resource that is not found and a file that cannot be opened both end here. After the
        // modal alert, setHtml gets an empty string and clears credits shown earlier.
        const platform::Error error(
            KWFamilyWord, -43,
            QVariantMap{{platform::Error::LocalizedDescriptionKey, RZLocalizedString(QStringLiteral("CreditsNotFoundTitle"))},
                        {platform::Error::LocalizedRecoverySuggestionKey,
                         KWAppDelegate::perhapsProString(RZLocalizedString(QStringLiteral("CreditsNotFoundDetails")))}});
        platform::Alert::fromError(error).runModal(this);
    }
    m_credits->setHtml(html);
}
