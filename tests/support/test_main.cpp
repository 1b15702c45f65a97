// Test programs link the library's core and its resources; the core loads
// strings and dialogs through the module handle, here the program's own.
#include "frame/frame.h"
#include "hosts/hosts_edit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    netprep::StoreModuleHandle(GetModuleHandleA(nullptr));
    // The faults these programs put on the hosts file hold it on purpose
    // and for good: the core linked here gives up at the first hold, as a
    // held file once made every edit do. The DLL keeps its full wait, which
    // the tests of a brief hold check through it.
    netprep::SetHostsHoldBoundMs(0);
    // A crash ends the test program instead of opening a box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
