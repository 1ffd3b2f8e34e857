// A fresh program's heap after UseHugeHeapPages: the blocks a start makes first lie where huge
// pages were asked for. A program of its own, since a test runner's heap is no longer fresh.
// Exit 0 when they do, 1 when they do not, 77 where there is nothing to check.
#include "platform/heap_pages.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

int main() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 77; // the sanitizers' allocators keep their blocks elsewhere
#else
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
        return 77;
    // As before main: blocks made and some freed again, lower down than the heap's top.
    std::vector<char*> early;
    for (int i = 0; i < 64; ++i)
        early.push_back(new char[32]);
    for (size_t i = 0; i < early.size(); i += 2)
        delete[] early[i];
    platform::UseHugeHeapPages();
    // About what a small start allocates: a megabyte of small blocks.
    std::vector<void*> blocks;
    for (int i = 0; i < 4000; ++i)
        blocks.push_back(new char[256]);
    // The mappings whose VmFlags hold "hg" (huge pages asked for).
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> asked;
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    std::uintptr_t from = 0, to = 0;
    while (std::getline(maps, line)) {
        unsigned long long a = 0, b = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &a, &b) == 2) {
            from = a;
            to = b;
        } else if (line.rfind("VmFlags:", 0) == 0 &&
                   (line + " ").find(" hg ") != std::string::npos) {
            asked.emplace_back(from, to);
        }
    }
    size_t inside = 0;
    for (void* block : blocks) {
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        for (const auto& [begin, end] : asked)
            if (at >= begin && at < end) {
                ++inside;
                break;
            }
    }
    std::printf("%zu of %zu blocks where huge pages were asked for\n", inside, blocks.size());
    return inside * 10 >= blocks.size() * 9 ? 0 : 1;
#endif
}
