// The core's first start-up step: data root, working folder, command line and
// the packed data file.
#include "cCore/cApplication.h"

#include "cCore/cCommandLine.h"
#include "cCore/cFile.h"
#include "cCore/cLogChannel.h"
#include "cCore/cPackFile.h"
#include "platform/os/ProgramFile.h"

#include <string>

// The steps run in this order and the first failure ends them, so the command line and the disk
// status source are left unset when either folder step fails.
bool InitialiseCore(const char* commandLine) {
    std::string program;
    if (!platform::GetProgramFilePath(program)) {
        CoreLog("start-up: the program's own file cannot be found");
        return false;
    }
    // Either kind of slash ends the folder part: /opt/game/run gives /opt/game. A name with no
    // slash at all gives ".", the current folder.
    const size_t cut = program.find_last_of("/\\");
    const std::string root = cut == std::string::npos ? std::string(".") : program.substr(0, cut);
    if (!SetDataFolder(root.c_str())) {
        CoreLog("start-up: the program folder \"%s\" is longer than %u characters", root.c_str(),
                static_cast<uint32_t>(kDataRootSize - 1));
        return false;
    }
    if (!platform::SetWorkingFolder(root.c_str())) {
        CoreLog("start-up: cannot enter the program folder \"%s\"", root.c_str());
        return false;
    }
    SetCommandLine(commandLine);
    SetDiskStatusSource(GetDiskStatus);
    return cPackFile::Open();
}
