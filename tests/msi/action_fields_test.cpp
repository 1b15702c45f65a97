// The custom actions' data, split whole or not at all: a tab in a property
// would otherwise shift every later field into the wrong value.
#include "msica/action_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace netprep {
namespace {

struct SplitCase {
    const char* name;
    const char* data;
    FieldsRead expected;
    const char* first;
    const char* second;
    const char* third;
};

// The slots are 2, 8 and 16 bytes, so each holds one character fewer than its size plus the
// terminator. "failfai" (7) fills the 8-byte slot, while "failfailfail" (12) is kTooLong.
TEST(SplitFields, TakesExactlyTheFieldsItIsGivenRoomFor)
{
    const SplitCase cases[] = {
        {"ThreeFields", "I\tfail\tname", FieldsRead::kRead, "I", "fail", "name"},
        {"EmptyFieldsCount", "\t\t", FieldsRead::kRead, "", "", ""},
        {"LastFieldEmpty", "R\tignore\t", FieldsRead::kRead, "R", "ignore", ""},
        {"TabInAValueAddsAField", "I\tfa\til\tname", FieldsRead::kTooMany, "", "", ""},
        {"TrailingTab", "I\tfail\tname\t", FieldsRead::kTooMany, "", "", ""},
        {"EndsEarly", "I\tfail", FieldsRead::kTooFew, "", "", ""},
        {"Empty", "", FieldsRead::kTooFew, "", "", ""},
        {"FieldOverItsSlot", "I\tfailfailfail\tname", FieldsRead::kTooLong, "", "", ""},
        {"FieldFillsItsSlot", "I\tfailfai\tname", FieldsRead::kRead, "I", "failfai", "name"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each slot starts as "x", so that a failed split is seen to clear all three slots to
        // empty rather than leave them as they were.
        char first[2] = "x";
        char second[8] = "x";
        char third[16] = "x";
        const FieldSlot slots[] = {{first, sizeof first}, {second, sizeof second}, {third, sizeof third}};
        // The count passed in is the number of slots: a tab inside a value or a trailing tab makes
        // a fourth field, kTooMany, and two fields or none give kTooFew.
        EXPECT_EQ(SplitFields(c.data, slots, 3), c.expected);
        EXPECT_STREQ(first, c.first);
        EXPECT_STREQ(second, c.second);
        EXPECT_STREQ(third, c.third);
    }
}

TEST(IsFieldText, RefusesEveryByteBelowABlank)
{
    EXPECT_TRUE(IsFieldText(""));
    EXPECT_TRUE(IsFieldText("netprep-example.lan #x"));
    EXPECT_TRUE(IsFieldText("\xE9\xFF"));
    // Every byte from 1 to 0x1F is refused wherever it stands in the text. The space and bytes
    // from 0x80 up, as in the checks above, pass. Zero is left out because it would end the C
    // string.
    for (int c = 1; c < 0x20; ++c) {
        SCOPED_TRACE(c);
        const std::string text = std::string("a") + static_cast<char>(c) + "b";
        EXPECT_FALSE(IsFieldText(text.c_str()));
    }
}

}  // namespace
}  // namespace netprep
