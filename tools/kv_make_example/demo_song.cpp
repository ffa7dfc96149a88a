#include "tools/kv_make_example/demo_song.h"

#include "modules/midi_files/smf_writer.h"

namespace kv::tools {
namespace {

constexpr uint32_t kBeat = kDemoDivision;

// A minor arpeggio, then A minor, F major and A minor over A2 held two
// beats each; every note is let go a little before the next beat, so each
// release is heard.
constexpr DemoNote kNotes[] = {
    {1 * kBeat, kBeat * 3 / 4, 57, 100},  // A3, alone: 220 Hz
    {2 * kBeat, kBeat * 3 / 4, 60, 90},   // C4
    {3 * kBeat, kBeat * 3 / 4, 64, 90},   // E4
    {4 * kBeat, kBeat * 7 / 4, 57, 96},   // A minor
    {4 * kBeat, kBeat * 7 / 4, 60, 96},
    {4 * kBeat, kBeat * 7 / 4, 64, 96},
    {6 * kBeat, kBeat * 7 / 4, 53, 96},   // F major
    {6 * kBeat, kBeat * 7 / 4, 57, 96},
    {6 * kBeat, kBeat * 7 / 4, 60, 96},
    {8 * kBeat, kBeat * 7 / 4, 45, 100},  // A minor over A2
    {8 * kBeat, kBeat * 7 / 4, 57, 96},
    {8 * kBeat, kBeat * 7 / 4, 60, 96},
    {8 * kBeat, kBeat * 7 / 4, 64, 96},
};

}  // namespace

std::span<const DemoNote> DemoNotes() { return kNotes; }

std::vector<uint8_t> DemoMidiFile() {
    SmfWriter writer(kDemoDivision);
    writer.TrackName(0, "Korvane demo");
    writer.Tempo(0, kDemoUsPerQuarter);
    for (const DemoNote& n : kNotes) writer.Note(n.tick, n.length, 0, n.key, n.velocity);
    writer.EndAt(kDemoEndTick);
    return writer.Bytes();
}

}  // namespace kv::tools
