// Calls by name are checked where they are registered and where code builds
// them: a duplicate or mis-counted registration is refused with a fault, a
// misspelt call built in code is a fault, and a fault fails the test that
// causes it.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "vask/core/QZLog.h"
#include "vask/core/QZRegistry.h"
#include "vask/scene/QZAction.h"

namespace {
// Its counters show which member a call by name actually reached.
class Checked : public QZObject {
    QZ_DECLARE_CLASS(Checked)
public:
    static Checked* sharedChecked() {
        // A function-local static is made on first use and kept, so counts accumulate over every
        // call in the process.
        static QZRef<Checked> shared = QZMake<Checked>();
        return shared.get();
    }
    void ping() { ++pings; }
    void other() { ++others; }
    void take(int v) { last = v; }
    int pings = 0, others = 0, last = -1;
};
}  // namespace

// Registers the class, its shared instance, "ping" (no colon, no argument) and "take:" (one colon,
// one argument).
QZ_DEFINE_CLASS(Checked, QZObject)
QZ_SHARED_INSTANCE(Checked, sharedChecked)
QZ_OP(Checked, "ping", ping)
QZ_OP(Checked, "take:", take)

TEST(RegistryChecks, ADuplicateAndAMiscountedOperationAreRefused) {
    QZClass* cls = Checked::staticClass();
    struct Case {
        const char* text;
        QZOperation op;
        const char* why;
    };
    // Each case is refused for a different reason: duplicate text, a colon count above or below
    // the member's arity, and text the count rule rejects.
    const Case cases[] = {
        {"ping", qz_detail::makeOp(&Checked::other), "registered twice"},
        {"other:", qz_detail::makeOp(&Checked::other), "asks for 1 argument(s), the member takes 0"},
        {"take", qz_detail::makeOp(&Checked::take), "asks for 0 argument(s), the member takes 1"},
        {"take:with:", qz_detail::makeOp(&Checked::take), "no valid"},
    };
    for (const Case& c : cases) {
        // A fresh capture per case, so a count of 1 means exactly one fault for each refusal.
        QZFaultCapture faults;
        EXPECT_FALSE(cls->addOperation(c.text, c.op)) << c.text;
        ASSERT_EQ(faults.count(), 1u) << c.text;
        EXPECT_TRUE(faults.contains(c.why)) << faults.lines()[0];
        // rfind with position 0 checks only that the line starts with QZFaultTag.
        EXPECT_EQ(faults.lines()[0].rfind(QZFaultTag, 0), 0u) << "faults carry their tag";
    }
    // The first registration still answers.
    QZSend(Checked::sharedChecked(), "ping");
    // "ping" still reaches ping rather than other, so the refused duplicate did not replace the
    // first registration.
    EXPECT_EQ(Checked::sharedChecked()->pings, 1);
    EXPECT_EQ(Checked::sharedChecked()->others, 0);
    EXPECT_FALSE(QZRespondsTo(Checked::sharedChecked(), "other:"));
}

TEST(RegistryChecks, OperationTextsGiveTheirArgumentCount) {
    // A word with no colon counts 0 and one trailing colon counts 1. Two parts, an inner or lone
    // colon, empty text or a space all give -1.
    const std::pair<const char*, int> cases[] = {{"ping", 0}, {"take:", 1}, {"a:b:", -1}, {"a:b", -1},
                                                 {":", -1},   {"", -1},     {"a b", -1},  {"with_9:", 1}};
    for (const auto& [text, want] : cases) EXPECT_EQ(QZOperationArgCount(text), want) << text;
}

TEST(RegistryChecks, CallsByNameBuiltInCodeAreCheckedWhenMade) {
    {
        QZFaultCapture faults;
        QZCall::actionWithSelectorName(Checked::staticClass(), "ping");
        QZCall::actionWithSelectorNameAndArg(Checked::staticClass(), "take:", nullptr);
        // The text names the class, then the operation with its argument. The next call passes the
        // class instead and the text holds only the operation.
        QZCheckedClickString("Checked take:3", nullptr);
        QZCheckedClickString("ping", Checked::staticClass());
        EXPECT_EQ(faults.count(), 0u);
    }
    QZFaultCapture faults;
    // Each of these four misspellings must raise exactly one fault.
    QZCall::actionWithSelectorName(Checked::staticClass(), "pnig");
    QZCheckedOp(Checked::staticClass(), "take");  // the colon left out
    QZCheckedClickString("Checked tkae:3", nullptr);
    QZCheckedClickString("pong", Checked::staticClass());
    ASSERT_EQ(faults.count(), 4u);
    EXPECT_TRUE(faults.contains("Checked does not answer \"pnig\""));
    EXPECT_TRUE(faults.contains("\"Checked tkae:3\" reaches no operation"));
}

namespace {
void misspeltTimedCall() { QZCall::actionWithSelectorName(Checked::staticClass(), "pnig"); }
void plainContentProblem() { QZLog("a scene file names a missing picture"); }
}  // namespace

TEST(RegistryChecks, AFaultFailsTheTestThatCausesItAndPlainLinesDoNot) {
    // EXPECT_NONFATAL_FAILURE passes only if the call reports a non-fatal test failure whose
    // message contains "internal fault".
    EXPECT_NONFATAL_FAILURE(misspeltTimedCall(), "internal fault");
    QZLogCapture log;
    // A plain QZLog line is captured as text and does not fail the test.
    plainContentProblem();  // content faults keep their plain lines
    EXPECT_TRUE(log.contains("missing picture"));
}
