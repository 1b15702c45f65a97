#include "frame/format_text.h"

#include "frame/bytes.h"

#include <cstdint>

namespace netprep {

namespace {

// Takes the text as it is made: as much as fits into the buffer, and the
// count of all of it.
class Output {
public:
    Output(char* buffer, size_t cbBuffer) : buffer_(buffer), cbBuffer_(cbBuffer) {}

    void Put(char c)
    {
        if (cch_ + 1 < cbBuffer_)
            buffer_[cch_] = c;
        ++cch_;
    }
    void Put(const char* text, size_t cch)
    {
        for (size_t i = 0; i < cch; ++i)
            Put(text[i]);
    }
    // Counts a wide field without walking the part that does not fit.
    void Repeat(char c, size_t count)
    {
        const size_t room = cch_ + 1 < cbBuffer_ ? cbBuffer_ - 1 - cch_ : 0;
        if (room > 0)
            FillBytes(buffer_ + cch_, static_cast<unsigned char>(c), count < room ? count : room);
        cch_ += count;
    }

    size_t Finish()
    {
        if (cbBuffer_ > 0)
            buffer_[cch_ < cbBuffer_ ? cch_ : cbBuffer_ - 1] = '\0';
        return cch_;
    }

private:
    char* buffer_;
    size_t cbBuffer_;
    size_t cch_ = 0;
};

enum class Length { kInt, kLong, kLongLong, kSize };

struct Conversion {
    bool leftAligned = false;
    bool zeroPadded = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
    Length length = Length::kInt;
    char type = '\0';
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t ReadNumber(const char** at)
{
    size_t value = 0;
    for (; IsDigit(**at); ++*at)
        value = value * 10 + static_cast<size_t>(**at - '0');
    return value;
}

// Reads the conversion after a %. False when it is not one of ours; `*at`
// is then not to be used.
bool ReadConversion(const char** at, va_list& arguments, Conversion* conversion)
{
    const char* p = *at;
    for (;; ++p) {
        if (*p == '-')
            conversion->leftAligned = true;
        else if (*p == '0')
            conversion->zeroPadded = true;
        else
            break;
    }
    if (*p == '*') {
        const int width = va_arg(arguments, int);
        // A negative width taken from an argument stands for the - flag.
        if (width < 0)
            conversion->leftAligned = true;
        conversion->width = width < 0 ? 0u - static_cast<unsigned>(width) : static_cast<unsigned>(width);
        ++p;
    } else {
        conversion->width = ReadNumber(&p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            const int precision = va_arg(arguments, int);
            // A negative precision counts as none.
            conversion->hasPrecision = precision >= 0;
            conversion->precision = precision >= 0 ? static_cast<size_t>(precision) : 0;
            ++p;
        } else {
            conversion->hasPrecision = true;
            conversion->precision = ReadNumber(&p);
        }
    }
    if (*p == 'l' && p[1] == 'l') {
        conversion->length = Length::kLongLong;
        p += 2;
    } else if (*p == 'l') {
        conversion->length = Length::kLong;
        ++p;
    } else if (*p == 'z') {
        conversion->length = Length::kSize;
        ++p;
    }
    switch (*p) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'c': case 's': case '%':
        break;
    default:
        return false;
    }
    if (*p == 'c' || *p == 's' || *p == '%') {
        if (conversion->length != Length::kInt)
            return false;
    }
    conversion->type = *p;
    *at = p + 1;
    return true;
}

// Divides `*value` by `base` (at most 16) and returns the remainder, in
// 32-bit steps: the 32-bit build has no 64-bit division instruction, and
// the compiler's helper for one belongs to the runtime the DLL does without.
unsigned TakeLowDigit(unsigned long long* value, unsigned base)
{
    if (*value <= 0xFFFFFFFFu) {
        const uint32_t small = static_cast<uint32_t>(*value);
        *value = small / base;
        return small % base;
    }
    unsigned long long quotient = 0;
    uint32_t remainder = 0;
    for (int shift = 48; shift >= 0; shift -= 16) {
        const uint32_t part = (remainder << 16) | static_cast<uint32_t>((*value >> shift) & 0xFFFFu);
        quotient |= static_cast<unsigned long long>(part / base) << shift;
        remainder = part % base;
    }
    *value = quotient;
    return remainder;
}

void PutField(Output& out, const Conversion& conversion, const char* text, size_t cch)
{
    const size_t padding = conversion.width > cch ? conversion.width - cch : 0;
    if (!conversion.leftAligned)
        out.Repeat(' ', padding);
    out.Put(text, cch);
    if (conversion.leftAligned)
        out.Repeat(' ', padding);
}

void PutInteger(Output& out, const Conversion& conversion, va_list& arguments)
{
    unsigned long long magnitude = 0;
    bool negative = false;
    if (conversion.type == 'd' || conversion.type == 'i') {
        long long value = 0;
        switch (conversion.length) {
        case Length::kInt: value = va_arg(arguments, int); break;
        case Length::kLong: value = va_arg(arguments, long); break;
        case Length::kLongLong: value = va_arg(arguments, long long); break;
        case Length::kSize: value = va_arg(arguments, ptrdiff_t); break;
        }
        negative = value < 0;
        // Through unsigned arithmetic, so the most negative value has a
        // magnitude too.
        magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                             : static_cast<unsigned long long>(value);
    } else {
        switch (conversion.length) {
        case Length::kInt: magnitude = va_arg(arguments, unsigned); break;
        case Length::kLong: magnitude = va_arg(arguments, unsigned long); break;
        case Length::kLongLong: magnitude = va_arg(arguments, unsigned long long); break;
        case Length::kSize: magnitude = va_arg(arguments, size_t); break;
        }
    }

    const unsigned base = conversion.type == 'x' || conversion.type == 'X' ? 16 : 10;
    const char* const digitChars = conversion.type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // 64 bits take at most 20 decimal digits.
    char digits[20];
    size_t cchDigits = 0;
    while (magnitude != 0)
        digits[cchDigits++] = digitChars[TakeLowDigit(&magnitude, base)];
    // Zero has one digit, unless a precision of 0 asks for none.
    if (cchDigits == 0 && !(conversion.hasPrecision && conversion.precision == 0))
        digits[cchDigits++] = '0';

    size_t zeros = conversion.hasPrecision && conversion.precision > cchDigits
                       ? conversion.precision - cchDigits
                       : 0;
    const size_t cchSign = negative ? 1 : 0;
    size_t cchField = cchSign + zeros + cchDigits;
    // The 0 flag fills the width with zeros after the sign, unless the
    // field goes to the left or a precision fixes the digits.
    if (conversion.zeroPadded && !conversion.leftAligned && !conversion.hasPrecision &&
        conversion.width > cchField) {
        zeros += conversion.width - cchField;
        cchField = conversion.width;
    }
    const size_t padding = conversion.width > cchField ? conversion.width - cchField : 0;
    if (!conversion.leftAligned)
        out.Repeat(' ', padding);
    if (negative)
        out.Put('-');
    out.Repeat('0', zeros);
    while (cchDigits > 0)
        out.Put(digits[--cchDigits]);
    if (conversion.leftAligned)
        out.Repeat(' ', padding);
}

}  // namespace

size_t FormatTextList(char* buffer, size_t cbBuffer, const char* format, va_list arguments)
{
    Output out(buffer, cbBuffer);
    // A copy the helpers can take arguments from: a va_list passed on by
    // value cannot be taken by reference on every target.
    va_list remaining;
    va_copy(remaining, arguments);
    for (const char* p = format; *p != '\0';) {
        if (*p != '%') {
            out.Put(*p++);
            continue;
        }
        const char* const start = p;
        ++p;
        Conversion conversion;
        if (!ReadConversion(&p, remaining, &conversion)) {
            out.Put(start, StringLength(start));
            break;
        }
        switch (conversion.type) {
        case '%':
            out.Put('%');
            break;
        case 'c': {
            const char c = static_cast<char>(va_arg(remaining, int));
            PutField(out, conversion, &c, 1);
            break;
        }
        case 's': {
            const char* text = va_arg(remaining, const char*);
            if (text == nullptr)
                text = "(null)";
            const size_t cch = conversion.hasPrecision ? StringLengthBounded(text, conversion.precision)
                                                       : StringLength(text);
            PutField(out, conversion, text, cch);
            break;
        }
        default:
            PutInteger(out, conversion, remaining);
            break;
        }
    }
    va_end(remaining);
    return out.Finish();
}

size_t FormatText(char* buffer, size_t cbBuffer, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const size_t cch = FormatTextList(buffer, cbBuffer, format, arguments);
    va_end(arguments);
    return cch;
}

}  // namespace netprep
