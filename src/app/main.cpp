#include "app/FontConfigWarmUp.h"
#include "app/KWLedrinApplication.h"

#include <QCoreApplication>

// Program entry: the arguments go unchanged to the application object.
int main(int argc, char **argv)
{
    const FontConfigWarmUp fonts;
    // The web engine of the HTML import, loaded later, draws with a context
    // shared with the application's: it must be asked for before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    KWLedrinApplication app(argc, argv);
    return app.run();
}
