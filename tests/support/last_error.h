// A call's result together with the last-error code it left. The code
// before each call is planted as 0xdeadbeef, so an export that forgets to
// set it shows.
#pragma once

#include <windows.h>

#include <ostream>
#include <utility>

namespace netprep::test {

constexpr DWORD kPlantedCode = 0xdeadbeef;

struct Outcome {
    int result;
    DWORD code;
    bool operator==(const Outcome& other) const
    {
        return result == other.result && code == other.code;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    return out << "result " << outcome.result << ", code " << outcome.code;
}

template <typename Function, typename... Arguments>
Outcome CallPlanted(Function function, Arguments&&... arguments)
{
    SetLastError(kPlantedCode);
    const int result = function(std::forward<Arguments>(arguments)...);
    return {result, GetLastError()};
}

}  // namespace netprep::test
