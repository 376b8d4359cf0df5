#include "app/FontConfigWarmUp.h"
#include "app/KWLedrinApplication.h"
#include "model/RZPDFEarlyReading.h"

using ledrin::FontConfigWarmUp;

// Program entry: the arguments go unchanged to the application object.
// No OpenGL context is asked for at start (loading the GL driver costs a
// tenth of a second and tens of megabytes): the HTML import makes the one
// its web engine shares on first use.
int main(int argc, char **argv)
{
    // The file named first is read while the application starts.
    const RZPDFEarlyReading early(argc, argv);
    const FontConfigWarmUp fonts;
    KWLedrinApplication app(argc, argv);
    return app.run();
}
