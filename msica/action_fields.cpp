/*
 * Splits the tab-joined data a deferred action is handed into the caller's slots in a single pass.
 * Any fault in count or length empties every slot. IsFieldText checks each field's text
 * beforehand.
 */
#include "msica/action_fields.h"

#include "frame/bytes.h"

namespace netprep {

bool IsFieldText(const char* text)
{
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        if (*c < 0x20)
            return false;
    }
    return true;
}

namespace {

void EmptySlots(const FieldSlot* slots, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // A slot of zero bytes has no room even for a terminator, so it is skipped.
        if (slots[i].cbText > 0)
            slots[i].text[0] = '\0';
    }
}

}  // namespace

FieldsRead SplitFields(const char* data, const FieldSlot* slots, size_t count)
{
    const char* cursor = data;
    for (size_t i = 0; i < count; ++i) {
        const char* end = cursor;
        while (*end != '\0' && *end != kFieldSeparator)
            ++end;
        const bool last = i + 1 == count;
        FieldsRead fault = FieldsRead::kRead;
        // For example, "a\tb" read into three slots reaches the terminator at the second field and
        // gives kTooFew.
        if (!last && *end == '\0')
            fault = FieldsRead::kTooFew;
        else if (last && *end == kFieldSeparator)
            fault = FieldsRead::kTooMany;
        const size_t cch = static_cast<size_t>(end - cursor);
        // The terminator needs a byte too: a 2-byte slot takes one character.
        if (fault == FieldsRead::kRead && cch >= slots[i].cbText)
            fault = FieldsRead::kTooLong;
        if (fault != FieldsRead::kRead) {
            EmptySlots(slots, count);
            return fault;
        }
        CopyBytes(slots[i].text, cursor, cch);
        slots[i].text[cch] = '\0';
        cursor = last ? end : end + 1;
    }
    return FieldsRead::kRead;
}

}  // namespace netprep
