#include "app/FontConfigWarmUp.h"
#include "app/KWLedrinApplication.h"
#include "model/RZPDFEarlyReading.h"
#include "platform/WorkRoad.h"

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
    const int code = app.run();
    // Background work still under way (a page being drawn, a search) ends
    // here, while the application and the static objects it uses are there.
    platform::WorkRoad::stopAll();
    return code;
}
