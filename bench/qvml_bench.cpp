// Markup parsing of large documents against plain splitting of the same text into lines.
#include "markup/qvmldocument.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// About 10,000 lines: nested widgets with values, bracket lists, list items and block values.
const std::string& benchDocument()
{
    static const std::string text = [] {
        std::string t;
        int lines = 0;
        for(int w = 0; lines < 10000; ++w) {
            t += "Panel" + std::to_string(w) + " < UIWidget\n";
            t += "  id: panel" + std::to_string(w) + "\n";
            t += "  size: 200 " + std::to_string(w % 300) + "\n";
            t += "  margins: [1, 2, \"3\", 4]\n";
            t += "  // layout\n";
            t += "  Label\n";
            t += "    id: label" + std::to_string(w) + "\n";
            t += "    text: \"Label number " + std::to_string(w) + "\"\n";
            t += "    color: #ff8800\n";
            t += "    anchors.top: parent.top\n";
            t += "  TextList\n";
            t += "    - first item\n";
            t += "    - second item\n";
            t += "    - third: item\n";
            t += "  @onClick: |\n";
            t += "    local w = self:getParent()\n";
            t += "      w:hide()\n";
            t += "    return true\n";
            t += "\n";
            t += "  visible: true\n";
            lines += 20;
        }
        return t;
    }();
    return text;
}

// A settings file of one flat level: count distinct keys, every tenth one written again later
// (a later unique entry replaces the earlier one in place) and every hundredth with a list.
std::string siblingDocument(int count)
{
    std::string t;
    for(int i = 0; i < count; ++i) {
        t += "entry" + std::to_string(i) + ": " + std::to_string(i * 7) + "\n";
        if(i % 10 == 9)
            t += "entry" + std::to_string(i - 5) + ": again\n";
        if(i % 100 == 99)
            t += "list" + std::to_string(i) + ": [a, b, c]\n";
    }
    return t;
}

const std::string& siblings10k()
{
    static const std::string text = siblingDocument(10000);
    return text;
}

const std::string& siblings100k()
{
    static const std::string text = siblingDocument(100000);
    return text;
}

// With recycle only the work itself is timed, and each round's result is released, untimed, after
// the next round has been made, so that the allocator hands its pages on. Released at once, a large
// result's pages go back to the system and are faulted in again every round while a small one's
// stay, and the two sizes would compare that rather than the parse.
void parseText(benchmark::State& state, const std::string& text, const char* source, bool recycle = false)
{
    QVMLDocumentPtr previous;
    for(auto _ : state) {
        std::istringstream in(text);
        QVMLDocumentPtr doc = QVMLDocument::parse(in, source);
        benchmark::DoNotOptimize(doc.get());
        if(recycle) {
            state.PauseTiming();
            previous = std::move(doc);
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void splitText(benchmark::State& state, const std::string& text, bool recycle = false)
{
    std::vector<std::string> previous;
    for(auto _ : state) {
        std::istringstream in(text);
        std::vector<std::string> lines;
        std::string line;
        while(std::getline(in, line)) {
            std::size_t b = line.find_first_not_of(" \t\r\n\v\f");
            std::size_t e = line.find_last_not_of(" \t\r\n\v\f");
            lines.push_back(b == std::string::npos ? std::string() : line.substr(b, e - b + 1));
        }
        benchmark::DoNotOptimize(lines.data());
        if(recycle) {
            state.PauseTiming();
            previous = std::move(lines);
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_Qvml_Parse_Ours(benchmark::State& state)
{
    parseText(state, benchDocument(), "/bench/panels.qvui");
}
BENCHMARK(BM_Qvml_Parse_Ours);

void BM_Qvml_Parse_Raw(benchmark::State& state)
{
    splitText(state, benchDocument());
}
BENCHMARK(BM_Qvml_Parse_Raw);

// Ten times the entries may cost at most twelve times as much: loading stays linear.
void BM_Qvml_Parse_Siblings_10k(benchmark::State& state)
{
    parseText(state, siblings10k(), "/bench/settings.qvml", true);
}
BENCHMARK(BM_Qvml_Parse_Siblings_10k)->Unit(benchmark::kMillisecond);

void BM_Qvml_Parse_Siblings_Raw_10k(benchmark::State& state)
{
    splitText(state, siblings10k(), true);
}
BENCHMARK(BM_Qvml_Parse_Siblings_Raw_10k)->Unit(benchmark::kMillisecond);

void BM_Qvml_Parse_Siblings_100k(benchmark::State& state)
{
    parseText(state, siblings100k(), "/bench/settings.qvml", true);
}
BENCHMARK(BM_Qvml_Parse_Siblings_100k)->Unit(benchmark::kMillisecond);

void BM_Qvml_Parse_Siblings_Raw_100k(benchmark::State& state)
{
    splitText(state, siblings100k(), true);
}
BENCHMARK(BM_Qvml_Parse_Siblings_Raw_100k)->Unit(benchmark::kMillisecond);

} // namespace
