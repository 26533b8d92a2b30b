// gyrastel_standalone: the Gyrastel effect on an audio device, with the
// microphone enabled at launch.

#include <quelm-standalone/run.hpp>

#include <gyrastel/gyrastel_plugin.hpp>

int main(int argc, char** argv)
{
    quelm_standalone::run_with<gyrastel::GyrastelPlugin>(
        quelm_standalone::Defaults{quelm_standalone::OnOff::on, quelm_standalone::OnOff::unset}, argc, argv);
    return 0;
}
