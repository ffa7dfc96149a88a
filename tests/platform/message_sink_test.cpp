/*
 * Checks that a MessageRecorder receives the messages shown while it is alive, supplies their
 * answers, and hands delivery back to the recorder before it when it is destroyed.
 */
#include "platform/messages/message_sink.h"

#include <gtest/gtest.h>

using namespace kv::platform;

TEST(MessageSink, RecorderSeesExactTextsAndAnswersDefaultButton) {
    MessageRecorder rec;
    EXPECT_EQ(MessageBox("first\n", "Cap", MsgButtons::Ok), MsgAnswer::Ok);
    EXPECT_EQ(MessageBox("second", "Cap", MsgButtons::YesNo), MsgAnswer::Yes);
    rec.AnswerWith(MsgAnswer::Cancel);
    EXPECT_EQ(MessageBox("third", "Cap", MsgButtons::OkCancel), MsgAnswer::Cancel);
    auto msgs = rec.Messages();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].text, "first\n");
    EXPECT_EQ(msgs[1].buttons, MsgButtons::YesNo);
}

TEST(MessageSink, RecorderRestoresPreviousSinkWhenDestroyed) {
    MessageRecorder outer;
    {
        MessageRecorder inner;
        MessageBox("to inner");
        EXPECT_EQ(inner.Texts().size(), 1u);
    }
    MessageBox("to outer");
    // A size of one also proves that the inner message did not reach outer.
    ASSERT_EQ(outer.Texts().size(), 1u);
    EXPECT_EQ(outer.Texts()[0], "to outer");
}
