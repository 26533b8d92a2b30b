// The test plugin as a standalone program: the runner's windowed run with a
// real editor, for the host window's tests and benchmark.
//
// QUELM_WINDOW_TEST_NOTES, when set, names a file to which the program
// writes "note_ons={n} last_note_on_ns={t}\n" when the window has closed.

#include "window_test_plugin.hpp"

#include <quelm-standalone/run.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    auto record = std::make_shared<quelm_standalone_test::NoteRecord>();
    quelm_standalone::run_with_plugin(
        quelm_standalone_test::window_test_plugin(record),
        quelm_standalone::Defaults{quelm_standalone::OnOff::off, quelm_standalone::OnOff::unset},
        argc, argv);
    if (const char* path = std::getenv("QUELM_WINDOW_TEST_NOTES")) {
        if (FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "note_ons=%u last_note_on_ns=%lld\n", record->note_ons.load(),
                         static_cast<long long>(record->last_note_on_ns.load()));
            std::fclose(f);
        }
    }
    return 0;
}
