/*
 * Keeps one copy of the command line and searches it for options. SetCommandLine stores the text
 * and a flag that tells an empty line from none at all. Look-ups work on lowered copies, so
 * GetCommandLine still gives the text in its own case.
 */
#include "cCore/cCommandLine.h"

#include <cstring>
#include <string>

namespace {

bool hasCommandLine = false;
std::string commandLine;

constexpr size_t kLongestOptionName = kCommandLineValueSize - 1;

void ToLowerAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

}  // namespace

void SetCommandLine(const char* text) {
    hasCommandLine = text != nullptr;
    commandLine = text ? text : "";
}

// The pointer leads into the kept string, so the next SetCommandLine can invalidate it.
const char* GetCommandLine() {
    return hasCommandLine ? commandLine.c_str() : nullptr;
}

bool GetCommandLineOption(const char* name, char* valueOut) {
    if (valueOut) valueOut[0] = 0;
    if (!hasCommandLine || !name || name[0] == 0) return false;
    const size_t nameLength = std::strlen(name);
    if (nameLength > kLongestOptionName) return false;

    // The whole line is searched, however long; only the value is bounded.
    std::string line = commandLine;
    std::string option(name, nameLength);
    ToLowerAscii(line);
    ToLowerAscii(option);

    size_t at = line.find(option);
    while (at != std::string::npos) {
        const size_t after = at + nameLength;
        // Counts only after a slash, which an occurrence at the start lacks,
        // and only when the name ends there.
        if (at > 0 && line[at - 1] == '/') {
            // A name that ends the line counts as found; valueOut stays empty.
            if (after == line.size()) return true;
            // Another character here means a longer name: "res" does not match "/resolution", and
            // the search goes on.
            if (line[after] == ' ' || line[after] == '=') {
                // The next word is taken whatever it is: for "/a /b", option a has the value "/b".
                size_t start = after + 1;
                while (start < line.size() && line[start] == ' ') ++start;
                size_t end;
                if (start < line.size() && line[start] == '"') {
                    ++start;
                    end = line.find('"', start);
                } else {
                    end = line.find(' ', start);
                }
                // The last value, or one whose closing quote is absent, runs to the end of the
                // line.
                if (end == std::string::npos) end = line.size();
                if (valueOut) {
                    size_t length = end - start;
                    if (length > kCommandLineValueSize - 1) length = kCommandLineValueSize - 1;
                    std::memcpy(valueOut, line.data() + start, length);
                    valueOut[length] = 0;
                }
                return true;
            }
        }
        at = line.find(option, at + 1);
    }
    return false;
}
