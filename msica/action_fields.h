// The data a deferred, rollback or commit action is handed: the fields its
// immediate action wrote, joined by a tab. No Windows headers, so the
// parsing is also tested natively under the sanitizers.
#pragma once

#include <cstddef>

namespace netprep {

constexpr char kFieldSeparator = '\t';

// Whether `text` can be a field: no byte below 0x20, so no tab that would
// shift every later field, and no line end. No name or value the library
// takes holds such a byte either.
bool IsFieldText(const char* text);

// Where one field goes: `cbText` bytes, terminator included.
struct FieldSlot {
    char* text;
    size_t cbText;
};

enum class FieldsRead {
    kRead,
    kTooFew,   // the data ends before the last field
    kTooMany,  // a separator follows the last field
    kTooLong,  // a field does not fit its slot
};

// Splits `data` into exactly `count` fields, in order. Anything but
// kRead leaves every slot empty: a deferred action never works from part
// of its data.
FieldsRead SplitFields(const char* data, const FieldSlot* slots, size_t count);

}  // namespace netprep
