// The XML tree's path queries as scripts and saved tables drive them: one
// operation per line, a letter and a path ("S" and "s" set with and without
// creating, the value after a tab; "G" get, "C" count, "A" attribute test,
// "Q" and "q" query with and without creating, "L" an allocation budget).
// The document lives in a pool of its own, as the statistics' does. A value
// that was set reads back through the same path; a document that ran out of
// memory stays usable; destroying the document gives the pool all back.
#include "cCore/cMemPool.h"
#include "cCore/cXML.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int kMaxLines = 64;

[[noreturn]] void Stop(const char* what, const std::string& path) {
    std::fprintf(stderr, "fuzz: %s: \"%s\"\n", what, path.c_str());
    std::abort();
}

void Run(cXML& document, char op, const std::string& path, const std::string& value) {
    switch (op) {
    case 'S':
    case 's':
        if (document.SetValue(path.c_str(), value.c_str(), op == 'S')) {
            const char* now = document.GetValue(path.c_str());
            if (now == nullptr) Stop("a value was set on no node", path);
            if (value != now) Stop("a value set reads back otherwise", path);
        }
        break;
    case 'G': {
        const char* now = document.GetValue(path.c_str());
        if (now != nullptr && std::strlen(now) > (1u << 20)) Stop("a value longer than anything set", path);
        break;
    }
    case 'C': document.Count(path.c_str()); break;
    case 'A': document.IsAttribute(path.c_str()); break;
    case 'Q':
    case 'q':
        if (cXML::cNode* node = document.Query(path.c_str(), op == 'Q')) {
            if (document.Query(path.c_str(), false) != node) Stop("a node found once is not found again", path);
        }
        break;
    case 'L': {
        int32_t budget = -1;
        std::from_chars(path.data(), path.data() + path.size(), budget);
        cXML::SetAllocationLimitForTests(budget);
        break;
    }
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cDynamicMemPool pool("xml document", 1u << 20, 0);
    const std::string text(reinterpret_cast<const char*>(data), size);
    cXML::SetAllocationLimitForTests(-1);
    void* memory = PoolAllocAligned(sizeof(cXML), alignof(cXML), &pool);
    if (memory == nullptr) Stop("no room for the document", "");
    cXML* document = ::new (memory) cXML;
    size_t start = 0;
    for (int line = 0; line < kMaxLines && start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string whole = text.substr(start, end - start);
        start = end + 1;
        if (whole.empty() || whole.find('\0') != std::string::npos) continue;
        const size_t tab = whole.find('\t');
        const std::string path = whole.substr(1, tab == std::string::npos ? std::string::npos : tab - 1);
        const std::string value = tab == std::string::npos ? std::string() : whole.substr(tab + 1);
        Run(*document, whole[0], path, value);
    }
    cXML::SetAllocationLimitForTests(-1);
    document->~cXML();
    MemFree(memory);
    if (pool.allocator->GetUsedBytes() != 0) Stop("the destroyed document left memory in its pool", "");
    return 0;
}
