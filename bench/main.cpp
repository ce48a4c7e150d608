// qvbench's entry: Google Benchmark's reports alone on standard output, the engine's log on standard error.
#include <iostream>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if(benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The engine logs through std::cout; the reports keep the real standard output through a stream of
    // their own, so that a JSON report is JSON and nothing else.
    std::ostream reports(std::cout.rdbuf());
    std::cout.rdbuf(std::cerr.rdbuf());
    benchmark::BenchmarkReporter* reporter = benchmark::CreateDefaultDisplayReporter();
    reporter->SetOutputStream(&reports);
    reporter->SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    return 0;
}
