/*
 * Starts and stops the core from one ordered table of steps, each with an optional start function
 * and terminator. CoreStartUp runs the table and undoes it on failure, and CoreShutDown undoes it
 * after a successful start. The flag coreStarted makes repeated calls to either do nothing. The
 * small wrappers return true because the functions they call report no failure to the table.
 */
#include "cCore/cCoreStartUp.h"

#include "cCore/cApplication.h"
#include "cCore/cBase.h"
#include "cCore/cConfigBase.h"
#include "cCore/cFactory.h"
#include "cCore/cFile.h"
#include "cCore/cGroup.h"
#include "cCore/cLanguageSubscriber.h"
#include "cCore/cListSubscriber.h"
#include "cCore/cMemPool.h"
#include "cCore/cNamed.h"
#include "cCore/cObject.h"
#include "cCore/cPackFile.h"
#include "cCore/cRandom.h"
#include "cCore/cRegistryKey.h"
#include "cCore/cStartUpSteps.h"
#include "cCore/cTaskPool.h"
#include "cCore/cTickClock.h"
#include "platform/os/ThreadId.h"

#include <iterator>

namespace {

bool RegisterRootRecord() {
    cBase::GetStaticType();  // the root record first: it empties the type table
    return true;
}

bool ComputeBuildNumber() {
    GetBuildNumber();
    return true;
}

bool SeedRandom() {
    SeedRandomFromClock();
    return true;
}

// The terminator of this step shuts down the pools only; the type records have no clean-up of
// their own.
bool CreateCoreRecords() {
    RegisterCoreClasses();
    StartUpMemPools();  // the pool "Global"
    return true;
}

bool RecordTheMainThread() {
    platform::RecordMainThread();
    return true;
}

bool ComputeCounterPeriod() {
    InitialisePerformanceCounter();
    return true;
}

bool CreateFileLock() {
    FileLock();  // lives until the process ends
    return true;
}

bool ResetMakerProduct() {
    ResetRegistryMakerProduct();
    return true;
}

// The classes' tables of operations are the compiler's; reads are plain
// positioned reads, so there is no overlapped-read flag to set.
const cStartUpStep kSteps[] = {
    {"type root", RegisterRootRecord, nullptr},
    {"build number", ComputeBuildNumber, nullptr},
    {"random seed", SeedRandom, nullptr},
    {"core classes and pool Global", CreateCoreRecords, ShutDownMemPools},
    {"task pool", CreateTaskPool, DestroyTaskPool},
    {"main thread", RecordTheMainThread, nullptr},
    {"performance counter", ComputeCounterPeriod, nullptr},
    {"file table", nullptr, cFile::CloseAll},
    {"data file", nullptr, cPackFile::Close},
    {"file lock", CreateFileLock, nullptr},
    {"registry maker and product", ResetMakerProduct, nullptr},
};

// A step's place also sets its clean-up order. In reverse, the data file is closed before the file
// table, and both before the task pool and then the memory pools go. The two file entries have no
// start function and are listed for their terminators alone.
cStartUpSteps steps = {kSteps, std::size(kSteps)};
bool coreStarted = false;

}  // namespace

bool CoreStartUp() {
    if (coreStarted) return true;
    // A result other than null means a step failed. The flag then stays false, so a later call
    // runs the steps again.
    if (steps.Run() != nullptr) {
        steps.Undo();
        return false;
    }
    coreStarted = true;
    return true;
}

void CoreShutDown() {
    if (!coreStarted) return;
    steps.Undo();
    // Cleared last, so IsCoreStarted still gives true while the terminators run.
    coreStarted = false;
}

bool IsCoreStarted() {
    return coreStarted;
}

// The root goes first here too, since its record empties the type table; the order thus holds when
// this is called without CoreStartUp.
void RegisterCoreClasses() {
    cBase::GetStaticType();
    cConfigBase::GetStaticType();
    cLanguageSubscriber::GetStaticType();
    cListSubscriber::GetStaticType();
    cNamed::GetStaticType();
    cObject::GetStaticType();
    cGroup::GetStaticType();
    cFactory::GetStaticType();
}

// Set it before CoreStartUp to see the starts; set afterwards, it sees only the terminators.
void SetCoreStartUpTrace(CoreStartUpTrace hook) {
    steps.trace = hook;
}
