#include "support/ScreenShot.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace ledrintest {

QImage grabScreen(QWidget *window)
{
    QTest::qWait(300);
    // Painted and handed to the server now: the grab below is answered after it.
    window->repaint();
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

void keepScreenShot(const QImage &shot, const QString &name)
{
    const QString dir = qEnvironmentVariableIsSet("LEDRIN_SCREENSHOT_DIR")
                            ? qEnvironmentVariable("LEDRIN_SCREENSHOT_DIR")
                            : makeTempDir(QStringLiteral("shot"));
    QDir().mkpath(dir);
    shot.save(dir + QLatin1Char('/') + name);
}

} // namespace ledrintest
