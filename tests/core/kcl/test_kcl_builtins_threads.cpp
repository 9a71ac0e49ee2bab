// The builtin table is filled by whichever compiler comes first, and file
// readers make compilers on several threads: here all of them start at once
// in a process whose table is still empty (this program's only test).
#include "core/kcl/Kcl_Builtins.h"
#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kcl_Disassembler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(KclBuiltinsThreads, CompilersOnSeveralThreadsFillTheTableOnce)
{
    const std::string text = "function (a) var l := [a, 2]; l[1] += length(keys(a)); app.x := now(); "
                             "return -l[1]; end function";
    constexpr int kThreads = 8;
    std::atomic<bool> go{false};
    std::vector<std::string> listings(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load(std::memory_order_acquire))
                std::this_thread::yield();
            kest::Kcl_Compiler compiler;
            listings[size_t(t)] = kest::disassemble(compiler.compileFunction(text.data(), int(text.size())));
        });
    }
    go.store(true, std::memory_order_release);
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(kest::builtinCount(), kest::kBuiltinCount);
    // Every builtin call found its entry: no call of entry 0 anywhere.
    EXPECT_EQ(listings[0].find("(none)"), std::string::npos) << listings[0];
    for (const char* name : {"$set_nth", "length", "keys", "now", "$set_nvdb", "$nth", "$neg"})
        EXPECT_NE(listings[0].find(name), std::string::npos) << name;
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(listings[size_t(t)], listings[0]);
}

} // namespace
