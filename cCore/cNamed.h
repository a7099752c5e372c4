#pragma once
// A cBase with a short name (cNameKey), stored in a chunk of its own.
#include "cCore/cBase.h"
#include "cCore/cNameKey.h"

class cNamed : public cBase {
public:
    static constexpr uint32_t kVersion = 1;

    cNameKey name;

    explicit cNamed(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(cNamed);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    virtual void OnNameChanged();  // 13: after the name was read or set

    // The text is copied as it is ('%' is no conversion), cut at 19 characters.
    void SetName(const char* text);
    // The text without its trailing digits, at most 17 characters of it, and two
    // digits from the id generator.
    void SetNumberedName(const char* text);

protected:
    // The chunk Write stores, holding the given name.
    static void WriteNameChunk(cObjectStream& stream, const cNameKey& name);
};
