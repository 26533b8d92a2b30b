// gyrastel_standalone: the Gyrastel effect on an audio device, with the
// microphone enabled at launch.

#include <quelm-standalone/run.hpp>

#include <gyrastel/gyrastel_plugin.hpp>
#include <velmora-dsp/lookahead_delay.hpp>

int main(int argc, char** argv) {
    // Lets engine resets hand swapped-out delay-line memory to a background
    // thread instead of freeing it under the plugin lock. Failing to start
    // it only makes resets slower.
    (void)velmora_dsp::LookaheadDelay::start_background_release();
    quelm_standalone::run_with<gyrastel::GyrastelPlugin>(
        quelm_standalone::Defaults{quelm_standalone::OnOff::on, quelm_standalone::OnOff::unset},
        argc, argv);
    return 0;
}
