// Writes seed images for the sound-interface fuzz target: interface modules
// (first byte 0) and audio programs for its fixed module (first byte 1),
// which exports the events Goal, Save and Hit and the actions Start, Pay
// and End.
#include "seed_file.h"
#include "sndwrite/sndwrite.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    using namespace sndwrite;
    SEED_Write(dir + "/seed_module",
               WritePln(PlnModule{"game", {"Boom"}, {"Goal"}, {{"Crowd", 3}}}), 0);
    SEED_Write(dir + "/seed_events", WritePln(PlnModule{"fe", {}, {"A", "B", "C", "D"}, {}}), 0);
    SEED_Write(dir + "/seed_params",
               WritePln(PlnModule{"x", {"a"}, {}, {{"p", -1}, {"q", 1 << 30}}}), 0);
    SEED_Write(dir + "/seed_program", WriteA1c("game", {{"Goal", "Start", "Pay", "End"}}), 1);
    // Banks: an entry on the action Start whose logic plays a target and sums
    // through routine 36, and one on the event Goal that ends at its release.
    Bank samples;
    samples.data = Pcm16(std::vector<std::int16_t>(400, 1000));
    TagList region;
    region.Int(0xA0, 8, 1).Int(0x84, 22050, 2).Int(0x85, 400, 4).Int(0x88, 0, 4);
    samples.programs = {{region}};
    AbkEntry play;
    play.reacts = "Start";
    play.limit = 3;
    play.templ = Bytes(96, 0);
    bytewrite::Put32(play.templ, 28, 1);
    bytewrite::Put32(play.templ, 44, 0xFFFFFFFFu);
    play.templ[52] = 0xFF;
    play.targets = {24};
    play.bookkeeping = 64;
    play.code = Code({Insn(1, 1, 0, 0, 1), Insn(8, 1, 0, 0, 36), Insn(36, 3, 0, 0, 27),
                      Insn(21, 2, 0, 0, 56), Insn(36, 4, 2, 0, 36), Insn(0)});
    AbkEntry watch;
    watch.reacts = "Goal";
    watch.kind = 1;
    watch.watch = 1;
    watch.copy = 1;
    watch.templ = Bytes(88, 0);
    watch.templ[44 + 16] = 2; // two payload words
    watch.bookkeeping = 72;
    watch.code = Code({Insn(36, 1, 0, 0, 0), Insn(8, 1, 0, 0, 60), Insn(36, 2, 0, 0, 4), Insn(0)});
    SEED_Write(dir + "/seed_bank", WriteAbk(AbkBank{"game", {play, watch}, WriteBank(samples), {}}),
               2);
    // An entry on Start whose logic starts the event Save through a
    // sub-event node and copies the started instance's reference into a
    // second sub slot, and a watcher of Save with a release and an update
    // listener: the unload must release that instance once (it was released
    // twice, and the watcher's listener removal then ran on freed memory).
    AbkEntry starter;
    starter.reacts = "Start";
    starter.templ = Bytes(88, 0);
    bytewrite::Put32(starter.templ, 40, 1); // the node's start word
    starter.subs = {32, 64};
    starter.bindings = {{24, 1, "Save"}};
    starter.bookkeeping = 72;
    starter.code =
        Code({Insn(36, 1, 0, 0, 38), Insn(3, 2, 0, 0, 8), Insn(8, 2, 0, 0, 40), Insn(0)});
    AbkEntry saves;
    saves.reacts = "Save";
    saves.kind = 1;
    saves.limit = 2;
    saves.watch = 1;
    saves.copy = 1;
    saves.templ = Bytes(88, 0);
    saves.templ[44 + 16] = 2;
    saves.bookkeeping = 72;
    saves.code = Code({Insn(0)});
    SEED_Write(dir + "/seed_bank_sub_in_two_slots",
               WriteAbk(AbkBank{"game", {starter, saves}, WriteBank(samples), {}}), 2);
    SEED_Write(
        dir + "/seed_program_mixed",
        WriteA1c("game",
                 {{"Save", "", "", "End"}, {"Hit", "Start", "", ""}, {"Nope", "Pay", "", ""}}),
        1);
    return 0;
}
