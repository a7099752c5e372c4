// demodata ROOT: writes the demo data set under ROOT (demodata --netdemo
// ROOT: the "netdemo" set, the host's clock in place of the attract round). demodata --check ROOT:
// loads every object of the set through ROOT's "data.pak" and prints one line
// per object; exit status 1 when one does not load.
#include "tools/demodata/DemoData.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
        std::vector<demodata::LoadedObject> loaded;
        std::string error;
        const bool ok = demodata::CheckDemoData(argv[2], &loaded, &error);
        for (const demodata::LoadedObject& entry : loaded) {
            std::printf("loaded %s %08X%08X %s %" PRIu64 " bytes: %s\n", demodata::ClassName(entry.object.classId),
                        entry.object.id.word0, entry.object.id.word1, entry.object.name, entry.bytes,
                        entry.details.c_str());
        }
        if (!ok) {
            std::fprintf(stderr, "demodata: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    const bool netDemo = argc == 3 && std::strcmp(argv[1], "--netdemo") == 0;
    if ((argc != 2 && !netDemo) || argv[argc - 1][0] == '-') {
        std::fprintf(stderr, "usage: demodata ROOT | --netdemo ROOT | --check ROOT\n");
        return 2;
    }
    std::string error;
    if (!demodata::WriteDemoData(argv[argc - 1], &error, netDemo)) {
        std::fprintf(stderr, "demodata: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %zu demo objects and %s under %s\n", demodata::DemoObjects().size(), demodata::kHillRawPath,
                argv[argc - 1]);
    return 0;
}
