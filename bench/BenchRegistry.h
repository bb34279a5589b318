// Benchmarks register themselves here; KestrixBench.exe runs those whose name
// contains its first argument (all of them without one).
#pragma once

#include <vector>

namespace kxbench
{
    struct Benchmark
    {
        const char* name;
        void (*run)();
    };

    inline std::vector<Benchmark>& registry()
    {
        static std::vector<Benchmark> benchmarks;
        return benchmarks;
    }

    struct Registrar
    {
        Registrar (const char* name, void (*run)()) { registry().push_back ({ name, run }); }
    };
}

// KX_BENCHMARK (Name) { ...body printing its figures... }
#define KX_BENCHMARK(name) \
    static void kxBench_##name(); \
    static const kxbench::Registrar kxBenchRegistrar_##name (#name, &kxBench_##name); \
    static void kxBench_##name()
