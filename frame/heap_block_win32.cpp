/*
 * Takes blocks from the process heap. FreeBlock keeps the caller's last-error code across
 * HeapFree.
 */
#include "frame/heap_block.h"

#include <windows.h>

namespace netprep {

void* AllocateBlock(size_t cb) { return HeapAlloc(GetProcessHeap(), 0, cb); }

void FreeBlock(void* block)
{
    if (block == nullptr)
        return;
    const DWORD error = GetLastError();
    HeapFree(GetProcessHeap(), 0, block);
    SetLastError(error);
}

}  // namespace netprep
