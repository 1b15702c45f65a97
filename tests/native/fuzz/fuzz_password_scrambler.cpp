// The password scrambler against what a stored record must keep, for every
// password a field can hold (up to 78 characters) and for stored forms of
// any bytes:
// - an accepted password (codes 33 to 127) is stored with its own length,
//   in bytes 33 to 160, the same each time, and restores exactly;
// - a refused one stops at its first refused character, unterminated, the
//   bytes before it those of the accepted positions;
// - a stored form is restored only when scrambling the result gives it back.
#include "isp/password_scrambler.h"
#include "tests/native/fuzz/oracle.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr size_t kLongestPassword = 78;
constexpr unsigned char kFirstAccepted = 33;
constexpr unsigned char kLastAccepted = 127;
constexpr unsigned char kLastStored = 160;
constexpr char kUntouched = '#';

bool IsAccepted(unsigned char c) { return c >= kFirstAccepted && c <= kLastAccepted; }

void CheckPassword(const std::string& plain)
{
    const size_t n = plain.size();
    size_t firstRefused = 0;
    while (firstRefused < n && IsAccepted(static_cast<unsigned char>(plain[firstRefused])))
        ++firstRefused;
    const bool accepted = firstRefused == n;
    FUZZ_REQUIRE(netprep::CanScramblePassword(plain.c_str()) == accepted,
                 "only codes 33 to 127 are accepted");

    std::string stored(n + 1, kUntouched);
    const int result = netprep::ScramblePassword(plain.c_str(), stored.data());
    FUZZ_REQUIRE(result == (accepted ? 0 : 1), "0 when accepted, 1 at a refused character");

    for (size_t i = 0; i < firstRefused; ++i) {
        const int key = netprep::ScrambleKeyByte(plain.c_str(), i);
        FUZZ_REQUIRE(key >= 0 && key <= 93, "a key byte lies in 0 to 93");
        const unsigned char byte = static_cast<unsigned char>(stored[i]);
        FUZZ_REQUIRE(byte >= kFirstAccepted && byte <= kLastStored,
                     "a stored byte lies in 33 to 160");
        FUZZ_REQUIRE(byte == (((static_cast<unsigned char>(plain[i]) - kFirstAccepted) ^ key) +
                              kFirstAccepted),
                     "a stored byte is the character exclusive-or its position's key byte");
    }
    if (!accepted) {
        for (size_t i = firstRefused; i <= n; ++i)
            FUZZ_REQUIRE(stored[i] == kUntouched,
                         "nothing is written from the refused character on, no terminator");
        return;
    }
    FUZZ_REQUIRE(stored[n] == '\0' && strlen(stored.c_str()) == n,
                 "the stored form has the password's length");

    std::string again(n + 1, kUntouched);
    netprep::ScramblePassword(plain.c_str(), again.data());
    FUZZ_REQUIRE(again == stored, "the same password gives the same stored form");

    std::string restored(n + 1, kUntouched);
    FUZZ_REQUIRE(netprep::RestorePassword(stored.c_str(), restored.data()),
                 "every stored form restores");
    FUZZ_REQUIRE(restored.c_str() == plain, "restoring gives back the password");
}

void CheckStoredForm(const std::string& stored)
{
    std::string plain(stored.size() + 1, kUntouched);
    if (!netprep::RestorePassword(stored.c_str(), plain.data())) {
        FUZZ_REQUIRE(plain[0] == '\0', "a refused stored form restores to nothing");
        return;
    }
    plain.resize(strlen(plain.c_str()));
    FUZZ_REQUIRE(plain.size() == stored.size(), "a restored password has the stored length");
    std::string again(plain.size() + 1, kUntouched);
    FUZZ_REQUIRE(netprep::ScramblePassword(plain.c_str(), again.data()) == 0,
                 "a restored password is accepted");
    FUZZ_REQUIRE(again.c_str() == stored, "only a form the scrambler writes is restored");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The raw bytes up to the first zero, as typed into the field.
    std::string raw(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    if (raw.size() > kLongestPassword)
        raw.resize(kLongestPassword);
    CheckPassword(raw);
    CheckStoredForm(raw);

    // The same bytes folded into the accepted range, so that the round trip
    // is exercised at every length and not only for printable input.
    std::string folded;
    for (size_t i = 0; i < size && folded.size() < kLongestPassword; ++i)
        folded.push_back(static_cast<char>(
            kFirstAccepted + data[i] % (kLastAccepted - kFirstAccepted + 1)));
    CheckPassword(folded);
    return 0;
}
