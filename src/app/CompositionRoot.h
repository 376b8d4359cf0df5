#pragma once

namespace platform {
class DocumentController;
}

namespace ledrin {

// Where the shell wires the floors below it to its own implementations:
// documents made by the document factory, drawn off-screen by the page
// renderer, shown in the shell's windows, asking their questions through
// the shell's alerts and sheets, opened at the place a link left for them,
// and the preferences window built from its panes. Run once at start, and
// by tests that run the whole application.
struct CompositionRoot {
    static void install(platform::DocumentController *controller);
};

} // namespace ledrin
