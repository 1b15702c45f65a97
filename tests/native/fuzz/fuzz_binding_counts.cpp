// The bind-list count against a model written from the rules, not from the
// code: entries are the zero bytes before the last stored byte, dial-up
// bindings every "WAN", in any ASCII case, that lies wholly in the stored
// bytes. The input is the stored data, in a buffer of exactly its size, so
// a read past it is an AddressSanitizer finding.
#include "probes/binding_counts.h"
#include "tests/native/fuzz/oracle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

netprep::BindingCounts ModelCount(const std::string& stored)
{
    netprep::BindingCounts counts;
    if (stored.size() < 2)
        return counts;
    counts.boundCount = static_cast<size_t>(
        std::count(stored.begin(), stored.end() - 1, '\0'));
    std::string upper = stored;
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
    for (size_t at = upper.find("WAN"); at != std::string::npos; at = upper.find("WAN", at + 1))
        ++counts.dialUpCount;
    return counts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string stored(reinterpret_cast<const char*>(data), size);
    const netprep::BindingCounts counts = netprep::CountBindList(data, size);
    const netprep::BindingCounts model = ModelCount(stored);
    FUZZ_REQUIRE(counts.boundCount == model.boundCount, "entries: zero bytes before the last byte");
    FUZZ_REQUIRE(counts.dialUpCount == model.dialUpCount, "dial-up bindings: every WAN stored");
    FUZZ_REQUIRE(netprep::IsBoundBeyondDialUp(counts) == (model.boundCount > model.dialUpCount),
                 "the probe's answer follows the two counts");

    // The adapter description ends at its first zero byte or its stored bytes.
    const char* text = reinterpret_cast<const char*>(data);
    const std::string description(text, strnlen(text, size));
    FUZZ_REQUIRE(netprep::DescribesDialUpAdapter(text, size) == (description == "Dial-Up Adapter"),
                 "only \"Dial-Up Adapter\", byte for byte, describes the dial-up adapter");

    // A value name is zero-terminated.
    FUZZ_REQUIRE(netprep::NamesTcpipBinding(description.c_str()) ==
                     (description.compare(0, 5, "MSTCP") == 0),
                 "a TCP/IP binding's name starts with MSTCP, case counting");
    return 0;
}
