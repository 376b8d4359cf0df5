// The web engine's OpenGL context loads the system's GL driver (Mesa's
// *_dri.so; swrast_dri.so under Xvfb), and the GL library lets the driver go
// when the application's display closes, before the leak check runs at exit.
// What the driver keeps for the life of the process (128 bytes it makes when
// it starts) is then reachable from nothing and reported as a leak, its
// frames of no module: the fast unwinder sees only the driver's own frame
// (it keeps no frame pointers), so no line of tools/lsan.supp could name it
// (the libGLX line matches only under the slow unwinder). Kept loaded to the
// end, the driver's memory is reachable from its own globals, as it is while
// the program runs, and nothing of ours is hidden.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

class GLDriverKeptLoaded : public ::testing::Environment {
public:
    // After the last test, while the application and its display are there.
    void TearDown() override
    {
        dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *) {
                const char *name = info->dlpi_name;
                const size_t length = name ? std::strlen(name) : 0;
                const char suffix[] = "_dri.so";
                if (length > sizeof suffix && std::strcmp(name + length - (sizeof suffix - 1), suffix) == 0)
                    (void)dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
    }
};

const ::testing::Environment *const keptLoaded = ::testing::AddGlobalTestEnvironment(new GLDriverKeptLoaded);

} // namespace
