#include "cCore/cConfigBase.h"

#include "cCore/cString.h"

#include <cstring>

namespace {

cConfigBase* configuration = nullptr;

}  // namespace

cConfigBase::cConfigBase() {
    StrCopy(maker, kDefaultMaker);
    StrCopy(product, kDefaultProduct);
    for (uint32_t i = 0; i < kLanguageCount; ++i) {
        languageAvailable[i] = i == 0;
        languageMap[i] = i;
    }
    configuration = this;
}

cConfigBase::~cConfigBase() {
    if (configuration == this) configuration = nullptr;
}

void cConfigBase::CopyFrom(const cConfigBase& other) {
    if (&other == this) return;
    std::memcpy(maker, other.maker, sizeof(maker));
    std::memcpy(product, other.product, sizeof(product));
    std::memcpy(languageAvailable, other.languageAvailable, sizeof(languageAvailable));
    std::memcpy(languageMap, other.languageMap, sizeof(languageMap));
}

cConfigBase* GetConfiguration() {
    return configuration;
}
