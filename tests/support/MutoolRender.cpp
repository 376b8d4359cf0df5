/*
 * Renders one page by way of files: the PDF goes into a temporary folder, mutool draws it there as
 * a PNG, and the picture is read back.
 */
#include "support/MutoolRender.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace ledrintest {

QImage renderWithMutool(const QByteArray &pdf, int page, bool *available)
{
    const QString mutool = requiredTool(QStringLiteral("mutool"));
    // Set before any later step can fail, so a null image with *available true means writing,
    // drawing or reading failed.
    if (available)
        *available = !mutool.isEmpty();
    if (mutool.isEmpty())
        return {};
    const QString dir = makeTempDir(QStringLiteral("mutool"));
    const QString in = dir + QStringLiteral("/in.pdf"), out = dir + QStringLiteral("/out.png");
    if (!writeFile(in, pdf))
        return {};
    QProcess p;
    p.start(mutool, {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("72"),
                     QStringLiteral("-o"), out, in, QString::number(page)});
    if (!p.waitForFinished(ledrintest::hangBoundMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QImage(out);
}

} // namespace ledrintest
