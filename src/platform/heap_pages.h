// The heap of a start on transparent huge pages, where the kernel gives them on request.
#pragma once

namespace platform {

// A start touches a few megabytes of fresh heap (a hive's tree, the adapters' descriptions). In a
// virtual machine each 4 KiB page's first touch costs about 10 µs; one 2 MiB page's fault costs
// less than ten of them. Reserves the heap's first megabytes at once and asks for huge pages
// there; where the kernel has them off, only the heap's first growth is larger. Call first thing
// in main, before threads start.
void UseHugeHeapPages();

} // namespace platform
