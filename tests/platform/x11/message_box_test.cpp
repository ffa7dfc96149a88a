// Message boxes in windows while an editor is open, headless: notices answer
// at once (one window per text), modal boxes answer the button pressed
// while their nested loop keeps pumping, messages raised before any editor
// was open are kept and shown, extra action buttons run their function, and
// other threads and recorders keep the plain sink.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages/message_sink.h"
#include "platform/x11/headless_backend.h"
#include "platform/x11/message_box_window.h"
#include "platform/x11/window_message_presenter.h"
#include "platform/x11/window_system.h"

namespace kv::platform {
namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept messages are not part of the fixture and outlive a test, so they are cleared before
        // and after each one.
        ClearKeptMessages();
        system = WindowSystem::OpenHeadless();
        headless = system->Headless();
        // Built but not installed: until a test calls Install, messages behave as if no editor
        // were open.
        presenter = std::make_unique<WindowMessagePresenter>(*system);
    }
    void TearDown() override {
        // The presenter goes while the system it was built on is still alive.
        presenter.reset();
        ClearKeptMessages();
    }
    void Inject(BackendEvent::Type type, WindowHandle window, Point p = {}, int button = 0, uint32_t vk = 0) {
        BackendEvent e;
        e.type = type;
        e.window = window;
        e.point = p;
        e.button = button;
        e.key.vk = vk;
        headless->Inject(e);
    }
    // Press and release both fall inside the window, at its own 5, 5; a release outside would not
    // count as a click.
    void Click(const PlatformWindow& w) {
        Inject(BackendEvent::kButtonDown, w.Handle(), {5, 5}, 1);
        Inject(BackendEvent::kButtonUp, w.Handle(), {5, 5}, 1);
    }
    void Key(const PlatformWindow& w, uint32_t vk) {
        Inject(BackendEvent::kKeyDown, w.Handle(), {}, 0, vk);
        Inject(BackendEvent::kKeyUp, w.Handle(), {}, 0, vk);
    }
    std::vector<std::string> Captions(const MessageBoxWindow& box) {
        std::vector<std::string> out;
        // The captions come in button order, the order in which the tests index Buttons().
        for (const auto& b : box.Buttons()) out.push_back(b->m_text);
        return out;
    }
    int TopLevelCount() {
        int n = 0;
        // Buttons are windows too, so counting the whole list would count more than the boxes.
        for (WindowHandle h : headless->Windows()) n += headless->IsTopLevel(h);
        return n;
    }

    // The presenter is declared after the system it refers to, so it is also destroyed before it.
    std::unique_ptr<WindowSystem> system;
    HeadlessBackend* headless = nullptr;
    std::unique_ptr<WindowMessagePresenter> presenter;
};

TEST_F(MessageBoxTest, ANoticeAnswersOkAtOnceWithOneWindowPerText) {
    presenter->Install();
    // No step hook is set in this test: a notice answers without entering a nested loop.
    EXPECT_EQ(MessageBox("The file \"a.wav\" is missing.", "Korvane"), MsgAnswer::Ok);
    EXPECT_EQ(MessageBox("The file \"a.wav\" is missing.", "Korvane"), MsgAnswer::Ok);
    ASSERT_EQ(presenter->OpenNotices().size(), 1u);
    EXPECT_EQ(MessageBox("Another text"), MsgAnswer::Ok);
    ASSERT_EQ(presenter->OpenNotices().size(), 2u);
    EXPECT_EQ(TopLevelCount(), 2);

    MessageBoxWindow* first = presenter->OpenNotices()[0];
    EXPECT_EQ(headless->TitleOf(first->Handle()), "Korvane");
    EXPECT_EQ(Captions(*first), (std::vector<std::string>{"OK"}));
    // Painting happens in the pump; before it there would be no drawn texts to look at.
    system->Pump();
    // The text and the button caption were drawn.
    bool text_drawn = false;
    for (const DrawnText& t : first->PaintCanvas()->DrawnTexts()) text_drawn |= t.text == "The file \"a.wav\" is missing.";
    EXPECT_TRUE(text_drawn);
    // A button draws on a canvas of its own, so its caption is not among the box's texts.
    ASSERT_FALSE(first->Buttons()[0]->PaintCanvas()->DrawnTexts().empty());
    EXPECT_EQ(first->Buttons()[0]->PaintCanvas()->DrawnTexts().back().text, "OK");

    // OK closes the notice; the same text then opens a window again.
    Click(*first->Buttons()[0]);
    // The notice closes here, so first must not be used from this point on.
    system->Pump();
    ASSERT_EQ(presenter->OpenNotices().size(), 1u);
    EXPECT_EQ(TopLevelCount(), 1);
    MessageBox("The file \"a.wav\" is missing.");
    EXPECT_EQ(presenter->OpenNotices().size(), 2u);
}

TEST_F(MessageBoxTest, AModalBoxAnswersWhatTheUserDid) {
    presenter->Install();
    enum Action { kClickButton, kEnter, kEscape, kClose, kSpaceOnButton };
    struct Case {
        MsgButtons buttons;
        Action action;
        int button;  // for the clicks
        MsgAnswer answer;
    };
    // Escape and the close button answer Cancel where the box has it and No in a YesNo box. Enter
    // answers the first button. Button indexes follow the name of the set: in YesNoCancel, 1 is No
    // and 2 is Cancel.
    const Case cases[] = {
        {MsgButtons::YesNoCancel, kClickButton, 1, MsgAnswer::No},
        {MsgButtons::YesNoCancel, kClickButton, 2, MsgAnswer::Cancel},
        {MsgButtons::YesNoCancel, kEnter, 0, MsgAnswer::Yes},
        {MsgButtons::YesNoCancel, kEscape, 0, MsgAnswer::Cancel},
        {MsgButtons::YesNoCancel, kClose, 0, MsgAnswer::Cancel},
        {MsgButtons::YesNo, kEscape, 0, MsgAnswer::No},
        {MsgButtons::YesNo, kClose, 0, MsgAnswer::No},
        {MsgButtons::OkCancel, kSpaceOnButton, 1, MsgAnswer::Cancel},
        {MsgButtons::OkCancel, kClickButton, 0, MsgAnswer::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        int rounds = 0;
        // Called from inside the MessageBox call below, which does not return until the box is
        // answered.
        system->SetModalStep([&] {
            MessageBoxWindow* box = presenter->ModalBox();
            // A failure here leaves the hook, not the whole test.
            ASSERT_NE(box, nullptr);
            if (rounds++ != 1) return;  // the first round paints; act in the second
            // The cases that press no button keep index 0, which exists in each set used here.
            const PlatformWindow& button = *box->Buttons()[size_t(c.button)];
            switch (c.action) {
                case kClickButton: Click(button); break;
                // Sent to the box itself, not to a button, so the box must find the answer for the
                // key.
                case kEnter: Key(*box, VK_RETURN); break;
                case kEscape: Key(*box, VK_ESCAPE); break;
                case kClose: Inject(BackendEvent::kClose, box->Handle()); break;
                case kSpaceOnButton:
                    // OK pressed but released outside: no click. Then the
                    // button pressed the same way (it takes the focus) and
                    // Space clicks it.
                    Inject(BackendEvent::kButtonDown, box->Buttons()[0]->Handle(), {5, 5}, 1);
                    // If this release counted as a click, the box would answer Ok and the case,
                    // which expects Cancel, would fail.
                    Inject(BackendEvent::kButtonUp, box->Buttons()[0]->Handle(), {-50, 5}, 1);
                    Inject(BackendEvent::kButtonDown, button.Handle(), {5, 5}, 1);
                    Inject(BackendEvent::kButtonUp, button.Handle(), {-50, 5}, 1);
                    Key(button, VK_SPACE);
                    break;
            }
        });
        EXPECT_EQ(MessageBox("Save the changes?", "Korvane", c.buttons, MsgIcon::Question), c.answer);
        // The box must be gone by the time its answer is returned, or the next case would find
        // two.
        EXPECT_EQ(presenter->ModalBox(), nullptr);
        EXPECT_EQ(TopLevelCount(), 0);
    }
}

TEST_F(MessageBoxTest, TheNestedLoopKeepsPumpingOtherWindowsAndTheIdle) {
    presenter->Install();
    class Painted : public PlatformWindow {
    public:
        int paints = 0;
        void OnPaint(Canvas&, const Rect&) override { ++paints; }
    } panel;
    ASSERT_TRUE(panel.Create(*system, nullptr, {0, 0, 50, 50}));
    // Gives the panel its first paint, the 1 in the sum checked below.
    system->Pump();
    int idles = 0;
    // Set after the pump above, so the count covers the nested loop alone.
    system->SetIdleHook([&] { ++idles; });
    int rounds = 0;
    system->SetModalStep([&] {
        ++rounds;
        // The panel is made dirty once per round, so the nested loop owes it one paint per round,
        // including the round whose click ends the box.
        panel.Invalidate();
        if (rounds == 3) Click(*presenter->ModalBox()->Buttons()[1]);
    });
    EXPECT_EQ(MessageBox("Replace?", "Korvane", MsgButtons::YesNo), MsgAnswer::No);
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(panel.paints, 1 + 3);
    EXPECT_EQ(idles, 3);
    EXPECT_EQ(system->ModalDepth(), 0);
}

TEST_F(MessageBoxTest, HeadlessWithNobodyToAskAModalBoxAnswersItsDefault) {
    presenter->Install();
    // With no step hook nobody could press a button, so the box answers its default, here Yes,
    // instead of looping for ever.
    EXPECT_EQ(MessageBox("Save?", "Korvane", MsgButtons::YesNoCancel), MsgAnswer::Yes);
    EXPECT_EQ(TopLevelCount(), 0);
}

TEST_F(MessageBoxTest, OtherThreadsAndRecordersKeepThePlainSink) {
    presenter->Install();
    MsgAnswer answer = MsgAnswer::Cancel;
    // The join makes the answer readable here without a race. It starts as Cancel, which is not
    // expected, so Yes shows that the call really answered.
    std::thread([&] { answer = MessageBox("From the audio thread", "Korvane", MsgButtons::YesNo); }).join();
    EXPECT_EQ(answer, MsgAnswer::Yes);
    EXPECT_EQ(TopLevelCount(), 0);
    EXPECT_TRUE(KeptMessages().empty());  // an editor is open: nothing is kept
    {
        // While it lives, the recorder takes messages ahead of the installed presenter, even on
        // this thread, and gives the answer it was told instead of the default.
        MessageRecorder recorder;
        recorder.AnswerWith(MsgAnswer::No);
        EXPECT_EQ(MessageBox("Recorded", "Korvane", MsgButtons::YesNo), MsgAnswer::No);
        EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"Recorded"}));
    }
    EXPECT_EQ(TopLevelCount(), 0);
}

TEST_F(MessageBoxTest, MessagesWithoutAnEditorAreKeptAndShownWhenOneOpens) {
    // Nothing is installed yet, so the calls answer the default, Yes, and the requests go to the
    // kept list.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(MessageBox("message " + std::to_string(i), "Korvane", MsgButtons::YesNo), MsgAnswer::Yes);
    const std::vector<MessageRequest> kept = KeptMessages();
    // The list is bounded and drops the oldest: of messages 0 to 39, numbers 8 to 39 remain, 32 in
    // total.
    ASSERT_EQ(kept.size(), kMessageBacklog);
    EXPECT_EQ(kept.front().text, "message 8");
    EXPECT_EQ(kept.back().text, "message 39");

    // Installing empties the kept list and opens one notice per message, oldest first.
    presenter->Install();
    EXPECT_TRUE(KeptMessages().empty());
    const std::vector<MessageBoxWindow*> notices = presenter->OpenNotices();
    ASSERT_EQ(notices.size(), kMessageBacklog);
    EXPECT_EQ(notices.front()->Request().text, "message 8");
    // Already answered when raised: shown as notices.
    EXPECT_EQ(Captions(*notices.front()), (std::vector<std::string>{"OK"}));

    // Once the editor is gone, messages are kept again.
    presenter.reset();
    // With the presenter destroyed the message has no window to go to, so it lands in the list
    // that Install had emptied.
    MessageBox("after");
    ASSERT_EQ(KeptMessages().size(), 1u);
}

TEST_F(MessageBoxTest, AnExtraButtonRunsItsFunction) {
    presenter->Install();
    int trusted = 0;
    // The last member lists extra buttons as a caption with the function to run. The function
    // counts in a local of this test, so the notices must not outlive it.
    MessageRequest notice{"The patch runs a command.", "Korvane", MsgButtons::Ok, MsgIcon::Warning,
                          {{"Trust this patch", [&] { ++trusted; }}}};
    EXPECT_EQ(MessageBox(notice), MsgAnswer::Ok);
    MessageBoxWindow* box = presenter->OpenNotices().at(0);
    // Extra buttons come after the standard ones: index 1 behind a lone OK, index 2 behind Yes and
    // No.
    EXPECT_EQ(Captions(*box), (std::vector<std::string>{"OK", "Trust this patch"}));
    // The wider caption gets a wider button.
    EXPECT_GT(box->Buttons()[1]->WindowRect().Width(), MessageBoxWindow::kButtonWidth);
    Click(*box->Buttons()[1]);
    // MessageBox had answered Ok long before this; the function runs from the click, and the
    // notice closes with it.
    system->Pump();
    EXPECT_EQ(trusted, 1);
    EXPECT_TRUE(presenter->OpenNotices().empty());

    // In a modal box it runs and the box answers its default.
    MessageRequest question{"Run it?", "Korvane", MsgButtons::YesNo, MsgIcon::Question,
                            {{"Trust this patch", [&] { ++trusted; }}}};
    // The extra button has no answer of its own, so the box falls back to Yes. The hook has no
    // round counter, so the count of 2 also shows that one click was enough to end the loop.
    system->SetModalStep([&] { Click(*presenter->ModalBox()->Buttons()[2]); });
    EXPECT_EQ(MessageBox(question), MsgAnswer::Yes);
    EXPECT_EQ(trusted, 2);

    // A kept message keeps its action.
    presenter.reset();
    // No presenter exists now, so the request is kept together with its function.
    MessageBox(notice);
    presenter = std::make_unique<WindowMessagePresenter>(*system);
    // The kept request comes back as a notice with both buttons, and clicking the extra one still
    // reaches the counter.
    presenter->Install();
    Click(*presenter->OpenNotices().at(0)->Buttons()[1]);
    system->Pump();
    EXPECT_EQ(trusted, 3);
}

}  // namespace
}  // namespace kv::platform
