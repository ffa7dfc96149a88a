// ccmapper.so and cclearner.so loaded from disk and driven through the newer
// interface by the test host: their exports and pins, remapping, learning,
// the shared controller map (in this process and another) and the map file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/plugins/module2_test_host.h"

using namespace kv::test;

namespace {

// ccmapper's pins.
constexpr int kAMidiIn = 0, kAChannel = 1, kAMidiOut = 2, kAId = 3, kAInstance = 4;
// cclearner's pins.
constexpr int kBMidiIn = 0, kBAutomatorIn = 1, kBLearn = 2, kBResetAll = 3, kBStatus = 4, kBId = 5,
              kBInstance = 6;

// Packs a short MIDI message with the status in the low byte and the data bytes above it:
// Message(0xB0, 0x15, 0x40) gives 0x4015B0. Nothing is masked, so each argument must fit in its
// own byte.
constexpr int32_t Message(int status, int data1, int data2) { return status | data1 << 8 | data2 << 16; }

// Binary mode keeps the \r\n endings that the comparisons rely on. A file that cannot be opened
// reads as an empty string, so a missing map file shows up as a failed comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// True for folders as well as files; the tests ask about both.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The map file of an untouched map: 128 lines of exactly 9 bytes (3 digits, comma, 3 digits,
// \r\n), 1152 bytes in all. WithLine relies on this fixed width.
std::string IdentityText() {
    std::string text;
    char line[16];
    for (int k = 0; k < 128; ++k) {
        std::snprintf(line, sizeof line, "%3d,%3d\r\n", k, k);
        text += line;
    }
    return text;
}

// Works on its own copy of the text and overwrites the 9 bytes of one entry. Index 21 starts at
// byte 21 * 9 = 189, and value 74 makes that line " 21, 74\r\n". Calls can be nested to change
// several entries, as long as no number needs more than three characters.
std::string WithLine(std::string text, int index, int value) {
    char line[16];
    std::snprintf(line, sizeof line, "%3d,%3d\r\n", index, value);
    return text.replace(static_cast<size_t>(index) * 9, 9, line);
}

// The two libraries are shared by the whole suite, while each test gets its own temporary folder.
// The helpers return instances that the test owns, and their lifetime matters: a map stays in use
// while an instance holds it, and a learner writes the file when it lets go.
class MidiLearnTest : public ::testing::Test {
protected:
    // Runs once for the suite. The pointers are static because the framework builds a new fixture
    // object for each test.
    static void SetUpTestSuite() {
        s_mapper = new ModuleLibrary(KV_CCMAPPER_PATH);
        s_learner = new ModuleLibrary(KV_CCLEARNER_PATH);
    }
    // Instances are locals of the test bodies, so they are gone before their libraries are deleted
    // here.
    static void TearDownTestSuite() {
        delete s_mapper;
        delete s_learner;
    }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test builds an instance
        // from a library that did not load.
        ASSERT_TRUE(s_mapper->Loaded()) << s_mapper->Error();
        ASSERT_TRUE(s_learner->Loaded()) << s_learner->Error();
        char pattern[] = "/tmp/kvlearn-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and is copied to m_dir only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    // Runs after the test body has destroyed its instances, so files written by their destructors
    // are removed too.
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    // IDs of one test process: parallel test processes never share a map.
    std::string Id(const char* what) const { return "t" + std::to_string(getpid()) + what; }

    // Channel 0 is ALL and 1 to 16 select one channel. With process false the first block is left
    // to the caller, who can still change the resolver before the mapper starts passing messages.
    std::unique_ptr<Module2Instance> Mapper(const std::string& id, int instance, int channel = 0,
                                            bool process = true) {
        auto a = std::make_unique<Module2Instance>(*s_mapper);
        a->m_folder = m_dir;
        a->Open();
        a->SetChoice(kAChannel, static_cast<int16_t>(channel));
        a->SetChoice(kAInstance, static_cast<int16_t>(instance));
        a->SetText(kAId, id);
        // Until this block has run the mapper passes nothing, so Remap would return 0 for every
        // message.
        if (process)
            a->Block();
        return a;
    }

    // The block at the end takes in the instance and ID, so a test starts with a learner that
    // already holds its map.
    std::unique_ptr<Module2Instance> Learner(const std::string& id, int instance) {
        auto b = std::make_unique<Module2Instance>(*s_learner);
        b->m_folder = m_dir;
        b->Open();
        b->SetChoice(kBInstance, static_cast<int16_t>(instance));
        b->SetText(kBId, id);
        b->Block();
        return b;
    }

    // One block with the input high, one low.
    static void Press(Module2Instance& b, int pin) {
        // The high block gives one rising edge and the low block lets the input fall, so the next
        // Press counts as a new edge.
        b.Fill(pin, 1.0f);
        b.Block();
        b.Fill(pin, 0.0f);
        b.Block();
    }

    // Expects a learner that is not learning yet, because a second Learn edge would end learning
    // instead of starting it. Afterwards the map sends controller external to panel.
    static void Learn(Module2Instance& b, int external, int panel) {
        Press(b, kBLearn);
        b.Midi(kBAutomatorIn, Message(0xB0, panel, 0x40));
        b.Midi(kBMidiIn, Message(0xB0, external, 0x40));
        b.Block();
    }

    // What the mapper makes of one message (0 when it passes nothing).
    static int32_t Remap(Module2Instance& a, int32_t message) {
        // Clearing the log first means that whatever is found afterwards came from this message.
        // No block is run here: the mapper answers a message as it arrives.
        a.m_sent_midi.clear();
        a.Midi(kAMidiIn, message);
        return a.m_sent_midi.empty() ? 0 : a.m_sent_midi.back().message;
    }

    // map_name is the ID followed by the two-digit instance, such as id + "00". Call this before
    // any instance holds that map, since the file of a held map is not read again.
    void WriteMapFile(const std::string& map_name, const std::string& text) {
        const std::string dir = m_dir + "/" + map_name;
        // The result is not needed: a second call for the same map finds the folder already there
        // and just replaces the file.
        mkdir(dir.c_str(), 0700);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before an instance looks for it.
        std::ofstream(dir + "/MIDIControllers.txt", std::ios::binary) << text;
    }

    static ModuleLibrary* s_mapper;
    static ModuleLibrary* s_learner;
    std::string m_dir;
};

ModuleLibrary* MidiLearnTest::s_mapper = nullptr;
ModuleLibrary* MidiLearnTest::s_learner = nullptr;

TEST_F(MidiLearnTest, LibrariesExportOnlyTheTwoEntries) {
    for (const char* path : {KV_CCMAPPER_PATH, KV_CCLEARNER_PATH}) {
        bool ok = false;
        const std::vector<std::string> names = ExportedSymbols(path, &ok);
        // Not being able to run the symbol listing says nothing about the libraries, so the test
        // is skipped rather than failed.
        if (!ok)
            GTEST_SKIP() << "nm could not read " << path;
        // The whole list is compared, so one extra exported symbol fails the test just as a
        // missing one does.
        EXPECT_EQ(names, (std::vector<std::string>{"getModuleProperties", "makeModule"})) << path;
    }
}

TEST_F(MidiLearnTest, PropertiesAnswerIndexZeroOnlyAndAlwaysGiveTheSdkVersion) {
    struct Case {
        ModuleLibrary* library;
        const char* id;
        const char* name;
    };
    for (const Case& c : {Case{s_mapper, "ZR_MidiLearnHub_A", "ZR_MidiLearnHub_A 1.2+"},
                          Case{s_learner, "ZR_MidiLearnHub_B", "ZR_MidiLearnHub_B 1.2+"}}) {
        Module2Exports exports(*c.library);
        ASSERT_NE(exports.get_properties, nullptr);
        m2::module_properties2 p;
        // Starting from zeros proves that the values checked below were written by the call.
        std::memset(&p, 0, sizeof p);
        ASSERT_EQ(exports.get_properties(0, &p), 1);
        EXPECT_STREQ(p.id, c.id);
        EXPECT_STREQ(p.name, c.name);
        // rfind with start position 0 can only match at the very beginning, which makes this a
        // prefix test; the rest of the text is left open.
        EXPECT_EQ(std::string(p.about).rfind(std::string(c.id) + " v1.2\n", 0), 0u) << p.about;
        EXPECT_EQ(p.sdk_version, 2230);
        // Cleared again so that nothing is left from index 0: the refused call still has to fill
        // in sdk_version, and must leave id null.
        std::memset(&p, 0, sizeof p);
        EXPECT_EQ(exports.get_properties(1, &p), 0);
        EXPECT_EQ(p.sdk_version, 2230);
        EXPECT_EQ(p.id, nullptr);
        EXPECT_EQ(exports.get_properties(0, nullptr), 0);
    }
}

TEST_F(MidiLearnTest, MakeModuleMakesOnlyIndexZeroOfKindOne) {
    Module2Exports exports(*s_mapper);
    ASSERT_NE(exports.make, nullptr);
    // The first argument is the index and the second the kind; each refused call has one of them
    // wrong.
    EXPECT_EQ(exports.make(0, 2, nullptr, nullptr), nullptr);
    EXPECT_EQ(exports.make(1, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(exports.make(-1, 1, nullptr, nullptr), nullptr);
    int host_object = 0;
    m2::module_record2* record = exports.make(0, 1, nullptr, &host_object);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->magic, m2::kMagic);
    EXPECT_EQ(record->version, 1);
    EXPECT_EQ(record->host_ptr, &host_object);
    EXPECT_NE(record->object, nullptr);
    // This record was made without a Module2Instance, so the test has to close it itself. It is
    // not touched after this call.
    EXPECT_EQ(record->dispatcher(record, m2::MOD_CLOSE, 0, 0, nullptr, 0.0f), 1);
}

TEST_F(MidiLearnTest, PinsAreDescribedInOrder) {
    struct Pin {
        const char* name;
        int32_t direction;
        int32_t datatype;
        const char* default_value;
        const char* type_text;
        int32_t flags;
    };
    const char* kChannels = "ALL,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
    const std::vector<Pin> mapper = {
        {"MIDI In", m2::DR_IN, m2::DT_MIDI, nullptr, nullptr, 0},
        {"Channel", m2::DR_PARAMETER, m2::DT_ENUM, nullptr, kChannels, 0},
        {"MIDI Out", m2::DR_OUT, m2::DT_MIDI, nullptr, nullptr, 0},
        {"ID", m2::DR_IN, m2::DT_TEXT, " ", "txt", 0x10},
        {"Instance", m2::DR_IN, m2::DT_ENUM, "0", "range:0,99", 0},
    };
    const std::vector<Pin> learner = {
        {"MIDI In", m2::DR_IN, m2::DT_MIDI, nullptr, nullptr, 0},
        {"MIDI Automator In", m2::DR_IN, m2::DT_MIDI, nullptr, nullptr, 0},
        {"Learn", m2::DR_IN, m2::DT_AUDIO, nullptr, nullptr, 0x200},
        {"Reset All", m2::DR_IN, m2::DT_AUDIO, nullptr, nullptr, 0x200},
        {"Status", m2::DR_OUT, m2::DT_AUDIO, nullptr, nullptr, 0},
        {"ID", m2::DR_IN, m2::DT_TEXT, " ", "txt", 0x10},
        {"Instance", m2::DR_IN, m2::DT_ENUM, "0", "range:0,99", 0},
    };
    auto check = [](const Module2Instance& m, const std::vector<Pin>& expected) {
        // Fatal because the loop indexes Pins() by the expected size. Inside the lambda it returns
        // only from the lambda, so the other module is still checked.
        ASSERT_EQ(m.Pins().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const m2::pin_description2& d = m.Pins()[i];
            const Pin& e = expected[i];
            EXPECT_STREQ(d.name, e.name);
            EXPECT_EQ(d.direction, e.direction) << e.name;
            EXPECT_EQ(d.datatype, e.datatype) << e.name;
            // A null text and an empty one count as the same here, which EXPECT_STREQ alone would
            // not accept.
            EXPECT_STREQ(d.default_value ? d.default_value : "", e.default_value ? e.default_value : "") << e.name;
            EXPECT_STREQ(d.type_text ? d.type_text : "", e.type_text ? e.type_text : "") << e.name;
            EXPECT_EQ(d.flags, e.flags) << e.name;
        }
    };
    // The instances are never opened: the pin descriptions must be available before that.
    Module2Instance a(*s_mapper), b(*s_learner);
    check(a, mapper);
    check(b, learner);
}

TEST_F(MidiLearnTest, IdentityMapForwardsEveryMessageUnchangedAndInOrder) {
    auto a = Mapper(Id("ident"), 0);
    const std::vector<int32_t> messages = {Message(0x90, 60, 100), Message(0xB0, 21, 64), Message(0xB5, 74, 1),
                                           Message(0xE0, 0, 64),   Message(0xC3, 5, 0),   Message(0x80, 60, 0)};
    // Drops anything sent during setup, so the list compared below holds only the six messages.
    a->m_sent_midi.clear();
    uint32_t time = 100;
    std::vector<SentMidi> expected;
    for (int32_t message : messages) {
        // Times run 100, 103, 106 and so on. The comparison covers pin, message and time, so a
        // late, reordered or merged message fails.
        a->Event(time, m2::UET_MIDI, message, kAMidiIn, 0);
        expected.push_back({kAMidiOut, message, time});
        time += 3;
    }
    EXPECT_EQ(a->m_sent_midi, expected);
}

TEST_F(MidiLearnTest, MapperRemapsControllersOnItsChannelThroughTheMapFile) {
    const std::string id = Id("remap");
    WriteMapFile(id + "00", WithLine(IdentityText(), 21, 74));
    struct Case {
        int channel;
        int32_t in;
        int32_t out;
    };
    // The file maps 21 (0x15) to 74 (0x4A). Channel 2 means status nibble 1, so 0xB1 is remapped
    // while 0xB0 passes as it came. A note-on with data 0x15 is untouched because only controller
    // messages go through the map.
    const std::vector<Case> cases = {
        {0, Message(0xB3, 0x15, 0x40), Message(0xB3, 0x4A, 0x40)},
        {0, Message(0x93, 0x15, 0x40), Message(0x93, 0x15, 0x40)},
        {0, Message(0xB0, 0x16, 0x40), Message(0xB0, 0x16, 0x40)},
        {2, Message(0xB1, 0x15, 0x40), Message(0xB1, 0x4A, 0x40)},
        {2, Message(0xB0, 0x15, 0x40), Message(0xB0, 0x15, 0x40)},
        {16, Message(0xBF, 0x15, 0x7F), Message(0xBF, 0x4A, 0x7F)},
        {0, 0x40D5B0, 0x40D5B0},  // data byte above 127: passes as it came
    };
    for (const Case& c : cases) {
        auto a = Mapper(id, 0, c.channel);
        EXPECT_EQ(Remap(*a, c.in), c.out) << "channel " << c.channel << ", message " << std::hex << c.in;
    }
    auto a = Mapper(id, 0);
    bool resolved = false;
    // The host must have been asked to resolve a file name for the ID pin, with room for 4096
    // characters.
    for (const Host2Call& call : a->m_calls) {
        if (call.opcode == m2::HOST_RESOLVE_FILENAME) {
            resolved = true;
            EXPECT_EQ(call.index, kAId);
            EXPECT_EQ(call.value, 4096);
        }
    }
    EXPECT_TRUE(resolved);
}

TEST_F(MidiLearnTest, MapperPassesNothingBeforeItsFirstProcessCall) {
    // Built by hand because the test needs to send a message between Open and the first block.
    auto a = std::make_unique<Module2Instance>(*s_mapper);
    a->m_folder = m_dir;
    a->Open();
    EXPECT_EQ(Remap(*a, Message(0x90, 60, 100)), 0);
    a->Block();
    EXPECT_EQ(Remap(*a, Message(0x90, 60, 100)), Message(0x90, 60, 100));
    EXPECT_GE(a->Count(m2::HOST_SLEEP), 1);
}

TEST_F(MidiLearnTest, MapperReportsABlockItCannotHaveOnceAndPassesNothing) {
    const std::string id = Id("refused");
    // Someone made the block readable by others: it is not used.
    const std::string object = "/kvcc-" + std::to_string(geteuid()) + "-p" + id + "00";
    // The name is made of the effective user id, the map's ID and the two-digit instance. O_EXCL
    // makes sure this test creates the block, so the permissions set below are the ones the mapper
    // meets.
    const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // The mode given to shm_open is narrowed by the umask; fchmod sets 0644 exactly.
    fchmod(fd, 0644);
    ftruncate(fd, 512);
    testing::internal::CaptureStderr();
    auto a = Mapper(id, 0);
    // Mapper has already run one block. This second one shows that the message is not repeated,
    // since the captured text must hold it exactly once.
    a->Block();
    const std::string err = testing::internal::GetCapturedStderr();
    close(fd);
    shm_unlink(object.c_str());
    EXPECT_EQ(err, "MidiLearnHub_A Module: Unable to initialize shared memory\n");
    EXPECT_EQ(Remap(*a, Message(0xB0, 21, 1)), 0);
}

TEST_F(MidiLearnTest, MapperTakesAnEntryOutsideTheControllersAsTheIdentity) {
    const std::string id = Id("spill");
    auto a = Mapper(id, 0);
    // Another program of this user writes into the shared block.
    const std::string object = "/kvcc-" + std::to_string(geteuid()) + "-p" + id + "00";
    // Opened without O_CREAT: the mapper made above must already have created the block, and keeps
    // it in use during the test.
    const int fd = shm_open(object.c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    // 512 bytes are 128 entries of four bytes, one for each controller; the entry at index n is
    // the controller that n becomes.
    auto* entries = static_cast<int32_t*>(mmap(nullptr, 512, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ASSERT_NE(entries, MAP_FAILED);
    entries[21] = 300;
    entries[22] = -1;
    entries[23] = 90;
    // 300 and -1 lie outside 0 to 127, so controllers 21 and 22 keep their numbers. The valid 90
    // takes effect at once, without another block, because the mapper reads the shared entry for
    // each message.
    EXPECT_EQ(Remap(*a, Message(0xB0, 21, 0x40)), Message(0xB0, 21, 0x40));
    EXPECT_EQ(Remap(*a, Message(0xB0, 22, 0x40)), Message(0xB0, 22, 0x40));
    EXPECT_EQ(Remap(*a, Message(0xB0, 23, 0x40)), Message(0xB0, 90, 0x40));
    munmap(entries, 512);
    close(fd);
}

TEST_F(MidiLearnTest, LearningPairsTheExternalControllerWithThePanelControl) {
    // Either side may move first.
    for (bool panel_first : {true, false}) {
        const std::string id = Id(panel_first ? "learnp" : "learne");
        auto a = Mapper(id, 0);
        auto b = Learner(id, 0);
        // Press is not used here, because the status has to be read in the very block that carries
        // the rising edge.
        b->Fill(kBLearn, 1.0f);
        b->Block();
        EXPECT_EQ(b->Buffer(kBStatus).front(), 1.0f) << "learning from the edge's sample";
        b->Fill(kBLearn, 0.0f);
        const int calls_before = b->Count(m2::HOST_SET_PIN_STATUS);
        if (panel_first) {
            b->Midi(kBAutomatorIn, Message(0xB0, 0x4A, 0x40));
            b->Midi(kBMidiIn, Message(0xB0, 0x15, 0x40));
        } else {
            b->Midi(kBMidiIn, Message(0xB0, 0x15, 0x40));
            b->Midi(kBAutomatorIn, Message(0xB0, 0x4A, 0x40));
        }
        // Both messages arrived before this block, so learning is over by its first sample and the
        // status is low from front to back.
        b->Block();
        EXPECT_EQ(b->Buffer(kBStatus).front(), 0.0f);
        EXPECT_EQ(b->Buffer(kBStatus).back(), 0.0f);
        // Exactly one status change is allowed for the end of learning. The check is fatal because
        // the search below dereferences its result and needs such a call to exist.
        ASSERT_EQ(b->Count(m2::HOST_SET_PIN_STATUS), calls_before + 1);
        const Host2Call& status = *std::find_if(b->m_calls.rbegin(), b->m_calls.rend(), [](const Host2Call& c) {
            return c.opcode == m2::HOST_SET_PIN_STATUS;
        });
        EXPECT_EQ(status.index, kBStatus);
        EXPECT_EQ(status.value, m2::ST_RUN);
        // The pair was learned on channel 1 but is applied to a message on channel 4: the map
        // knows controller numbers, not channels.
        EXPECT_EQ(Remap(*a, Message(0xB3, 0x15, 0x40)), Message(0xB3, 0x4A, 0x40));
        // Learning has ended: further movements store nothing.
        b->Midi(kBAutomatorIn, Message(0xB0, 0x50, 0x40));
        b->Midi(kBMidiIn, Message(0xB0, 0x16, 0x40));
        b->Block();
        EXPECT_EQ(Remap(*a, Message(0xB0, 0x16, 0x40)), Message(0xB0, 0x16, 0x40));
    }
}

TEST_F(MidiLearnTest, LearnTwiceWithoutMidiChangesNothing) {
    const std::string id = Id("twice");
    // Starting from a map with one changed entry shows that cancelling neither adds a pair nor
    // resets the old one.
    WriteMapFile(id + "00", WithLine(IdentityText(), 21, 74));
    auto a = Mapper(id, 0);
    auto b = Learner(id, 0);
    b->Fill(kBLearn, 1.0f);
    b->Block();
    EXPECT_EQ(b->Buffer(kBStatus).back(), 1.0f);
    b->Fill(kBLearn, 0.0f);
    b->Block();
    b->Fill(kBLearn, 1.0f);
    b->Block();
    // The second rising edge switches learning off from its first sample. The low block in between
    // is what makes it a new edge.
    EXPECT_EQ(b->Buffer(kBStatus).front(), 0.0f);
    EXPECT_EQ(Remap(*a, Message(0xB0, 21, 1)), Message(0xB0, 74, 1));
    EXPECT_EQ(Remap(*a, Message(0xB0, 22, 1)), Message(0xB0, 22, 1));
}

TEST_F(MidiLearnTest, LowHalfControllersAndOtherMessagesCaptureNothing) {
    const std::string id = Id("lsb");
    auto a = Mapper(id, 0);
    auto b = Learner(id, 0);
    Press(*b, kBLearn);
    // The panel side is now captured, so a single accepted message on the other input would
    // complete the pair and end learning. Controller 33 is the low half of controller 1 in the
    // MIDI standard and must not do so.
    b->Midi(kBAutomatorIn, Message(0xB0, 0x4A, 0x40));
    b->Midi(kBMidiIn, Message(0xB0, 33, 0x40));
    b->Midi(kBMidiIn, Message(0x90, 21, 0x40));
    b->Midi(kBMidiIn, 0x40D5B0);  // data byte above 127
    b->Block();
    EXPECT_EQ(b->Buffer(kBStatus).back(), 1.0f) << "still learning";
    EXPECT_EQ(Remap(*a, Message(0xB0, 33, 1)), Message(0xB0, 33, 1));
    EXPECT_EQ(Remap(*a, Message(0xB0, 21, 1)), Message(0xB0, 21, 1));
}

TEST_F(MidiLearnTest, ResetAllWhileLearningGivesTheIdentityAndEndsLearning) {
    const std::string id = Id("reset");
    // Two changed entries, 21 to 74 and 9 to 10, so the checks at the end show that the reset is
    // not limited to one controller.
    WriteMapFile(id + "00", WithLine(WithLine(IdentityText(), 21, 74), 9, 10));
    auto a = Mapper(id, 0);
    // Confirms that the file was loaded; otherwise the identity found later would prove nothing.
    ASSERT_EQ(Remap(*a, Message(0xB0, 21, 1)), Message(0xB0, 74, 1));
    auto b = Learner(id, 0);
    Press(*b, kBLearn);
    ASSERT_EQ(b->Buffer(kBStatus).back(), 1.0f);
    // A Reset edge wins over a Learn edge in the same sample.
    b->Fill(kBLearn, 1.0f);
    b->Fill(kBResetAll, 1.0f);
    // Press left both inputs low, so both rise in the first sample. If Learn were acted on after
    // Reset, learning would start again and the status would end at 1.
    b->Block();
    EXPECT_EQ(b->Buffer(kBStatus).back(), 0.0f);
    EXPECT_EQ(Remap(*a, Message(0xB0, 21, 1)), Message(0xB0, 21, 1));
    EXPECT_EQ(Remap(*a, Message(0xB0, 9, 1)), Message(0xB0, 9, 1));
}

TEST_F(MidiLearnTest, ALearnInputHighFromTheStartCountsOnce) {
    auto b = Learner(Id("held"), 0);
    // The input is never lowered. If each block took the high level for a new edge, the second
    // block would switch learning off and its status would drop to 0.
    b->Fill(kBLearn, 1.0f);
    for (int block = 0; block < 3; ++block) {
        b->Block();
        for (float status : b->Buffer(kBStatus))
            ASSERT_EQ(status, 1.0f) << "block " << block;
    }
}

TEST_F(MidiLearnTest, LearnerRunsOneBlockAfterAStaticInputChangeThenSleeps) {
    auto b = Learner(Id("sleep"), 0);
    b->SetState(kBLearn, m2::ST_STOP);
    const int sleeps = b->Count(m2::HOST_SLEEP);
    // The run is split into 40 + 24 = 64 samples: no sleep request may come after the first part,
    // and exactly one after the second.
    b->Process(0, 40);
    EXPECT_EQ(b->Count(m2::HOST_SLEEP), sleeps);
    b->Process(40, 24);
    EXPECT_EQ(b->Count(m2::HOST_SLEEP), sleeps + 1);
    b->SetState(kBLearn, m2::ST_RUN);
    b->Block();
    b->Block();
    EXPECT_EQ(b->Count(m2::HOST_SLEEP), sleeps + 1) << "a streaming Learn keeps the learner awake";
}

TEST_F(MidiLearnTest, InstancesWithTheSameIdAndInstanceShareOneMap) {
    auto a3 = Mapper("studio1", 3);
    auto a4 = Mapper("studio1", 4);
    {
        // The scope matters: the learner writes the map file when it is destroyed, and the file is
        // looked for only after that. The mappers keep holding their maps throughout.
        auto b3 = Learner("studio1", 3);
        Learn(*b3, 0x15, 0x4A);
        EXPECT_EQ(Remap(*a3, Message(0xB0, 0x15, 1)), Message(0xB0, 0x4A, 1));
        EXPECT_EQ(Remap(*a4, Message(0xB0, 0x15, 1)), Message(0xB0, 0x15, 1));
    }
    EXPECT_TRUE(Exists(m_dir + "/studio103/MIDIControllers.txt")) << "the map is named studio103";
    // The mapper on instance 4 holds a map of its own, yet no folder appears for it, as only a
    // learner writes one here.
    EXPECT_FALSE(Exists(m_dir + "/studio104"));
    // Reset and let go, so another run starts from the identity.
    auto b3 = Learner("studio1", 3);
    Press(*b3, kBResetAll);
}

TEST_F(MidiLearnTest, AnotherProcessSharesTheMap) {
    const std::string id = Id("peer");
    // Both mappers hold their maps before the other process starts, so it joins a map in use and
    // the learned pair is still there after it exits.
    auto a3 = Mapper(id, 3);
    auto a4 = Mapper(id, 4);
    // The command goes through the shell, hence the single quotes. The peer learns that 21 becomes
    // 74 on instance 3.
    const std::string command = std::string("'") + KV_MIDI_LEARN_PEER_PATH + "' '" + KV_CCLEARNER_PATH + "' '" +
                                id + "' 3 '" + m_dir + "' 21 74";
    // The peer returns 3 when it is still learning at the end, so 0 also confirms that the pair
    // was stored.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Remap(*a3, Message(0xB3, 0x15, 0x40)), Message(0xB3, 0x4A, 0x40));
    EXPECT_EQ(Remap(*a4, Message(0xB3, 0x15, 0x40)), Message(0xB3, 0x15, 0x40));
    EXPECT_EQ(ReadFile(m_dir + "/" + id + "03/MIDIControllers.txt"), WithLine(IdentityText(), 21, 74));
}

TEST_F(MidiLearnTest, ALongIdKeepsItsFirst125Characters) {
    const std::string id = Id("long") + std::string(200, 'x');
    {
        // Destroying the learner writes the file even though nothing was learned, which is enough
        // to see the folder's name.
        auto b = Learner(id, 3);
    }
    // The cut applies to the ID alone; the two instance digits are added afterwards, so the folder
    // name has 125 + 2 characters.
    EXPECT_TRUE(Exists(m_dir + "/" + id.substr(0, 125) + "03/MIDIControllers.txt"));
    // IDs that differ only after the 125th character share the map.
    auto a = Mapper(id.substr(0, 125) + "different", 3);
    auto b = Learner(id, 3);
    Learn(*b, 5, 6);
    EXPECT_EQ(Remap(*a, Message(0xB0, 5, 1)), Message(0xB0, 6, 1));
}

TEST_F(MidiLearnTest, TheLearnerWritesTheMapFileAtDestructionAndAtAnIdChange) {
    const std::string id = Id("file");
    {
        auto b = Learner(id, 0);
        Learn(*b, 7, 74);
        // Learning alone writes no file; it appears when the learner is destroyed at the end of
        // this scope.
        EXPECT_FALSE(Exists(m_dir + "/" + id + "00/MIDIControllers.txt"));
    }
    const std::string text = ReadFile(m_dir + "/" + id + "00/MIDIControllers.txt");
    // 128 lines of 9 bytes make 1152. Fatal because substr below throws when its start lies past
    // the end of a shorter text.
    ASSERT_EQ(text.size(), 1152u);
    EXPECT_EQ(text.substr(7 * 9, 9), "  7, 74\r\n");
    EXPECT_EQ(text, WithLine(IdentityText(), 7, 74));

    auto b = Learner(id + "a", 0);
    Learn(*b, 8, 80);
    // No block follows: changing the ID is enough for the old map to be written.
    b->SetText(kBId, id + "b");
    EXPECT_EQ(ReadFile(m_dir + "/" + id + "a00/MIDIControllers.txt"), WithLine(IdentityText(), 8, 80))
        << "written when the module lets go of the map";
    b->SetChoice(kBInstance, 5);
    // The pair 8 to 80 stayed with the old map. The new ID started from the identity, and changing
    // the instance makes the learner write that map in turn.
    EXPECT_EQ(ReadFile(m_dir + "/" + id + "b00/MIDIControllers.txt"), IdentityText());
}

TEST_F(MidiLearnTest, TheMapFileIsReadWhenTheMapIsNew) {
    const std::string id = Id("read");
    std::string text = WithLine(IdentityText(), 5, 12);
    // An entry of 0 for controller 6 is not taken as a mapping to controller 0: below, 6 comes out
    // as 6.
    text = WithLine(text, 6, 0);
    WriteMapFile(id + "00", text);
    auto a = Mapper(id, 0);
    EXPECT_EQ(Remap(*a, Message(0xB0, 5, 1)), Message(0xB0, 12, 1));
    EXPECT_EQ(Remap(*a, Message(0xB0, 6, 1)), Message(0xB0, 6, 1));

    // While the map is held, its file is not read again.
    WriteMapFile(id + "00", WithLine(IdentityText(), 5, 13));
    auto a2 = Mapper(id, 0);
    EXPECT_EQ(Remap(*a2, Message(0xB0, 5, 1)), Message(0xB0, 12, 1));
    // Once every instance has let go, the next opener reads it afresh.
    a.reset();
    a2.reset();
    auto a3 = Mapper(id, 0);
    EXPECT_EQ(Remap(*a3, Message(0xB0, 5, 1)), Message(0xB0, 13, 1));
}

TEST_F(MidiLearnTest, AnIdCannotClimbOutOfTheMapFolder) {
    const std::string id = "../../" + Id("escape");
    {
        auto b = Learner(id, 0);  // the host resolves "<folder>/../../t...escape"
        Learn(*b, 3, 4);
    }
    // Dots and slashes of the ID are written as %2E and %2F, so the whole ID becomes one folder
    // name inside m_dir.
    const std::string safe = "%2E%2E%2F%2E%2E%2F" + Id("escape") + "00";
    EXPECT_EQ(ReadFile(m_dir + "/" + safe + "/MIDIControllers.txt"), WithLine(IdentityText(), 3, 4));
    // One step up from the temporary folder is /tmp and two steps up is the root; neither may have
    // received a map folder.
    EXPECT_FALSE(Exists("/tmp/" + Id("escape") + "00"));
    EXPECT_FALSE(Exists("/" + Id("escape") + "00"));
}

TEST_F(MidiLearnTest, AnUnusablePathOrInstanceMeansNoMap) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> resolve;
        int instance;
    };
    // The lambdas below capture this local copy by value, since a member cannot be captured by its
    // name alone.
    const std::string dir = m_dir;
    // The first path is longer than the 4096 characters offered to the resolver, and the second
    // contains a ".." step. The last two cases leave the resolver unset and fail on the instance
    // number alone.
    const std::vector<Case> cases = {
        {"a path that fills the buffer", [dir](const std::string& t) { return dir + std::string(5000, '/') + t; }, 0},
        {"a folder that climbs", [dir](const std::string& t) { return dir + "/../x/" + t; }, 0},
        {"an instance outside 0..99", nullptr, 100},
        {"a negative instance", nullptr, -1},
    };
    for (const Case& c : cases) {
        const std::string id = Id("nomap");
        auto a = std::make_unique<Module2Instance>(*s_mapper);
        a->m_folder = m_dir;
        a->m_resolve = c.resolve;
        a->Open();
        a->SetChoice(kAInstance, static_cast<int16_t>(c.instance));
        a->SetText(kAId, id);
        // Keeps the mapper's complaint out of the test output. The text is not checked here, but
        // the capture must be ended before the next case starts another.
        testing::internal::CaptureStderr();
        a->Block();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(Remap(*a, Message(0xB0, 1, 1)), 0) << c.what;

        auto b = std::make_unique<Module2Instance>(*s_learner);
        b->m_folder = m_dir;
        b->m_resolve = c.resolve;
        b->Open();
        b->SetChoice(kBInstance, static_cast<int16_t>(c.instance));
        b->SetText(kBId, id);
        // -7 is neither of the two status values, so it survives only if the learner leaves the
        // buffer alone. Learn is held high, so a learner with a map would write 1 over it.
        b->Fill(kBStatus, -7.0f);
        b->Fill(kBLearn, 1.0f);
        b->Block();
        EXPECT_EQ(b->Buffer(kBStatus).front(), -7.0f) << c.what << ": no map, no status";
    }
}

TEST_F(MidiLearnTest, WithoutAResolvedPathTheMapIsSharedButHasNoFile) {
    const std::string id = Id("nopath");
    // The first block is held back so that the resolver can be replaced before it. The ID is then
    // set again, and the block runs with the empty path.
    auto a = Mapper(id, 0, 0, false);
    a->m_resolve = [](const std::string&) { return std::string(); };
    a->SetText(kAId, id);
    a->Block();
    {
        auto b = std::make_unique<Module2Instance>(*s_learner);
        // The learner gets the same resolver and no folder. Its instance is left unset and still
        // matches the mapper's 0, as the remapping below shows.
        b->m_resolve = a->m_resolve;
        b->Open();
        b->SetText(kBId, id);
        Learn(*b, 21, 74);
        EXPECT_EQ(Remap(*a, Message(0xB0, 21, 1)), Message(0xB0, 74, 1));
    }
    // ls -A also lists hidden entries, and test -z succeeds only when it prints nothing, so exit
    // status 0 means the folder is empty. The learner has been destroyed by now, so its chance to
    // write has passed.
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + m_dir + "')\"").c_str()), 0) << "no file written";
    // An empty path joined with the map's name would have put the folder in the root.
    EXPECT_FALSE(Exists("/" + id + "00"));
}

}  // namespace
