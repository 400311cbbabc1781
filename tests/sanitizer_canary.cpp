// Proof that a sanitizer build really reports: each mode commits one fault
// that its sanitizer must catch and end the program on. ctest expects the
// sanitizer's own report in the output, so a build whose sanitizers were
// silently off, or set to carry on after a report, fails these tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int HeapOverflow() {
    char* volatile block = static_cast<char*>(std::malloc(8));
    block[8] = 1;
    std::free(block);
    return 0;
}

int Leak() {
    void* volatile block = std::malloc(64);
    block = nullptr;
    return 0;
}

int SignedOverflow(int big) {
    const int sum = big + big;
    std::printf("%d\n", sum);
    return 0;
}

int Race() {
    static int shared = 0;
    std::thread a([] { for (int i = 0; i < 1000; ++i) shared = shared + 1; });
    std::thread b([] { for (int i = 0; i < 1000; ++i) shared = shared + 1; });
    a.join();
    b.join();
    std::printf("%d\n", shared);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "heap-overflow") == 0) return HeapOverflow();
    if (std::strcmp(mode, "leak") == 0) return Leak();
    if (std::strcmp(mode, "signed-overflow") == 0) return SignedOverflow(argc + 2147483600);
    if (std::strcmp(mode, "race") == 0) return Race();
    std::fprintf(stderr, "usage: sanitizer_canary heap-overflow|leak|signed-overflow|race\n");
    return 2;
}
